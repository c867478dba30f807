// The page's first picture, its stages and the refusals, against the
// terminal game and the stage checker on the same files; and its icon.
'use strict';

const assert = require('node:assert/strict');
const {spawnSync} = require('node:child_process');
const path = require('node:path');
const {describe, test} = require('node:test');
const {until, screen} = require('../support/browser.js');
const {readPng} = require('../support/png.js');
const g = require('./game_page.js');

const shared = g.sharedPage();

describe('the first picture', () => {
  test('shows the maze, the status line, the ship and five aliens on free cells', async () => {
    const rows = await g.startGame(shared.page, null);
    const maze = g.bundledStages()['stage_1.txt'].split('\n').slice(1, 18);
    assert.equal(rows.length, 25);
    assert.ok(rows.every((r) => [...r].length === 80), 'every row is 80 cells, trailing blanks kept');
    for (let y = 0; y < maze.length; ++y) {
      for (let x = 0; x < maze[y].length; ++x) {
        const shown = rows[y][x];
        if (shown === 'S' || shown === 'A') {
          assert.equal(maze[y][x], ' ', `an actor on the wall cell ${x},${y}`);
        } else {
          assert.equal(shown, maze[y][x], `cell ${x},${y}`);
        }
      }
    }
    assert.match(rows[17], /^Lives = 3; Score = 0; Stage = 1 *$/);
    assert.equal(g.cellsOf(rows.slice(0, 17), 'S').length, 1);
    assert.equal(g.cellsOf(rows.slice(0, 17), 'A').length, 5);
    assert.equal(await shared.page.evaluate(() => window.quorvex.exitStatus), null);
  });

  // The seed is the calendar time: the page and the terminal game place alike.
  for (const calendar of [0, 1998, 65535, 65536, 1766000000]) {
    test(`at calendar time ${calendar} is the terminal game's first picture`, async () => {
      const files = g.bundledStages();
      const rows = await g.startGame(shared.page, files, calendar);
      const terminal = g.terminalFirstPicture(files, calendar);
      assert.equal(terminal.ending, 'running');
      assert.deepEqual(rows, terminal.rows);
    });
  }

  // The file is read a block at a time: counts that the first block ends in
  // read as a whole, even where it ends just after a 0x.
  for (const [what, header] of [
    ['the row count', `${' '.repeat(4094)}0x3 6\n`],
    ['the column count', `${' '.repeat(4092)}3 0x6\n`],
  ]) {
    test(`with the first block ending after the 0x of ${what} is the terminal game's`, async () => {
      const files = {'stage_1.txt': `${header}######\n#    #\n######\n`};
      const rows = await g.startGame(shared.page, files);
      const terminal = g.terminalFirstPicture(files, 1998);
      assert.equal(terminal.ending, 'running');
      assert.deepEqual(rows, terminal.rows);
    });
  }
});

describe('stage files the game will not play', () => {
  // Each as the terminal game shows it: the message on the console, status 1;
  // no stage_1.txt at all: nothing shown, status 0. The page tells which, as the game does.
  const refused = {ending: 'refused', said: 'A stage file could not be played'};
  const cases = [
    {what: 'no counts', files: {'stage_1.txt': 'maze\n'}, status: 1, ...refused},
    {what: 'a count of zero', files: {'stage_1.txt': '0 5\n'}, status: 1, ...refused},
    {what: 'no free cell', files: {'stage_1.txt': '3 3\n###\n###\n###\n'}, status: 1, ...refused},
    {what: 'too large a grid', files: {'stage_1.txt': '600 600\n'}, status: 1, ...refused},
    {what: 'no stage_1.txt', files: {'stage_2.txt': '3 3\n###\n# #\n###\n'}, status: 0,
     ending: 'no first stage', said: 'There is no stage_1.txt to play'},
  ];
  for (const c of cases) {
    test(`${c.what}: the terminal game's message and status ${c.status}`, async () => {
      await g.startGame(shared.page, c.files);
      assert.equal(await g.exitStatus(shared.page), c.status);
      const terminal = g.terminalFirstPicture(c.files, 1998);
      assert.equal(terminal.ending, `exit ${c.status}`);
      assert.deepEqual(await screen(shared.page), terminal.rows);
      const ending = await shared.page.$eval('#ending', (e) => e.textContent);
      assert.match(ending, new RegExp(`exit status ${c.status}`));
      assert.equal(ending, `${c.said} (exit status ${c.status}).`);
      assert.equal(await shared.page.evaluate(() => window.quorvex.ending), c.ending);
    });
  }

  test('a refused file is named in its message', async () => {
    await g.startGame(shared.page, {'stage_1.txt': '0 5\n'});
    assert.equal(await g.exitStatus(shared.page), 1);
    assert.match((await screen(shared.page))[0], /^stage_1\.txt: \S/);
  });
});

