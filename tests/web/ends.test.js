// How games end in the page, playing again, and the clock held while the
// page is hidden.
'use strict';

const assert = require('node:assert/strict');
const {test} = require('node:test');
const {until, screen, setHidden} = require('../support/browser.js');
const g = require('./game_page.js');

const shared = g.sharedPage();

const CREDITS = ['QUORVEX', 'Game by: Xalbinor', 'August 24, 1998'];

// The end screen's lines, blank rows between them.
function endScreen(rows, first) {
  assert.deepEqual(rows.map((r) => r.trimEnd()).slice(0, 7), [first, '', ...CREDITS.flatMap((c) => [c, ''])].slice(0, 7));
}

test('a lost game rings three bells, shows "Game Over" and ends with status 0', async () => {
  // One free cell: the ship and every alien on it, a life lost whenever the
  // ship's invincibility runs out.
  await g.startGame(shared.page, {'stage_1.txt': '3 3\n###\n# #\n###\n'});
  assert.equal(await g.exitStatus(shared.page, 60000), 0);
  assert.equal(await shared.page.evaluate(() => window.quorvex.bells), 3);
  endScreen(await screen(shared.page), 'Game Over');
  assert.match(await shared.page.$eval('#ending', (e) => e.textContent), /Game over.*exit status 0/);
  assert.equal(await shared.page.evaluate(() => window.quorvex.ending), 'lost');
});

// A corridor a cell high: every way is a straight blind alley, so the aliens
// never move, and a ship left of them all shoots them down on its way right
// (and, should it pass one, on its way back).
const CORRIDOR = `3 60\n${'#'.repeat(60)}\n#${' '.repeat(58)}#\n${'#'.repeat(60)}\n`;

test('a won game shows "Congradulations!" and ends with status 0', async () => {
  let row;
  for (let calendar = 1; ; ++calendar) {
    assert.ok(calendar <= 200, 'no calendar time from 1 to 200 places the ship left of the aliens');
    row = (await g.startGame(shared.page, {'stage_1.txt': CORRIDOR}, calendar))[1];
    const ship = row.indexOf('S');
    if (ship >= 1 && ship + 3 < row.indexOf('A') && ship < row.lastIndexOf('A')) {
      break;
    }
  }
  assert.equal((row.match(/A/g) || []).length, 5);
  // A shot at every step, toward the aliens still standing, until the last is down.
  for (;;) {
    const at = await until(shared.page, (q) => {
      const row = q.screen()[1];
      const ship = row.indexOf('S');
      return q.exitStatus !== null ? {ended: true} : ship >= 0 && {ship, right: row.lastIndexOf('A') > ship};
    });
    if (at.ended) {
      break;
    }
    await shared.page.keyboard.press(at.right ? 'd' : 'a');
    await shared.page.keyboard.press(' ');
    await until(shared.page, (q, last) => {
      const ship = q.screen()[1].indexOf('S');
      return q.exitStatus !== null || (ship >= 0 && ship !== last);
    }, at.ship);
  }
  assert.equal(await g.exitStatus(shared.page), 0);
  endScreen(await screen(shared.page), 'Congradulations!');
  assert.match(await shared.page.$eval('#ending', (e) => e.textContent), /won.*exit status 0/);
  assert.equal(await shared.page.$eval('#ending', (e) => e.textContent), 'You won (exit status 0).');
  assert.equal(await shared.page.evaluate(() => window.quorvex.ending), 'won');
});

// The game says how it ended: not the picture, whatever its top row reads.
test('Escape on a maze whose top row reads "Game Over" is told as quit', async () => {
  const maze = '4 9\nGame Over\n#       #\n#       #\n#########\n';
  const rows = await g.startGame(shared.page, {'stage_1.txt': maze});
  assert.equal(rows[0].trimEnd(), 'Game Over', 'an actor stands on the top row');
  await shared.page.keyboard.press('Escape');
  assert.equal(await g.exitStatus(shared.page), 0);
  assert.equal((await screen(shared.page))[0].trimEnd(), 'Game Over');
  assert.equal(await shared.page.$eval('#ending', (e) => e.textContent), 'You quit (exit status 0).');
  assert.equal(await shared.page.evaluate(() => window.quorvex.ending), 'quit');
});

test('play again starts afresh from stage 1, as a new start of the program', async () => {
  const first = await g.startGame(shared.page, null, 1998);
  await shared.page.keyboard.press('Escape');
  assert.equal(await g.exitStatus(shared.page), 0);
  assert.ok(await shared.page.$eval('#again', (e) => !e.hidden));
  await g.recordFirstPicture(shared.page);
  await shared.page.click('#again');
  const again = await g.firstPicture(shared.page);
  assert.equal(await shared.page.evaluate(() => window.quorvex.exitStatus), null);
  // The same calendar time: the same seed, the same first picture.
  assert.deepEqual(again, first);
  assert.equal(await shared.page.evaluate(() => window.quorvex.bells), 0);
  assert.equal(await shared.page.evaluate(() => window.quorvex.ending), null);
  assert.ok(await shared.page.$eval('#again', (e) => e.hidden));
});

test('a hidden shared.page holds the clock, and the game goes on where it stood', async () => {
  // The ship blinks every 100 ms of the game clock for two seconds after the
  // start: the picture changes all the time the clock runs.
  await g.startGame(shared.page, {'stage_1.txt': '5 7\n#######\n#     #\n#     #\n#     #\n#######\n'});
  await setHidden(shared.page, true);
  assert.equal(await shared.page.evaluate(() => document.visibilityState), 'hidden');
  const held = await screen(shared.page);
  // Half a second of the page's own time, hidden: not a blink.
  const changed = await shared.page.evaluate((rows) => new Promise((resolve) => {
    const start = performance.now();
    const look = () => {
      if (window.quorvex.screen().join('\n') !== rows.join('\n')) {
        resolve(true);
      } else if (performance.now() - start >= 500) {
        resolve(false);
      } else {
        setTimeout(look, 10);
      }
    };
    look();
  }), held);
  assert.equal(changed, false, 'the picture changed while the shared.page was hidden');
  await setHidden(shared.page, false);
  // Shown again, the ship goes on blinking: the picture moves on from where it stood.
  await until(shared.page, (q, rows) => q.screen().join('\n') !== rows.join('\n'), held);
  assert.equal(await shared.page.evaluate(() => window.quorvex.exitStatus), null);
});
