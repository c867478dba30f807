// Playing by touch: the pad on a phone either way up and on a tablet, and
// from the first touch on a desktop; swipes and taps on the view; and a
// touch that never scrolls the page, selects or opens a menu while a game runs.
'use strict';

const assert = require('node:assert/strict');
const {after, before, describe, test} = require('node:test');
const {until, clickAt, tap, swipe, unable, unableAs} = require('../support/browser.js');
const g = require('./game_page.js');
const c = require('./controls.js');

const browser = c.sharedBrowser();

// A tab on the device, its game started, the device's side watched from the next game on.
function devicePage(device) {
  const shared = {page: null};
  before(async () => {
    shared.page = await c.gamePage(browser.browser, {device});
    await c.watchDevice(shared.page);
  });
  after(async () => {
    assert.deepEqual(await shared.page.errors(), []);
    await shared.page.close();
  });
  return shared;
}

// The pad's controls: each one's name, box, and the command it gives.
const padControls = (page) => page.evaluate(() => Array.from(document.querySelectorAll('#pad button'), (b) => {
  const r = b.getBoundingClientRect();
  return {name: b.getAttribute('aria-label'), command: b.dataset.command,
          box: {left: r.left, top: r.top, right: r.right, bottom: r.bottom}};
}));

const tapControl = async (page, name) => {
  const control = (await padControls(page)).find((b) => b.name === name);
  await tap(page, c.centre(control.box));
};

// A swipe from the view's centre along steps of [dx, dy] CSS pixels, a few points each.
async function swipeOnView(page, steps) {
  let at = c.centre((await c.boxes(page, ['view'])).view);
  const points = [at];
  for (const [dx, dy] of steps) {
    for (let k = 1; k <= 4; ++k) {
      points.push([at[0] + (dx * k) / 4, at[1] + (dy * k) / 4]);
    }
    at = points[points.length - 1];
  }
  await swipe(page, points);
}

const NAMES = {up: 'Up', left: 'Left', down: 'Down', right: 'Right', fire: 'Fire', quit: 'Quit'};

