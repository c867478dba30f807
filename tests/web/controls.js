// What the tests of the page's controls share: an open room to steer in,
// where the ship is, and a watch on the device's side of each game (the key
// table it hands the page, every code the game takes from the page, and
// every character each row has shown).
'use strict';

const {openPage, until} = require('../support/browser.js');
const g = require('./game_page.js');

// A new tab of the browser on the page (openPage's options), once its first game has started.
async function gamePage(browser, options) {
  const page = await openPage(browser, g.PAGE, {calendar: 1998, ...options});
  await until(page, (q) => q.screen().some((r) => /^Lives = /.test(r)));
  return page;
}

// An open room: the ship has room to move whichever way it is sent.
const ROOM = '9 31\n' + '#'.repeat(31) + '\n' + `#${' '.repeat(29)}#\n`.repeat(7) + '#'.repeat(31) + '\n';

// Where the ship is, [x, y], in the maze above the status line; while it
// blinks it may be hidden, so wait for it (unless it stands at `not`).
const shipAt = (page, not = null) => until(page, (q, n) => {
  const rows = q.screen();
  const maze = rows.slice(0, rows.findIndex((r) => r.startsWith('Lives = ')));
  const y = maze.findIndex((r) => r.includes('S'));
  const at = y >= 0 && [maze[y].indexOf('S'), y];
  return at && (n === null || at[0] !== n[0] || at[1] !== n[1]) && at;
}, not);

// A game in the room whose ship has at least `room` free cells each way, and
// no alien on its row, where a shot along it would meet one at once.
async function gameWithRoom(page, room) {
  for (let calendar = 1; calendar <= 200; ++calendar) {
    const rows = await g.startGame(page, {'stage_1.txt': ROOM}, calendar);
    const [x, y] = await shipAt(page);
    if (x - room >= 1 && x + room <= 29 && y - room >= 1 && y + room <= 7 && !rows[y].includes('A')) {
      return [x, y];
    }
  }
  throw new Error('no calendar time from 1 to 200 places the ship with room about it');
}

// The way the ship has gone from `from`, as signs [dx, dy], once it has moved.
async function wayFrom(page, from) {
  const [x, y] = await shipAt(page, from);
  return [Math.sign(x - from[0]), Math.sign(y - from[1])];
}

const WAYS = {up: [0, -1], down: [0, 1], left: [-1, 0], right: [1, 0]};

// Along the room's row, the way with more room ahead of a ship at `from`:
// a bullet fired on the way is seen for a while, even on a busy machine.
const longWay = (from) => (from[0] <= 15 ? 'right' : 'left');

// From the next game on, window.deviceSaw holds the key table the device
// hands the page, as {name, code, command} rows, the codes the game takes,
// `shown`, every character each row has shown since the game began, however
// briefly, and `shot`, each row as it was first drawn with a bullet on it;
// `renamed` gives keys other names on the way, as a changed key table would.
function watchDevice(page, renamed = {}) {
  return page.evaluate((names) => {
    // The page's own, however often the watch is set.
    const start = window.startQuorvex || window.createQuorvex;
    window.startQuorvex = start;
    window.createQuorvex = (module) => {
      const {key, takeKeys, draw} = module.page;
      const saw = {table: [], taken: [], shown: [], shot: []};
      window.deviceSaw = saw;
      module.page.key = (name, code, command) => {
        const as = names[name] === undefined ? name : names[name];
        saw.table.push({name: as, code, command});
        key(as, code, command);
      };
      module.page.takeKeys = (room) => {
        const keys = takeKeys(room);
        saw.taken.push(...keys);
        return keys;
      };
      module.page.draw = (changes) => {
        draw(changes);
        window.quorvex.screen().forEach((row, y) => {
          const shown = saw.shown[y] || '';
          saw.shown[y] = shown + [...new Set(row)].filter((ch) => !shown.includes(ch)).join('');
          if (saw.shot[y] === undefined && row.includes('.')) {
            saw.shot[y] = row;
          }
        });
      };
      return start(module);
    };
  }, renamed);
}

// The commands of the codes the game has taken since the game began, as the
// device's table gives them; once there are at least `count`.
const commandsTaken = (page, count = 0) => until(page, (q, n) => {
  const {table, taken} = window.deviceSaw;
  const commands = taken.map((code) => table.find((k) => k.code === code).command);
  return commands.length >= n && commands;
}, count);

// Once a bullet has been drawn on row `y` since the game began: a bullet
// flies, and under load may be gone before the page is looked at again.
const bulletOn = (page, y) => until(page, (q, row) => (window.deviceSaw.shown[row] || '').includes('.'), y);

// Each element's box in CSS pixels of the window, by id, or null where it is not shown.
const boxes = (page, ids) => page.evaluate((list) => Object.fromEntries(list.map((id) => {
  const e = document.getElementById(id);
  const r = e.getBoundingClientRect();
  const shown = e.checkVisibility() && r.width > 0 && r.height > 0;
  return [id, shown ? {left: r.left, top: r.top, right: r.right, bottom: r.bottom} : null];
})), ids);

// Whether the window shows the box whole, and whether two boxes overlap.
const whole = (box, [w, h]) => box.left >= 0 && box.top >= 0 && box.right <= w && box.bottom <= h;
const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// The window's size, and whether the page could scroll in it.
const windowOf = (page) => page.evaluate(() => {
  const root = document.documentElement;
  return {size: [innerWidth, innerHeight], scrolls: root.scrollWidth > innerWidth || root.scrollHeight > innerHeight};
});

const centre = (box) => [(box.left + box.right) / 2, (box.top + box.bottom) / 2];

module.exports = {
  sharedBrowser: g.sharedBrowser, gamePage, ROOM, WAYS, longWay, shipAt, gameWithRoom, wayFrom, watchDevice, commandsTaken,
  bulletOn, boxes, whole, overlap, windowOf, centre,
};
