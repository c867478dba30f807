// What window.quorvex.play() takes: an object from file name to text or
// bytes, a name played under its last part; anything else refused, with the
// running game left as it was.
'use strict';

const assert = require('node:assert/strict');
const {describe, test} = require('node:test');
const {screen} = require('../support/browser.js');
const g = require('./game_page.js');

const shared = g.sharedPage();

const ROOM = '5 7\n#######\n#     #\n#     #\n#     #\n#######\n';
const TAKES = 'play() takes an object from file name to text or bytes (a Uint8Array), or nothing for the bundled stages';

describe('play() refuses what it does not take, and leaves the running game as it was', () => {
  // Each is made in the page, as some are no JSON.
  const cases = [
    {what: 'a number', make: '42', says: ', not a number'},
    {what: 'a string', make: '"x"', says: ', not a string'},
    {what: 'null', make: 'null', says: ', not null'},
    {what: 'an array', make: '[{"stage_1.txt": "3 5\\n"}]', says: ', not an array'},
    {what: 'a Map', make: 'new Map([["stage_1.txt", "3 5\\n"]])', says: ', not an object of another kind'},
    {what: 'an object whose keys throw', says: ': the object given could not be read (no keys)',
     make: 'new Proxy({}, {ownKeys() { throw new Error("no keys"); }})'},
    {what: 'an object whose value throws', says: ': the object given could not be read (no value)',
     make: '({get "stage_1.txt"() { throw new Error("no value"); }})'},
    {what: 'an object whose value is a number', make: '({"stage_1.txt": 7})', says: ': "stage_1.txt" is a number'},
    {what: 'an object whose value is null', make: '({"stage_1.txt": null})', says: ': "stage_1.txt" is null'},
    {what: 'an object whose value turns into text', says: ': "stage_1.txt" is an object',
     make: '({"stage_1.txt": {toString() { throw new Error("no text"); }}})'},
  ];
  for (const c of cases) {
    test(c.what, async () => {
      await g.startGame(shared.page, {'stage_1.txt': ROOM});
      const before = await screen(shared.page);
      const result = await shared.page.evaluate((make) => {
        const given = new Function(`return ${make};`)();
        const promise = window.quorvex.play(given);
        return promise.then(() => 'played', (e) => `${e.name}: ${e.message}`);
      }, c.make);
      assert.equal(result, `TypeError: ${TAKES}${c.says}`);
      // The game goes on: its picture is there, and it still takes keys.
      const after = await screen(shared.page);
      assert.deepEqual(after.slice(0, 5).map((r) => r.replace(/[SA]/g, ' ')), before.slice(0, 5).map((r) => r.replace(/[SA]/g, ' ')));
      assert.match(after[5], g.STATUS);
      assert.equal(await shared.page.evaluate(() => window.quorvex.exitStatus), null);
      await shared.page.keyboard.press('Escape');
      assert.equal(await g.exitStatus(shared.page), 0);
      assert.equal(await shared.page.evaluate(() => window.quorvex.ending), 'quit');
    });
  }
});

describe('play() takes', () => {
  test('text, as UTF-8, bytes as a Uint8Array, and an ArrayBuffer', async () => {
    const rows = await shared.page.evaluate(async (room) => {
      const bytes = new TextEncoder().encode(room);
      await window.quorvex.play({'stage_1.txt': bytes.buffer.slice(0)});
      const fromBuffer = window.quorvex.screen();
      await window.quorvex.play({'stage_1.txt': bytes});
      return [fromBuffer, window.quorvex.screen()];
    }, ROOM);
    for (const r of rows) {
      assert.match(r[5], g.STATUS);
    }
  });

  test('a name with a folder part as its last part', async () => {
    // Its header says a column more than its rows hold, which the checker notes.
    const rows = await g.startGame(shared.page, {'levels/first/stage_1.txt': ROOM.replace('5 7', '5 8')});
    assert.match(rows[5], g.STATUS);
    assert.equal(rows[0].trimEnd(), '#######');
    assert.match(await shared.page.$eval('#notes', (e) => e.textContent), /^stage_1\.txt:\d+:\d+: warning/);
  });
});