describe('the checker beside the console', () => {
  const picked = {
    'stage_1.txt': '3 6\n#####\n#   #\n#####\n',
    'stage_2.txt': '4 5\n#####\n# # #\n#####\n',
  };

  test('shows what quorvex-check says about the picked files', async () => {
    await g.startGame(shared.page, picked);
    const notes = await shared.page.$eval('#notes', (e) => e.textContent);
    const checker = g.withFolder(picked, (dir) => {
      const run = spawnSync(g.CHECK, [], {cwd: dir, encoding: 'utf8', env: {NO_COLOR: '1'}});
      assert.equal(run.status, 2, 'warnings only');
      return run.stdout + run.stderr;
    });
    assert.match(notes, /warning/);
    assert.equal(notes, checker);
    assert.ok(await shared.page.$eval('#notes', (e) => e.checkVisibility()));
  });

  test('says nothing for the bundled stages', async () => {
    await g.startGame(shared.page, null);
    assert.equal(await shared.page.$eval('#notes', (e) => e.textContent), '');
    assert.ok(!(await shared.page.$eval('#notes', (e) => e.checkVisibility())));
  });

  test('nothing from a file or its name becomes markup', async () => {
    const hostile = '<img src=x onerror="window.injected=1">';
    const files = {
      'stage_1.txt': `3 ${hostile.length}\n${hostile}\n#${' '.repeat(hostile.length - 2)}#\n${hostile}\n`,
      [`${hostile}.txt`]: hostile,
    };
    const rows = await g.startGame(shared.page, files);
    assert.equal(rows[0].slice(0, hostile.length), hostile);
    assert.equal(await shared.page.evaluate(() => document.querySelectorAll('img').length), 0);
    assert.equal(await shared.page.evaluate(() => window.injected), undefined);
  });
});

describe('the icon', () => {
  // Inline, as the page fetches nothing, and drawn as the desktop's own.
  test('is the favicon, a data: URL that draws as the 16-pixel PNG', async () => {
    const favicon = await shared.page.evaluate(async () => {
      const link = document.querySelector('link[rel~="icon"]');
      if (!link) {
        return null;
      }
      const image = new Image();
      image.src = link.href;
      await image.decode();
      const canvas = document.createElement('canvas');
      [canvas.width, canvas.height] = [image.naturalWidth, image.naturalHeight];
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
      return {href: link.href, type: link.type, size: [canvas.width, canvas.height], pixels: Array.from(pixels)};
    });
    assert.ok(favicon, 'the page names no icon');
    assert.match(favicon.href, /^data:image\/svg\+xml,/);
    assert.equal(favicon.type, 'image/svg+xml');
    const png = readPng(path.join(__dirname, '..', '..', 'icons', '16x16.png'));
    assert.deepEqual(favicon.size, [png.width, png.height]);
    assert.ok(Buffer.from(favicon.pixels).equals(png.pixels), 'the favicon does not draw as icons/16x16.png');
    assert.deepEqual(await shared.page.errors(), []);
  });
});
