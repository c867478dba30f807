// The page's tests share these: where the page and the reference programs
// are, a game started on given files at a given calendar time, and where
// the actors stand in a picture.
'use strict';

const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {after, before} = require('node:test');
const {launch, openPage, until, setCalendar, screen} = require('../support/browser.js');

const PAGE = path.resolve(process.env.QUORVEX_PAGE);
const FIRST_PICTURE = path.resolve(process.env.QUORVEX_FIRST_PICTURE);
const CHECK = path.resolve(process.env.QUORVEX_CHECK);
const STAGES = path.join(__dirname, '..', '..', 'stages');

const STATUS = /^Lives = \d+; Score = \d+; Stage = \d+/;

// Started on files (the bundled stages when null) with the calendar at
// `calendar`: resolves once the game has drawn its status line, or has ended.
async function startGame(page, files, calendar = 1998) {
  await setCalendar(page, calendar);
  await page.evaluate((f) => (f === null ? window.quorvex.play() : window.quorvex.play(f)), files);
  await until(page, (q) => q.exitStatus !== null || q.screen().some((r) => /^Lives = /.test(r)));
  return screen(page);
}

// Waits for the game to end; its exit status.
async function exitStatus(page, timeout = 30000) {
  return Number(await until(page, (q) => q.exitStatus !== null && String(q.exitStatus), null, timeout));
}

async function newGamePage(browser, calendar = 1998) {
  const page = await openPage(browser, PAGE, {calendar});
  await until(page, (q) => q.screen().some((r) => /^Lives = /.test(r)));
  return page;
}

// A browser for the whole test file, and a tab of it on the page; `.page`
// is there once the tests run.
function sharedPage() {
  const shared = {page: null};
  let chromium;
  before(async () => {
    chromium = await launch();
    shared.page = await newGamePage(chromium.browser);
  });
  after(async () => {
    await chromium.close();
  });
  return shared;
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
  PAGE, CHECK, STATUS, startGame, exitStatus, newGamePage, sharedPage, cellsOf, withFolder, terminalFirstPicture,
  bundledStages,
};
