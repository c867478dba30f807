// The icon's PNGs are its drawing as icons/render.sh draws it now, pixel for
// pixel, each at the size it is named for, and no size missing or left over.
'use strict';

const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {test} = require('node:test');
const {readPng} = require('../support/png.js');

const ICONS = path.join(__dirname, '..', '..', 'icons');

const pngsIn = (dir) => fs.readdirSync(dir).filter((name) => name.endsWith('.png')).sort();

test('the committed PNGs are the SVG drawn again', () => {
  const drawn = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-icon-'));
  try {
    execFileSync(path.join(ICONS, 'render.sh'), [drawn]);
    assert.deepEqual(pngsIn(ICONS), pngsIn(drawn), 'the sizes render.sh draws');
    for (const name of pngsIn(drawn)) {
      const size = Number(/^(\d+)x\1\.png$/.exec(name)[1]);
      const committed = readPng(path.join(ICONS, name));
      assert.deepEqual([committed.width, committed.height], [size, size], name);
      assert.ok(committed.pixels.equals(readPng(path.join(drawn, name)).pixels),
          `${name} is not quorvex.svg as drawn now: run icons/render.sh`);
    }
  } finally {
    fs.rmSync(drawn, {recursive: true, force: true});
  }
});
