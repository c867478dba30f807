// Playing in the page: the keys steer and fire, Escape ends the game with
// the last picture kept, and keys the game does not use stay the browser's.
'use strict';

const assert = require('node:assert/strict');
const {describe, test} = require('node:test');
const {until, screen} = require('../support/browser.js');
const g = require('./game_page.js');
const {shipAt, gameWithRoom, longWay, watchDevice} = require('./controls.js');

const shared = g.sharedPage();

// Whether the page took a key (its default action prevented).
const taken = (p, init) => p.evaluate((i) => {
  const event = new KeyboardEvent('keydown', {...i, bubbles: true, cancelable: true});
  document.getElementById('stage').dispatchEvent(event);
  return event.defaultPrevented;
}, init);

describe('steering', () => {
  const cases = [
    {key: 'd', dx: 1, dy: 0}, {key: 'D', dx: 1, dy: 0}, {key: '6', dx: 1, dy: 0},
    {key: 'a', dx: -1, dy: 0}, {key: 'A', dx: -1, dy: 0}, {key: '4', dx: -1, dy: 0},
    {key: 'w', dx: 0, dy: -1}, {key: 'W', dx: 0, dy: -1}, {key: '8', dx: 0, dy: -1},
    {key: 's', dx: 0, dy: 1}, {key: 'S', dx: 0, dy: 1}, {key: '2', dx: 0, dy: 1},
  ];
  for (const c of cases) {
    test(`${c.key} moves the ship ${c.dx},${c.dy}`, async () => {
      const [x, y] = await gameWithRoom(shared.page, 2);
      await shared.page.keyboard.press(c.key);
      // The ship keeps its course, one cell a tick.
      const [nx, ny] = await shipAt(shared.page, [x, y]);
      assert.deepEqual([Math.sign(nx - x), Math.sign(ny - y)], [c.dx, c.dy]);
    });
  }
});

test('space fires a bullet ahead of the moving ship', async () => {
  await watchDevice(shared.page);
  const [x, y] = await gameWithRoom(shared.page, 3);
  // The longer way along the row: the bullet has room to be drawn.
  const dx = longWay([x, y]) === 'right' ? 1 : -1;
  await shared.page.keyboard.press(dx > 0 ? 'd' : 'a');
  await until(shared.page, (q, a) => (q.screen()[a.y].indexOf('S') - a.x) * a.dx > 0, {x, y, dx});
  await shared.page.keyboard.press(' ');
  // The row as the bullet was first drawn on it: however briefly it flies,
  // and wherever the ship has gone since.
  const row = await until(shared.page, (q, a) => window.deviceSaw.shot[a] || false, y);
  const bx = row.indexOf('.');
  const sx = row.indexOf('S');
  assert.ok((bx - x) * dx > 0, `the bullet at ${bx} is ahead of where the ship set out, ${x}`);
  assert.ok(sx < 0 || (bx - sx) * dx > 0, `the bullet at ${bx} leads the ship at ${sx}`);
});

test('Escape ends the game at once with status 0 and the last picture kept', async () => {
  await g.startGame(shared.page, null);
  await shared.page.keyboard.press('d');
  await shared.page.keyboard.press('Escape');
  assert.equal(await g.exitStatus(shared.page), 0);
  const last = await screen(shared.page);
  assert.match(last[17], g.STATUS);
  assert.match(last[0], /^#{51} *$/);
  assert.match(await shared.page.$eval('#ending', (e) => e.textContent), /quit.*exit status 0/);
  assert.equal(await shared.page.evaluate(() => window.quorvex.ending), 'quit');
  // The program has ended: its keys are the browser's again.
  assert.equal(await taken(shared.page, {key: 'a'}), false);
  assert.deepEqual(await screen(shared.page), last);
});

describe('keys the game does not use stay the browser\'s', () => {
  // The game's keys, as the game tells them; no others.
  const cases = [
    {init: {key: 'd'}, taken: true},
    {init: {key: 'D'}, taken: true},
    {init: {key: '8'}, taken: true},
    {init: {key: '7'}, taken: false},
    {init: {key: 'x'}, taken: false},
    {init: {key: ' '}, taken: true},
    {init: {key: 'Escape'}, taken: true},
    {init: {key: 'Tab'}, taken: false},
    {init: {key: 'F5'}, taken: false},
    {init: {key: 'ArrowUp'}, taken: false},
    {init: {key: 'Enter'}, taken: false},
    {init: {key: 'w', ctrlKey: true}, taken: false},
    {init: {key: 'r', metaKey: true}, taken: false},
    {init: {key: 'd', altKey: true}, taken: false},
    {init: {key: 'é'}, taken: false},
  ];
  for (const c of cases) {
    test(`${JSON.stringify(c.init)} ${c.taken ? 'is the game\'s' : 'is left alone'}`, async () => {
      // A fresh game each time: Escape ends one.
      await g.startGame(shared.page, null);
      assert.equal(await taken(shared.page, c.init), c.taken);
    });
  }
});
