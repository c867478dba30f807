// The page's tests share these: where the page and the reference programs
// are, a browser and a page for a test file, failing every test in which the
// page reported an error, a game started on given files at a given calendar
// time, and where the actors stand in a picture.
'use strict';

const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {after, afterEach, before} = require('node:test');
const {launch, openPage, until, setCalendar} = require('../support/browser.js');

const PAGE = path.resolve(process.env.QUORVEX_PAGE);
const FIRST_PICTURE = path.resolve(process.env.QUORVEX_FIRST_PICTURE);
const CHECK = path.resolve(process.env.QUORVEX_CHECK);
const STAGES = path.join(__dirname, '..', '..', 'stages');

const STATUS = /^Lives = \d+; Score = \d+; Stage = \d+/;

// From the next game on, window.firstPicture is the picture as the game
// first looks for keys, its stage set up and drawn. Not the first picture
// with a status line: a stage set up slowly is shown in parts, once the
// clock has moved on, and under load the page may be looked at only after
// the ship has blinked or the aliens have moved. A game replaced by the
// next records nothing.
const recordFirstPicture = (page) => page.evaluate(() => {
  if (!window.createQuorvex.recordsFirstPicture) {
    const create = window.createQuorvex;
    const recording = (module) => {
      const {takeKeys} = module.page;
      const run = {};
      window.firstPictureOf = run;
      module.page.takeKeys = (room) => {
        if (window.firstPictureOf === run && window.firstPicture === null) {
          window.firstPicture = window.quorvex.screen();
        }
        return takeKeys(room);
      };
      return create(module);
    };
    recording.recordsFirstPicture = true;
    window.createQuorvex = recording;
  }
  window.firstPictureOf = null;
  window.firstPicture = null;
});

// Started on files (the bundled stages when null) with the calendar at
// `calendar`: resolves once the game looks for keys, to its picture then,
// or once it has ended, to its last picture.
async function startGame(page, files, calendar = 1998) {
  await setCalendar(page, calendar);
  await recordFirstPicture(page);
  await page.evaluate((f) => (f === null ? window.quorvex.play() : window.quorvex.play(f)), files);
  return firstPicture(page);
}

// Of the game recordFirstPicture was last called for: its picture as it
// first looked for keys, or its last when it ended before.
const firstPicture = (page) => until(page, (q) => window.firstPicture || (q.exitStatus !== null && q.screen()));

// Waits for the game to end; its exit status.
async function exitStatus(page, timeout = 30000) {
  return Number(await until(page, (q) => q.exitStatus !== null && String(q.exitStatus), null, timeout));
}

// The page, its first game drawn; `before` runs in it before its own scripts.
async function newGamePage(browser, calendar = 1998, {before} = {}) {
  const page = await openPage(browser, PAGE, {calendar, before});
  await until(page, (q) => q.screen().some((r) => /^Lives = /.test(r)));
  return page;
}

// A browser for the whole test file; `.browser` is there once the tests
// run, `then(shared)` done with it first. A test fails when any page of the
// browser reported an uncaught error or an unhandled rejection while it ran.
function sharedBrowser(then = async () => {}) {
  const shared = {browser: null};
  before(async () => {
    shared.browser = await launch();
    await then(shared);
  });
  afterEach(async () => {
    const errors = shared.browser === null ? [] : await shared.browser.newErrors();
    if (errors.length > 0) {
      throw new Error(`the page reported ${errors.length === 1 ? 'an error' : `${errors.length} errors`}:\n  ${errors.join('\n  ')}`);
    }
  });
  after(async () => {
    if (shared.browser !== null) {
      await shared.browser.close();
    }
  });
  return shared;
}

// That browser, and a page of it on the game; `.page` is there once the
// tests run. `before` runs in the page before its own scripts.
function sharedPage({before: beforeScripts} = {}) {
  return sharedBrowser(async (shared) => {
    shared.page = await newGamePage(shared.browser, 1998, {before: beforeScripts});
  });
}

// Cells holding ch, as [x, y] 0-based.
function cellsOf(rows, ch) {
  const found = [];
  rows.forEach((row, y) => {
    [...row].forEach((c, x) => {
      if (c === ch) {
        found.push([x, y]);
      }
    });
  });
  return found;
}

// A folder holding the files, for the programs that read stage files.
function withFolder(files, fn) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-web-'));
  try {
    for (const [name, text] of Object.entries(files)) {
      fs.writeFileSync(path.join(dir, name), text);
    }
    return fn(dir);
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

// The terminal game's first picture on the same files at the same calendar
// time, the game itself on a pseudo-terminal (first_picture.cpp): its rows,
// and 'running' or 'exit N'.
function terminalFirstPicture(files, calendar) {
  return withFolder(files, (dir) => {
    const out = execFileSync(FIRST_PICTURE, [String(calendar)], {cwd: dir, encoding: 'utf8'});
    const lines = out.split('\n').slice(0, -1);
    return {rows: lines.slice(0, -1), ending: lines[lines.length - 1]};
  });
}

function bundledStages() {
  const files = {};
  for (const name of fs.readdirSync(STAGES).filter((n) => /^stage_.\.txt$/.test(n))) {
    files[name] = fs.readFileSync(path.join(STAGES, name), 'latin1');
  }
  return files;
}

module.exports = {
  PAGE, CHECK, STATUS, startGame, recordFirstPicture, firstPicture, exitStatus, newGamePage, sharedBrowser, sharedPage, cellsOf, withFolder,
  terminalFirstPicture, bundledStages,
};
