// What the page needs of a browser, held in each engine: the first key a
// page gets reaches the game, the bell counts and sounds, the picture is
// drawn, and an error in the page fails the test it happened in.
'use strict';

const assert = require('node:assert/strict');
const {spawnSync} = require('node:child_process');
const path = require('node:path');
const {test} = require('node:test');
const {openPage, until} = require('../support/browser.js');
const g = require('./game_page.js');

const shared = g.sharedPage();

// A fresh page of the shared browser, no key typed on it yet; closed after.
async function withFreshPage(options, fn) {
  const page = await openPage(shared.browser, g.PAGE, {calendar: 1998, ...options});
  try {
    await until(page, (q) => q.screen().some((r) => /^Lives = /.test(r)));
    return await fn(page);
  } finally {
    await page.close();
  }
}

test('the first key a page gets reaches the game', async () => {
  await withFreshPage({}, async (page) => {
    await page.keyboard.press('Escape');
    assert.equal(await g.exitStatus(page), 0);
    assert.equal(await page.evaluate(() => window.quorvex.ending), 'quit');
  });
});

// Counts the sound the page makes: each AudioContext and each tone started.
function watchSound() {
  const heard = {contexts: 0, tones: 0};
  globalThis.heard = heard;
  const Made = window.AudioContext;
  window.AudioContext = class extends Made {
    constructor(...args) {
      super(...args);
      heard.contexts += 1;
    }
  };
  const start = OscillatorNode.prototype.start;
  OscillatorNode.prototype.start = function (...args) {
    heard.tones += 1;
    return start.apply(this, args);
  };
}

test('the bell counts and sounds once a key was typed', async () => {
  await withFreshPage({before: watchSound}, async (page) => {
    // One free cell: three lives lost, a bell each.
    await page.evaluate(() => window.quorvex.play({'stage_1.txt': '3 3\n###\n# #\n###\n'}));
    await page.keyboard.press('d');
    assert.equal(await g.exitStatus(page, 60000), 0);
    assert.equal(await page.evaluate(() => window.quorvex.bells), 3);
    const heard = await until(page, () => globalThis.heard.tones >= 3 && globalThis.heard);
    assert.deepEqual(heard, {contexts: 1, tones: 3});
  });
});

test('the picture is drawn on the page: lit where a cell shows a glyph, black where it is blank', async () => {
  const rows = await g.startGame(shared.page, null);
  const status = rows.findIndex((r) => r.startsWith('Lives = '));
  // The status line's first cell, 'L', and its last, blank.
  const lit = await shared.page.evaluate(({row, cols}) => {
    const canvas = document.querySelectorAll('#view canvas')[row];
    const cell = canvas.width / cols;
    const litIn = (col) => {
      const pixels = canvas.getContext('2d').getImageData(col * cell, 0, cell, canvas.height).data;
      let count = 0;
      for (let i = 0; i < pixels.length; i += 4) {
        count += pixels[i] + pixels[i + 1] + pixels[i + 2] > 96 ? 1 : 0;
      }
      return count;
    };
    return [litIn(0), litIn(cols - 1)];
  }, {row: status, cols: rows[status].length});
  assert.ok(lit[0] > 0, 'the L of "Lives" is not drawn');
  assert.equal(lit[1], 0, 'a blank cell is drawn lit');
});

// A test file whose one test sees its page fail as `how` says: it must fail,
// and say what the page reported.
const PLANTED = path.join(__dirname, 'planted_error.js');
// Run as a test file of its own, not as a part of this one.
const {NODE_TEST_CONTEXT, ...childEnv} = process.env;
for (const [how, said] of [
  ['thrown', 'planted, thrown'],
  ['rejected', 'planted, rejected'],
  ['at load', 'planted, at load'],
  ['looping', 'ResizeObserver loop'],
]) {
  test(`an error ${how} in the page fails the test`, () => {
    const run = spawnSync(process.execPath, ['--test', PLANTED], {
      env: {...childEnv, QUORVEX_PLANT: how}, encoding: 'utf8', timeout: 120000,
    });
    assert.equal(run.status, 1, run.stdout + run.stderr);
    assert.match(run.stdout, /not ok 1 - a game on a page that fails/);
    assert.ok(run.stdout.includes(said), `the failure does not say "${said}":\n${run.stdout}`);
  });
}
