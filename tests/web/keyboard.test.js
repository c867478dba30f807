// The page from the keyboard alone: Tab and Shift+Tab reach every control,
// each showing its focus; the game's keys reach the game wherever the focus
// stands, but for Space and Enter on a focused button, which press it; and
// Escape quits at once from anywhere.
'use strict';

const assert = require('node:assert/strict');
const {describe, test} = require('node:test');
const {until} = require('../support/browser.js');
const g = require('./game_page.js');
const c = require('./controls.js');

const shared = g.sharedPage();

// The page's controls in the order Tab visits them, the game's view among
// them: every one the player can see.
const controls = (p) => p.evaluate(() => {
  const all = [...document.querySelectorAll('button, input, select, textarea, a[href], [tabindex]')];
  return all.filter((e) => e.checkVisibility() && !e.disabled && e.tabIndex >= 0)
      .map((e) => e.id || e.getAttribute('aria-label'));
});

// Where the focus stands, and whether the player sees it there: the element
// matches :focus-visible and it, or the label a picker's input is in, has an outline.
const focus = (p) => p.evaluate(() => {
  const e = document.activeElement;
  const ring = getComputedStyle(e.closest('label') || e);
  return {id: e.id || e.getAttribute('aria-label'), shown: e.matches(':focus-visible') && ring.outlineStyle !== 'none' &&
                           parseFloat(ring.outlineWidth) > 0};
});

async function focusOn(p, id) {
  const now = await p.evaluate((i) => {
    document.getElementById(i).focus();
    return document.activeElement.id;
  }, id);
  assert.equal(now, id, `${id} takes no focus`);
}

describe('Tab and Shift+Tab', () => {
  const cases = [
    {what: 'while a game runs', ended: false, want: ['pickFiles', 'pickFolder', 'bundled', 'howto', 'stage']},
    {what: 'once a game has ended, "Play again" too', ended: true,
     want: ['pickFiles', 'pickFolder', 'bundled', 'again', 'howto', 'stage']},
  ];
  for (const c of cases) {
    test(`reach every control, each showing its focus, ${c.what}`, async () => {
      await g.startGame(shared.page, null);
      if (c.ended) {
        await shared.page.keyboard.press('Escape');
        await g.exitStatus(shared.page);
        await focusOn(shared.page, 'stage');
      }
      const order = await controls(shared.page);
      for (const id of c.want) {
        assert.ok(order.includes(id), `${id} is not among the controls the player sees: ${order}`);
      }
      assert.equal((await focus(shared.page)).id, 'stage', 'the game starts with the focus on its view');
      // Back from the view to the first control, then on to the last, never
      // past either end, where the focus would leave the page.
      const view = order.indexOf('stage');
      const back = [];
      await shared.page.keyboard.down('Shift');
      for (let i = 0; i < view; ++i) {
        await shared.page.keyboard.press('Tab');
        back.push(await focus(shared.page));
      }
      await shared.page.keyboard.up('Shift');
      const on = [];
      for (let i = 1; i < order.length; ++i) {
        await shared.page.keyboard.press('Tab');
        on.push(await focus(shared.page));
      }
      assert.deepEqual(back.map((f) => f.id), order.slice(0, view).reverse());
      assert.deepEqual(on.map((f) => f.id), order.slice(1));
      for (const f of [...back, ...on]) {
        assert.ok(f.shown, `the focus on ${f.id} does not show`);
      }
    });
  }
});

// Each key the page gets from now on, whether the game took it (its default
// prevented), and each click.
const watchKeys = (p) => p.evaluate(() => {
  if (window.keysSeen === undefined) {
    window.addEventListener('keydown', (e) => window.keysSeen.push({key: e.key, on: e.target.id, taken: e.defaultPrevented}));
    document.addEventListener('click', (e) => window.clicks.push(e.target.id), true);
  }
  window.keysSeen = [];
  window.clicks = [];
});
const keysSeen = (p) => p.evaluate(() => window.keysSeen);

describe('with the focus on a control', () => {
  for (const id of ['stage', 'pickFiles', 'pickFolder', 'bundled']) {
    test(`Escape on ${id} ends the game at once, as a quit`, async () => {
      await g.startGame(shared.page, null);
      await focusOn(shared.page, id);
      await shared.page.keyboard.press('Escape');
      assert.equal(await g.exitStatus(shared.page), 0);
      assert.equal(await shared.page.evaluate(() => window.quorvex.ending), 'quit');
    });
  }

  for (const id of ['pickFiles', 'pickFolder', 'bundled']) {
    test(`the game's letters steer with ${id} focused`, async () => {
      const [x, y] = await c.gameWithRoom(shared.page, 2);
      await focusOn(shared.page, id);
      await watchKeys(shared.page);
      await shared.page.keyboard.press('d');
      const [nx, ny] = await c.shipAt(shared.page, [x, y]);
      assert.deepEqual([Math.sign(nx - x), Math.sign(ny - y)], [1, 0]);
      assert.deepEqual(await keysSeen(shared.page), [{key: 'd', on: id, taken: true}]);
    });
  }

  // Pressed, "Bundled stages" starts the bundled game afresh in place of the
  // picked one, as a click does: the key is the button's, not the game's.
  for (const key of [' ', 'Enter']) {
    test(`${JSON.stringify(key)} presses a focused button, and the game does not get it`, async () => {
      const picked = {'stage_1.txt': '5 7\n#######\n#     #\n#     #\n#     #\n#######\n'};
      await g.startGame(shared.page, picked);
      await focusOn(shared.page, 'bundled');
      await watchKeys(shared.page);
      await shared.page.keyboard.press(key);
      await until(shared.page, (q) => q.screen().some((r) => /^Lives = .*Stage = 1/.test(r)) &&
                                      q.screen()[0].startsWith('#'.repeat(51)));
      assert.deepEqual(await keysSeen(shared.page), [{key, on: 'bundled', taken: false}]);
      assert.deepEqual(await shared.page.evaluate(() => window.clicks), ['bundled']);
    });
  }

  // A picker's own keys open it: they are not the game's. (Typed keys would
  // open the system's file chooser, so the events are made in the page.)
  for (const id of ['pickFiles', 'pickFolder']) {
    for (const key of [' ', 'Enter']) {
      test(`${JSON.stringify(key)} on ${id} is the picker's`, async () => {
        await g.startGame(shared.page, null);
        const taken = await shared.page.evaluate(({id, key}) => {
          const event = new KeyboardEvent('keydown', {key, bubbles: true, cancelable: true});
          document.getElementById(id).dispatchEvent(event);
          return event.defaultPrevented;
        }, {id, key});
        assert.equal(taken, false);
      });
    }
  }
});
