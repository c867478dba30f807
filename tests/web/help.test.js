// How to play, on the page: the keys as the game's key table gives them,
// shown where the window has room and behind "How to play" where it has
// not, never over the view; and a page that stores nothing.
'use strict';

const assert = require('node:assert/strict');
const {after, before, describe, test} = require('node:test');
const {unableAs} = require('../support/browser.js');
const g = require('./game_page.js');
const c = require('./controls.js');

const shared = c.sharedBrowser();
const gamePage = (device) => c.gamePage(shared.browser, {device});

// The keys the help gives each command, as the player reads them.
const helpKeys = (page) => page.evaluate(() => Object.fromEntries(
    Array.from(document.querySelectorAll('#help tr[data-command]'),
               (row) => [row.dataset.command, Array.from(row.querySelectorAll('kbd'), (k) => k.textContent)])));

// The keys of the device's table for each command, as the player would
// read them: a letter once for both its cases, and the space bar by name.
function tableKeys(table) {
  const keys = {};
  for (const {name, command} of table) {
    const written = name === ' ' ? 'Space' : name.length === 1 ? name.toLowerCase() : name;
    keys[command] = keys[command] || [];
    if (!keys[command].includes(written)) {
      keys[command].push(written);
    }
  }
  return keys;
}

describe('the keys it gives', () => {
  let page;
  before(async () => {
    page = await gamePage(undefined);
    await c.watchDevice(page);
  });
  after(async () => {
    assert.deepEqual(await page.errors(), []);
    await page.close();
  });

  test('are the keys of the table the device hands over, for each command', async () => {
    await g.startGame(page, null);
    const table = await page.evaluate(() => window.deviceSaw.table);
    assert.deepEqual(new Set(table.map((k) => k.command)), new Set(['up', 'down', 'left', 'right', 'fire', 'quit']));
    assert.deepEqual(await helpKeys(page), tableKeys(table));
  });

  test('change with the table: a key the device names otherwise is given so, and plays so', async () => {
    await c.watchDevice(page, {w: 'k', W: 'K', ' ': 'f'});
    const from = await c.gameWithRoom(page, 2);
    const keys = await helpKeys(page);
    assert.deepEqual(keys, tableKeys(await page.evaluate(() => window.deviceSaw.table)));
    assert.ok(keys.up.includes('k') && !keys.up.includes('w'), `up is given as ${keys.up}`);
    assert.deepEqual(keys.fire, ['f']);
    assert.equal(await page.evaluate(() => {
      const event = new KeyboardEvent('keydown', {key: 'w', bubbles: true, cancelable: true});
      document.getElementById('stage').dispatchEvent(event);
      return event.defaultPrevented;
    }), false, 'w is still taken');
    await page.keyboard.press('k');
    assert.deepEqual(await c.wayFrom(page, from), c.WAYS.up);
    assert.deepEqual(await c.commandsTaken(page, 1), ['up']);
  });
});

describe('where it is shown', () => {
  // Where the window has room for it, beside or below the view; elsewhere behind "How to play".
  const cases = [
    {device: 'desktop', room: 'beside'},
    {device: 'tablet', room: 'below'},
    {device: 'tablet landscape', room: 'beside'},
    {device: undefined, room: null},
    {device: 'phone portrait', room: null},
    {device: 'phone landscape', room: null},
  ];
  for (const {device, room} of cases) {
    test(`on a ${device || 'small window'}: ${room ? `${room} the view` : 'behind "How to play"'}, never over it`,
         {skip: unableAs(device)}, async () => {
      const page = await gamePage(device);
      // Shown whole, apart from the view, with the view whole; nothing to scroll.
      const apart = async () => {
        // The view is fitted anew before the next picture.
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
        const shown = await c.boxes(page, ['view', 'help', 'howto']);
        const window = await c.windowOf(page);
        assert.ok(shown.help, 'the help is not shown');
        assert.ok(c.whole(shown.view, window.size) && c.whole(shown.help, window.size),
                  `the view ${JSON.stringify(shown.view)} or the help ${JSON.stringify(shown.help)} is not whole on ${window.size}`);
        assert.ok(!c.overlap(shown.view, shown.help), 'the help covers the view');
        assert.equal(window.scrolls, false);
        return shown;
      };
      if (room !== null) {
        const shown = await apart();
        assert.equal(shown.howto, null, 'a "How to play" control for a help that is shown');
        assert.ok(room === 'beside' ? shown.help.left >= shown.view.right : shown.help.top >= shown.view.bottom,
                  `the help is not ${room} the view`);
      } else {
        const shown = await c.boxes(page, ['help', 'howto']);
        assert.equal(shown.help, null, 'the help is shown where there is no room for it');
        assert.equal(await page.$eval('#howto', (b) => [b.textContent, b.getAttribute('aria-expanded')].join()),
                     'How to play,false');
        await page.click('#howto');
        await apart();
        assert.equal(await page.$eval('#howto', (b) => b.getAttribute('aria-expanded')), 'true');
        // The game goes on beside it.
        assert.equal(await page.evaluate(() => window.quorvex.exitStatus), null);
        await page.click('#howto');
        assert.equal((await c.boxes(page, ['help'])).help, null);
      }
      assert.deepEqual(await page.errors(), []);
      await page.close();
    });
  }
});

test('the page stores nothing', {skip: unableAs('phone portrait')}, async () => {
  const page = await gamePage('phone portrait');
  await page.click('#howto');
  await g.startGame(page, {'stage_1.txt': c.ROOM});
  await page.keyboard.press('d');
  await page.click('#howto');
  await page.focus('#stage');
  await page.keyboard.press('Escape');
  assert.equal(await g.exitStatus(page), 0);
  const stored = await page.evaluate(async () => ({
    local: localStorage.length,
    session: sessionStorage.length,
    cookies: document.cookie,
    databases: indexedDB.databases ? (await indexedDB.databases()).length : 0,
  }));
  assert.deepEqual(stored, {local: 0, session: 0, cookies: '', databases: 0});
  assert.deepEqual(await page.errors(), []);
  await page.close();
});
