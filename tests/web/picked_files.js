// Stage files on disk for the tests of what the player picks or drops: a
// folder made for a test, what quorvex-check says of files in it, the three
// ways of giving the page files, and the states a pick leads to.
'use strict';

const {spawnSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {until, pickFiles, dropFiles} = require('../support/browser.js');
const g = require('./game_page.js');

// A folder of its own holding `files`, each name to its text (latin1), or to
// {text, size} for a file of `size` bytes that are zero after the text,
// taking no room on disk. A name with a / is in a folder inside it.
function makeFolder(files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-picked-'));
  for (const [name, content] of Object.entries(files)) {
    const at = path.join(dir, name);
    fs.mkdirSync(path.dirname(at), {recursive: true});
    const {text, size} = typeof content === 'string' ? {text: content} : content;
    fs.writeFileSync(at, text, 'latin1');
    if (size !== undefined) {
      fs.truncateSync(at, size);
    }
  }
  return dir;
}

const removeFolder = (dir) => fs.rmSync(dir, {recursive: true, force: true});

// What quorvex-check says, run in `dir` on the files `names`, or without
// names on the stages of the folder.
function checkerSays(dir, names = []) {
  const run = spawnSync(g.CHECK, names, {cwd: dir, encoding: 'utf8', env: {NO_COLOR: '1'}});
  if (run.error) {
    throw run.error;
  }
  return run.stdout + run.stderr;
}

// Each way the player gives the page files: the names are those of `dir`
// the player takes (for a folder, the folder itself).
const WAYS = {
  'picked files': (page, dir, names) => pickFiles(page, '#pickFiles', names.map((n) => path.join(dir, n))),
  'a picked folder': (page, dir) => pickFiles(page, '#pickFolder', [dir]),
  'a dropped folder': (page, dir) => dropFiles(page, [dir]),
  'dropped files': (page, dir, names) => dropFiles(page, names.map((n) => path.join(dir, n))),
};

const ROOM = {'stage_1.txt': '3 5\n#####\n#   #\n#####\n'};
const QUIT = 'You quit (exit status 0).';

// A game of the page's own, ended, so that what a pick leads to stands out from it.
async function endGame(page) {
  await g.startGame(page, ROOM);
  await page.keyboard.press('Escape');
  await g.exitStatus(page);
}

// Once a pick after endGame has started a game, and the game has drawn or ended.
const pickedGame = (page) => until(page, (q, quit) => document.getElementById('ending').textContent !== quit &&
  (q.exitStatus !== null || q.screen().some((r) => /^Lives = /.test(r))), QUIT);

// What the page says once a pick after endGame gives no game.
const pageSays = (page) => until(page, (q, quit) => {
  const said = document.getElementById('ending').textContent;
  return said !== quit && said;
}, QUIT);

const notesShown = (page) => page.$eval('#notes', (e) => ({text: e.textContent, shown: e.checkVisibility()}));

module.exports = {makeFolder, removeFolder, checkerSays, WAYS, ROOM, QUIT, endGame, pickedGame, pageSays, notesShown};