for (const device of ['phone portrait', 'phone landscape', 'tablet', 'tablet landscape']) {
  describe(`on a ${device}`, {skip: unable('touch') || unableAs(device)}, () => {
    const shared = devicePage(device);

    test('the pad is shown, its controls large and named, and the view and the pad fit the screen', async () => {
      const controls = await padControls(shared.page);
      assert.deepEqual(controls.map((b) => b.name).sort(), Object.values(NAMES).sort());
      for (const b of controls) {
        assert.equal(b.name, NAMES[b.command]);
        assert.ok(b.box.right - b.box.left >= 44 && b.box.bottom - b.box.top >= 44, `${b.name} is smaller than 44 px`);
      }
      const shown = await c.boxes(shared.page, ['view', 'pad']);
      const window = await c.windowOf(shared.page);
      assert.ok(shown.pad, 'no pad on a touch screen');
      assert.ok(c.whole(shown.view, window.size) && c.whole(shown.pad, window.size),
                `the view ${JSON.stringify(shown.view)} or the pad ${JSON.stringify(shown.pad)} is not whole on ${window.size}`);
      assert.ok(!c.overlap(shown.view, shown.pad), 'the pad covers the view');
      assert.equal(window.scrolls, false);
      // Beside the view when the screen lies on its side, below it when it stands.
      if (device.endsWith('landscape')) {
        assert.ok(shown.pad.left >= shown.view.right, 'the pad is not beside the view');
      } else {
        assert.ok(shown.pad.top >= shown.view.bottom, 'the pad is not below the view');
      }
    });

    test('the pad gives the game the keys of its commands, steers the ship, fires and quits', async () => {
      const from = await c.gameWithRoom(shared.page, 2);
      await tapControl(shared.page, 'Right');
      assert.deepEqual(await c.wayFrom(shared.page, from), c.WAYS.right);
      for (const name of ['Up', 'Left', 'Down', 'Right', 'Fire']) {
        await tapControl(shared.page, name);
      }
      assert.deepEqual(await c.commandsTaken(shared.page, 6), ['right', 'up', 'left', 'down', 'right', 'fire']);
      await tapControl(shared.page, 'Quit');
      assert.equal(await g.exitStatus(shared.page), 0);
      assert.equal(await shared.page.evaluate(() => window.quorvex.ending), 'quit');
    });

    test('a swipe on the view steers the way it goes, and a tap on it fires', async () => {
      const from = await c.gameWithRoom(shared.page, 3);
      const way = c.longWay(from);
      const view = c.centre((await c.boxes(shared.page, ['view'])).view);
      await swipeOnView(shared.page, [[c.WAYS[way][0] * 60, 0]]);
      assert.deepEqual(await c.wayFrom(shared.page, from), c.WAYS[way]);
      // A tap fires a bullet ahead of the moving ship.
      await tap(shared.page, view);
      await c.bulletOn(shared.page, from[1]);
      // A stroke that turns gives each way it takes.
      await swipeOnView(shared.page, [[0, 60], [-60, 0], [0, -60], [60, 0]]);
      assert.deepEqual(await c.commandsTaken(shared.page, 6), [way, 'fire', 'down', 'left', 'up', 'right']);
    });

    test('while a game runs, touch neither scrolls the page, selects, nor opens a menu', async () => {
      await g.startGame(shared.page, null);
      // Room to scroll, were a touch to scroll the page.
      await shared.page.evaluate(() => {
        const room = document.createElement('div');
        room.id = 'room';
        room.style.cssText = 'flex: none; height: 3000px; width: 3000px';
        document.body.append(room);
      });
      const shown = await c.boxes(shared.page, ['view', 'pad', 'bar']);
      const points = [c.centre(shown.view), c.centre(shown.pad), [shown.bar.right - 4, c.centre(shown.bar)[1]]];
      for (const [x, y] of points) {
        await swipe(shared.page, [[x, y], [x - 20, y - 40], [x - 40, y - 80], [x - 60, y - 120]]);
      }
      const after = await shared.page.evaluate((at) => {
        const menu = (e) => {
          const event = new MouseEvent('contextmenu', {bubbles: true, cancelable: true});
          e.dispatchEvent(event);
          return event.defaultPrevented;
        };
        return {
          scrolled: [scrollX, scrollY],
          // Neither a pan, a pinch nor a pull is the browser's where a finger plays (an element or
          // one about it takes them away), nor a selection.
          browsers: at.map(([x, y]) => document.elementFromPoint(x, y)).filter((e) => {
            let held = false;
            for (let about = e; about !== null; about = about.parentElement) {
              held = held || getComputedStyle(about).touchAction === 'none';
            }
            return !held || getComputedStyle(e).userSelect !== 'none';
          }).map((e) => e.id || e.localName),
          menus: at.map(([x, y]) => menu(document.elementFromPoint(x, y))),
        };
      }, points);
      assert.deepEqual(after, {scrolled: [0, 0], browsers: [], menus: [true, true, true]});
      await shared.page.keyboard.press('Escape');
      await g.exitStatus(shared.page);
      // The game over, the browser's menu is the player's again.
      assert.equal(await shared.page.evaluate(() => {
        const event = new MouseEvent('contextmenu', {bubbles: true, cancelable: true});
        document.getElementById('stage').dispatchEvent(event);
        document.getElementById('room').remove();
        return event.defaultPrevented;
      }), false);
    });
  });
}

describe('on a desktop with a mouse', {skip: unable('touch')}, () => {
  const shared = devicePage(undefined);

  test('there is no pad until the first touch anywhere, and then the view and the pad fit the window; a click is no tap', async () => {
    assert.equal((await c.boxes(shared.page, ['pad'])).pad, null);
    const bar = (await c.boxes(shared.page, ['bar'])).bar;
    await tap(shared.page, [bar.right - 4, bar.bottom - 4]);
    await until(shared.page, () => document.getElementById('pad').checkVisibility());
    // The view is fitted anew before the next picture.
    await shared.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const boxes = await c.boxes(shared.page, ['view', 'pad']);
    const window = await c.windowOf(shared.page);
    assert.ok(c.whole(boxes.view, window.size) && c.whole(boxes.pad, window.size));
    assert.equal(window.scrolls, false);
    // A click of the mouse on the view is no tap: it fires nothing. A
    // control pressed from the keyboard gives its command.
    await g.startGame(shared.page, null);
    await clickAt(shared.page, c.centre(boxes.view));
    await shared.page.focus('#pad [data-command=up]');
    await shared.page.keyboard.press('Enter');
    await tapControl(shared.page, 'Quit');
    assert.deepEqual(await c.commandsTaken(shared.page, 2), ['up', 'quit']);
  });
});
