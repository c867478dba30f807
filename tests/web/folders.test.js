// What the page reads of the files and folders the player gives it: every
// entry of a large dropped folder, only the files the game reads and no more
// of each than its reader takes, and a word on the page for a set of files
// that gives no game or cannot be read.
'use strict';

const assert = require('node:assert/strict');
const {after, describe, test} = require('node:test');
const g = require('./game_page.js');
const f = require('./picked_files.js');

const shared = g.sharedPage();

const GiB = 2 ** 30;
const folders = [];
after(() => folders.forEach(f.removeFolder));
function folder(files) {
  const dir = f.makeFolder(files);
  folders.push(dir);
  return dir;
}

// Three stages among many other files.
function crowded(others) {
  const files = {};
  for (let i = 0; i < others; ++i) {
    files[`picture_${String(i).padStart(3, '0')}.png`] = 'x';
  }
  files['stage_1.txt'] = '3 5\n#####\n#   #\n#####\n';
  files['stage_2.txt'] = '3 6\n#####\n#   #\n#####\n';
  files['stage_3.txt'] = '4 5\n#####\n# # #\n#####\n';
  return files;
}

// A browser's entries for a folder of `files` that hands out at most a
// hundred a call, as Chromium's do, dropped on the page: for the browsers
// whose drops give entries alone.
function dropEntries(page, files) {
  return page.evaluate((given) => {
    const entry = (name) => ({isFile: true, isDirectory: false, name, file: (ok) => ok(new File([given[name]], name))});
    const all = Object.keys(given).map(entry);
    const folderEntry = {
      isFile: false, isDirectory: true, name: 'stages',
      createReader() {
        let at = 0;
        return {readEntries(ok) {
          setTimeout(() => ok(all.slice(at, at += 100)));
        }};
      },
    };
    const event = new Event('drop', {bubbles: true, cancelable: true});
    const item = {kind: 'file', webkitGetAsEntry: () => folderEntry};
    Object.defineProperty(event, 'dataTransfer', {value: {items: [item], files: []}});
    document.dispatchEvent(event);
  }, files);
}

describe('a folder of more than a hundred files', () => {
  test('dropped, is read to its last entry', async () => {
    const dir = folder(crowded(250));
    await f.endGame(shared.page);
    await f.WAYS['a dropped folder'](shared.page, dir);
    await f.pickedGame(shared.page);
    assert.equal((await f.notesShown(shared.page)).text, f.checkerSays(dir));
  });

  test('dropped where the browser gives its entries a hundred at a time, is read to its last entry', async () => {
    const files = crowded(250);
    await f.endGame(shared.page);
    await dropEntries(shared.page, files);
    await f.pickedGame(shared.page);
    const dir = folder(files);
    assert.equal((await f.notesShown(shared.page)).text, f.checkerSays(dir));
  });
});

describe('of a folder the page reads only the files the game reads, and of each only what its reader takes', () => {
  // A video beside the stages that no browser could read whole, and stages
  // whose bytes go on far past what the reader takes.
  const dir = folder({
    'stage_1.txt': '3 5\n#####\n#   #\n#####\n',
    'stage_2.txt': {text: '3 5\n#####\n#   #\n#####\n', size: 3 * GiB},
    'stage_3.txt': {text: '', size: 3 * GiB},
    'video.mkv': {text: '', size: 3 * GiB},
  });
  for (const way of ['a picked folder', 'a dropped folder']) {
    test(`given as ${way}`, async () => {
      await f.endGame(shared.page);
      await f.WAYS[way](shared.page, dir);
      await f.pickedGame(shared.page);
      assert.equal(await shared.page.evaluate(() => window.quorvex.exitStatus), null, 'the game runs');
      assert.equal((await f.notesShown(shared.page)).text, f.checkerSays(dir));
      assert.deepEqual(await shared.page.errors(), []);
    });
  }
});

test('a file beside the stages that the browser cannot read is never read', async () => {
  const dir = folder({'stage_1.txt': '3 5\n#####\n#   #\n#####\n', 'video.mkv': 'a video'});
  // The browser fails every read of video.mkv, whole or in part.
  await shared.page.evaluate(() => {
    const refuse = () => Promise.reject(new DOMException('the file could not be read', 'NotReadableError'));
    const slice = File.prototype.slice;
    globalThis.slicesFiles = slice;
    File.prototype.slice = function (...range) {
      const part = slice.apply(this, range);
      if (this.name === 'video.mkv') {
        part.arrayBuffer = refuse;
      }
      return part;
    };
  });
  try {
    for (const way of ['a picked folder', 'a dropped folder', 'picked files', 'dropped files']) {
      await f.endGame(shared.page);
      await f.WAYS[way](shared.page, dir, ['stage_1.txt', 'video.mkv']);
      await f.pickedGame(shared.page);
      assert.equal(await shared.page.evaluate(() => window.quorvex.exitStatus), null, `${way}: the game runs`);
    }
  } finally {
    await shared.page.evaluate(() => {
      File.prototype.slice = globalThis.slicesFiles;
    });
  }
});

describe('a set of files with none the game reads is told on the page, and the last game left as it was', () => {
  const NONE = 'None of these files is one the game reads: stage_1.txt, stage_2.txt, ... (of a folder, those directly in it)';
  const cases = [
    {what: 'an empty folder, picked', way: 'a picked folder', files: {}},
    {what: 'an empty folder, dropped', way: 'a dropped folder', files: {}},
    {what: 'a folder with its stages a folder down, picked', way: 'a picked folder', files: {'stages/stage_1.txt': '3 5\n#####\n#   #\n#####\n'}},
    {what: 'a folder with its stages a folder down, dropped', way: 'a dropped folder', files: {'stages/stage_1.txt': '3 5\n#####\n#   #\n#####\n'}},
    {what: 'files the game does not read, picked', way: 'picked files', files: {'stage_1.text': '3 5\n', 'Stage_1.txt': '3 5\n'}},
    {what: 'files the game does not read, dropped', way: 'dropped files', files: {'stage_1.text': '3 5\n', 'Stage_1.txt': '3 5\n'}},
  ];
  for (const c of cases) {
    test(c.what, async () => {
      const dir = folder(c.files);
      await f.endGame(shared.page);
      const last = await shared.page.evaluate(() => window.quorvex.screen());
      await f.WAYS[c.way](shared.page, dir, Object.keys(c.files));
      assert.equal(await f.pageSays(shared.page), NONE);
      assert.deepEqual(await shared.page.evaluate(() => [window.quorvex.screen(), window.quorvex.ending]), [last, 'quit']);
      assert.ok(await shared.page.$eval('#again', (e) => !e.hidden));
    });
  }
});

test('a file that cannot be read is told on the page, with why', async () => {
  const dir = folder({'stage_1.txt': '3 5\n#####\n#   #\n#####\n'});
  await f.endGame(shared.page);
  // The browser fails every read of a file from now on, as it does for a
  // file it cannot read.
  await shared.page.evaluate(() => {
    globalThis.readsBytes = Blob.prototype.arrayBuffer;
    Blob.prototype.arrayBuffer = () => Promise.reject(new DOMException('the file could not be read', 'NotReadableError'));
  });
  try {
    await f.WAYS['picked files'](shared.page, dir, ['stage_1.txt']);
    assert.equal(await f.pageSays(shared.page), 'stage_1.txt could not be read (NotReadableError: the file could not be read)');
    assert.equal(await shared.page.evaluate(() => window.quorvex.ending), 'quit');
  } finally {
    await shared.page.evaluate(() => {
      Blob.prototype.arrayBuffer = globalThis.readsBytes;
    });
  }
});
