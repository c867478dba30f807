// The stage checker's notes beside the console, for the files the player
// gives the page each way it can, as quorvex-check says them of the same
// files; and "Play again", which plays the same files with the same notes.
'use strict';

const assert = require('node:assert/strict');
const {after, describe, test} = require('node:test');
const g = require('./game_page.js');
const f = require('./picked_files.js');

const shared = g.sharedPage();

// Two stages the checker warns of, and a file beside them the game never reads.
const STAGES = {
  'stage_1.txt': '3 8\n#######\n#     #\n#######\n',
  'stage_2.txt': '4 5\n#####\n# # #\n#####\n',
  'stage_3.txt': '3 5\n#####\n#   #\n#####\nnotes\n',
};
const dir = f.makeFolder({...STAGES, 'readme.md': '# not a stage\n'});
after(() => f.removeFolder(dir));

describe('the checker\'s notes', () => {
  for (const [way, give] of Object.entries(f.WAYS)) {
    test(`for ${way} are what quorvex-check says of the stages among them`, async () => {
      await f.endGame(shared.page);
      await give(shared.page, dir, [...Object.keys(STAGES), 'readme.md']);
      await f.pickedGame(shared.page);
      const notes = await f.notesShown(shared.page);
      assert.match(notes.text, /stage_3\.txt.*warning/);
      assert.equal(notes.text, f.checkerSays(dir));
      assert.ok(notes.shown);
    });
  }

  // Without a stage_1.txt the game ends at once; the notes still tell of what was picked.
  for (const names of [['stage_2.txt'], ['stage_2.txt', 'stage_3.txt'], ['stage_1.txt', 'stage_3.txt']]) {
    test(`for ${names.join(' and ')} alone are what quorvex-check says of ${names.length > 1 ? 'them' : 'it'}`, async () => {
      await f.endGame(shared.page);
      await f.WAYS['picked files'](shared.page, dir, names);
      await f.pickedGame(shared.page);
      const notes = await f.notesShown(shared.page);
      assert.doesNotMatch(notes.text, /usage/);
      assert.equal(notes.text, f.checkerSays(dir, names));
      assert.ok(notes.shown);
    });
  }
});

test('"Play again" after picked files plays those files again, with their notes', async () => {
  await f.endGame(shared.page);
  await g.recordFirstPicture(shared.page);
  await f.WAYS['a picked folder'](shared.page, dir);
  await f.pickedGame(shared.page);
  const first = await g.firstPicture(shared.page);
  const notes = await f.notesShown(shared.page);
  assert.match(first[0], /^#{7} /, 'the picked stage_1.txt is played');
  await shared.page.keyboard.press('Escape');
  assert.equal(await g.exitStatus(shared.page), 0);
  await g.recordFirstPicture(shared.page);
  await shared.page.click('#again');
  // The calendar stands still: the same files give the same first picture.
  const again = await g.firstPicture(shared.page);
  assert.equal(await shared.page.evaluate(() => window.quorvex.exitStatus), null);
  assert.deepEqual(again, first);
  assert.deepEqual(await f.notesShown(shared.page), notes);
});
