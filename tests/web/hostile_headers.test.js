// Headers whose counts a 32-bit long would wrap or hold at its limits, in
// the page as in the terminal game and quorvex-check: the page's program is
// built for wasm32, whose long is 32 bits, and must read them as the
// terminal's does.
'use strict';

const assert = require('node:assert/strict');
const {describe, test} = require('node:test');
const {screen} = require('../support/browser.js');
const g = require('./game_page.js');
const f = require('./picked_files.js');

const shared = g.sharedPage();

// Five rows of five columns under each header, as its counts would have them
// where they are read whole.
const ROWS = '#####\n#   #\n#   #\n#   #\n#####\n';
const HEADERS = [
  '4294967299 5', '5 4294967301', '2147483648 5', '5 2147483648', '2147483647 5', '-2147483649 5',
  '-4294967291 5', '0x100000005 5', '040000000005 5', '9223372036854775807 5', '9223372036854775808 5',
  '18446744073709551621 5', '-9223372036854775809 5', '4294967296 4294967296',
];

describe('a header whose counts do not fit in 32 bits', () => {
  for (const header of HEADERS) {
    test(`"${header}" plays, or is refused, as in the terminal, and is noted as quorvex-check notes it`, async () => {
      const files = {'stage_1.txt': `${header}\n${ROWS}`};
      await g.startGame(shared.page, files);
      const terminal = g.terminalFirstPicture(files, 1998);
      assert.deepEqual(await screen(shared.page), terminal.rows);
      if (terminal.ending !== 'running') {
        assert.equal(`exit ${await g.exitStatus(shared.page)}`, terminal.ending);
      }
      const dir = f.makeFolder(files);
      try {
        assert.equal(await shared.page.$eval('#notes', (e) => e.textContent), f.checkerSays(dir));
      } finally {
        f.removeFolder(dir);
      }
    });
  }
});
