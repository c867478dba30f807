// One game after another in the page: the bell's flash, keys that cut the
// end screen's pauses short, the line each way of ending leaves and its
// going when the next game starts, a game replaced before it drew, and the
// focus a game started from a button gives the console.
'use strict';

const assert = require('node:assert/strict');
const {describe, test} = require('node:test');
const {until, screen, setHidden} = require('../support/browser.js');
const g = require('./game_page.js');

const shared = g.sharedPage();

// One free cell: the ship and every alien on it, a life lost whenever the
// ship's invincibility runs out, three bells and the game is lost.
const ONE_CELL = {'stage_1.txt': '3 3\n###\n# #\n###\n'};
const ROOM = {'stage_1.txt': '5 7\n#######\n#     #\n#     #\n#     #\n#######\n'};

const endingLine = (page) => page.$eval('#ending', (e) => e.textContent);

test('each bell flashes the view', async () => {
  await shared.page.evaluate(() => {
    window.flashes = [];
    document.getElementById('view').addEventListener('animationstart', (e) => window.flashes.push(e.animationName));
  });
  await g.startGame(shared.page, ONE_CELL);
  assert.equal(await g.exitStatus(shared.page, 60000), 0);
  const [bells, flashes] = await shared.page.evaluate(() => [window.quorvex.bells, window.flashes]);
  assert.equal(bells, 3);
  assert.deepEqual(flashes, ['flash', 'flash', 'flash']);
});

// Each pause of the end screen that a key may cut short lasts a second of
// the game's clock; with the page hidden that clock stands still, so that
// only a key can end the pause at all.
test('a key the game reads, pressed on a lost game\'s end screen, cuts its pause short at once', async () => {
  await g.startGame(shared.page, ONE_CELL);
  await until(shared.page, (q) => q.screen()[0].startsWith('Game Over'), null, 60000);
  await setHidden(shared.page, true);
  try {
    // A hidden page draws no frames: its timers look, for twenty seconds at most.
    const shows = (line) => shared.page.evaluate((l) => new Promise((resolve) => {
      const until = performance.now() + 20000;
      const look = () => {
        if (window.quorvex.screen().some((r) => r.startsWith(l))) {
          resolve(true);
        } else if (performance.now() > until) {
          resolve(false);
        } else {
          setTimeout(look, 10);
        }
      };
      look();
    }), line);
    for (const line of ['QUORVEX', 'Game by: Xalbinor', 'August 24, 1998']) {
      await shared.page.keyboard.press(' ');
      assert.ok(await shows(line), `"${line}" did not follow the key`);
    }
    assert.equal(await g.exitStatus(shared.page), 0);
    assert.equal(await shared.page.evaluate(() => window.quorvex.ending), 'lost');
  } finally {
    await setHidden(shared.page, false);
  }
});

describe('each way a game ends leaves its line, and the line goes when the next game starts', () => {
  const cases = [
    {how: 'quit', files: ROOM, keys: ['Escape'], said: 'You quit (exit status 0).'},
    {how: 'lost', files: ONE_CELL, keys: [], said: 'Game over (exit status 0).'},
    {how: 'no first stage', files: {'stage_2.txt': ROOM['stage_1.txt']}, keys: [],
     said: 'There is no stage_1.txt to play (exit status 0).'},
    {how: 'refused', files: {'stage_1.txt': '0 5\n'}, keys: [], said: 'A stage file could not be played (exit status 1).'},
  ];
  for (const c of cases) {
    test(c.how, async () => {
      await g.startGame(shared.page, c.files);
      for (const key of c.keys) {
        await shared.page.keyboard.press(key);
      }
      await g.exitStatus(shared.page, 60000);
      assert.equal(await endingLine(shared.page), c.said);
      assert.equal(await shared.page.evaluate(() => window.quorvex.ending), c.how);
      await g.startGame(shared.page, ROOM);
      assert.equal(await endingLine(shared.page), '');
      assert.equal(await shared.page.evaluate(() => window.quorvex.ending), null);
    });
  }
});

test('a game replaced before it drew never draws into the next one', async () => {
  // The first game's maze is of X, the next one's of #.
  const crosses = {'stage_1.txt': '5 9\nXXXXXXXXX\nX       X\nX       X\nX       X\nXXXXXXXXX\n'};
  await shared.page.evaluate(async (files) => {
    // The first game's program is held back until the next one has drawn,
    // whichever a browser would have made ready first.
    const create = window.createQuorvex;
    let release;
    const held = new Promise((resolve) => {
      release = resolve;
    });
    window.createQuorvex = (options) => {
      window.createQuorvex = create;
      return create(options).then((module) => held.then(() => module));
    };
    const first = window.quorvex.play(files[0]);
    const next = window.quorvex.play(files[1]);
    await next;
    release();
    await first;
  }, [crosses, ROOM]);
  const rows = await until(shared.page, (q) => q.screen().some((r) => /^Lives = /.test(r)) && q.screen());
  assert.equal(rows[0].trimEnd(), '#######');
  assert.ok(rows.every((r) => !r.includes('X')), `the first game drew into the next:\n${rows.join('\n')}`);
  // The next one goes on alone: its ship blinks, and never the first one's maze.
  for (let k = 0; k < 3; ++k) {
    const seen = await until(shared.page, (q, last) => q.screen().join('\n') !== last && q.screen().join('\n'),
        (await screen(shared.page)).join('\n'));
    assert.ok(!seen.includes('X'));
  }
});

describe('a game started from a button gives the console the focus', () => {
  for (const [button, before] of [['#bundled', null], ['#again', ['Escape']]]) {
    test(button, async () => {
      await g.startGame(shared.page, ROOM);
      for (const key of before || []) {
        await shared.page.keyboard.press(key);
        await g.exitStatus(shared.page);
      }
      await shared.page.$eval(button, (e) => e.focus());
      assert.equal(await shared.page.evaluate(() => document.activeElement.id), button.slice(1));
      await shared.page.click(button);
      await until(shared.page, (q) => q.exitStatus === null && q.screen().some((r) => /^Lives = /.test(r)));
      assert.equal(await shared.page.evaluate(() => document.activeElement.id), 'stage');
      // Its keys are the game's at once.
      await shared.page.keyboard.press('Escape');
      assert.equal(await g.exitStatus(shared.page), 0);
    });
  }
});
