// Playing with a gamepad of the standard mapping, through a stand-in for the
// browser's pads: its buttons and its stick give the game's own keys, once a
// press, and the page looks at the pads only while one is connected and the
// page is shown.
'use strict';

const assert = require('node:assert/strict');
const {after, before, describe, test} = require('node:test');
const {until, setHidden} = require('../support/browser.js');
const g = require('./game_page.js');
const c = require('./controls.js');

const browser = c.sharedBrowser();

describe('a gamepad of the standard mapping', () => {
  const shared = {page: null};
  before(async () => {
    shared.page = await c.gamePage(browser.browser, {gamepads: true});
    await c.watchDevice(shared.page);
  });
  after(async () => {
    assert.deepEqual(await shared.page.errors(), []);
  });

  // Calls the stand-in's method: connect, disconnect, press, stick.
  const pad = (method, ...args) => shared.page.evaluate(([m, a]) => window.standInGamepads[m](...a), [method, args]);
  const reads = () => shared.page.evaluate(() => window.standInGamepads.reads);

  // Waits until the page has looked at the pads `n` more times.
  async function looks(n) {
    const from = await reads();
    await until(shared.page, (q, least) => window.standInGamepads.reads >= least, from + n);
  }

  // Half a second of frames on the page's own clock.
  const halfASecond = () => shared.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 500)));

  test('with no pad connected, the page never looks for one', async () => {
    await g.startGame(shared.page, null);
    await shared.page.keyboard.press('d');
    await halfASecond();
    assert.equal(await reads(), 0);
    // Connected, it is looked at; gone again, no longer.
    await pad('connect', 0);
    await looks(3);
    await pad('disconnect', 0);
    const left = await reads();
    await halfASecond();
    assert.equal(await reads(), left);
  });

  test('a connected pad is not looked at while the page is hidden', async () => {
    await g.startGame(shared.page, null);
    await pad('connect', 0);
    await looks(2);
    await setHidden(shared.page, true);
    const hidden = await reads();
    await halfASecond();
    assert.equal(await reads(), hidden);
    await setHidden(shared.page, false);
    await looks(2);
    await pad('disconnect', 0);
  });

  test('each button gives its command once a press, however long it is held', async () => {
    const buttons = [
      {button: 12, command: 'up'}, {button: 14, command: 'left'}, {button: 13, command: 'down'},
      {button: 15, command: 'right'}, {button: 0, command: 'fire'}, {button: 1, command: 'fire'},
      {button: 9, command: 'quit'},
    ];
    await g.startGame(shared.page, null);
    // A button held when the pad is first seen is no press.
    await pad('connect', 0, [0]);
    await looks(2);
    await pad('press', 0, 0, false);
    for (const {button} of buttons) {
      await pad('press', 0, button, true);
      await looks(5);
      await pad('press', 0, button, false);
      await looks(2);
    }
    assert.deepEqual(await c.commandsTaken(shared.page, buttons.length), buttons.map((b) => b.command));
    assert.equal(await g.exitStatus(shared.page), 0);
    assert.equal(await shared.page.evaluate(() => window.quorvex.ending), 'quit');
    await pad('disconnect', 0);
  });

  test('the left stick steers past its dead zone, once each time it leans out', async () => {
    // Each place of the stick, held for a few looks.
    const leans = [
      [0.22, 0.1], // near the middle: nothing
      [0, 0],
      [0.45, 0], // not yet out: nothing
      [0.1, 0],
      [0.7, 0.1], // right
      [0.3, 0], // still out that way: nothing
      [0.8, -0.2], // the same lean: nothing
      [0.1, 0], // back in
      [0.9, 0], // right again
      [0.1, -0.9], // up, turned straight to it
      [-0.6, -0.55], // up still, though it leans left a little more
      [-0.9, 0.05], // left
      [0, 0.95], // down
      [0, 0], // in
    ];
    await g.startGame(shared.page, null);
    await pad('connect', 1);
    await looks(2);
    for (const [x, y] of leans) {
      await pad('stick', 1, x, y);
      await looks(3);
    }
    await pad('press', 1, 9, true);
    assert.deepEqual(await c.commandsTaken(shared.page, 6), ['right', 'right', 'up', 'left', 'down', 'quit']);
    await pad('disconnect', 1);
  });

  test('the d-pad steers the ship and the bottom button fires ahead of it', async () => {
    const from = await c.gameWithRoom(shared.page, 3);
    await pad('connect', 0);
    await looks(2);
    const way = c.longWay(from);
    await pad('press', 0, way === 'right' ? 15 : 14, true);
    assert.deepEqual(await c.wayFrom(shared.page, from), c.WAYS[way]);
    await pad('press', 0, 0, true);
    await c.bulletOn(shared.page, from[1]);
    await pad('disconnect', 0);
  });
});
