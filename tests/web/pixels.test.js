// The view on the screen's pixels: each canvas shown at exactly the size it
// is drawn at whole and fractional pixel ratios, drawn again when the ratio
// alone changes; and the block and box glyphs filling their cells, so that
// walls drawn with them join.
'use strict';

const assert = require('node:assert/strict');
const {describe, test} = require('node:test');
const {until, setPixelRatio, unable} = require('../support/browser.js');
const g = require('./game_page.js');

const shared = g.sharedPage();

// For the `skip` of a test at `ratio`: every engine shows a ratio of 1.
const unableAt = (ratio) => ratio !== 1 && unable('pixel ratio');

// Each canvas's drawn size and the size it is shown at, in device pixels,
// once the page has had a frame to lay itself out at `ratio`.
async function canvasSizes(page, ratio) {
  await until(page, (q, r) => window.devicePixelRatio === r, ratio);
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => {
    resolve([...document.querySelectorAll('#view canvas')].map((c) => {
      const shown = c.getBoundingClientRect();
      return {drawn: [c.width, c.height], shown: [shown.width * devicePixelRatio, shown.height * devicePixelRatio]};
    }));
  }))));
}

function assertShownAsDrawn(sizes, what) {
  assert.equal(sizes.length, 25);
  sizes.forEach(({drawn, shown}, row) => {
    for (const k of [0, 1]) {
      assert.ok(Math.abs(shown[k] - drawn[k]) < 1e-3,
          `${what}: row ${row} is drawn ${drawn.join('x')} and shown ${shown.join('x')} device pixels`);
    }
  });
}

describe('each canvas is shown at exactly the size it is drawn', () => {
  const cases = [
    {ratio: 1, width: 1013, height: 707},
    {ratio: 1.5, width: 1013, height: 707},
    {ratio: 1.5, width: 1280, height: 800},
    {ratio: 3, width: 1013, height: 707},
    {ratio: 3, width: 997, height: 601},
  ];
  for (const c of cases) {
    test(`at a pixel ratio of ${c.ratio} in a window of ${c.width}x${c.height}`, {skip: unableAt(c.ratio)}, async () => {
      await setPixelRatio(shared.page, c.ratio, c);
      await g.startGame(shared.page, null);
      assertShownAsDrawn(await canvasSizes(shared.page, c.ratio), `ratio ${c.ratio}`);
    });
  }

  test('when the ratio alone changes, as on a screen of another density, drawn again at the new one', {skip: unable('pixel ratio')}, async () => {
    await setPixelRatio(shared.page, 1);
    await g.startGame(shared.page, null);
    const [before] = await canvasSizes(shared.page, 1);
    for (const ratio of [2, 1.5, 3]) {
      await setPixelRatio(shared.page, ratio);
      const sizes = await canvasSizes(shared.page, ratio);
      assertShownAsDrawn(sizes, `from ratio 1 to ${ratio}`);
      assert.ok(sizes[0].drawn[0] > before.drawn[0], 'the view is drawn in more pixels');
    }
    await setPixelRatio(shared.page, 1);
  });
});

test('a window made smaller gives the page no scrollbars, though the view was drawn for a larger one', async () => {
  await setPixelRatio(shared.page, 1, {width: 1013, height: 707});
  await g.startGame(shared.page, null);
  await canvasSizes(shared.page, 1);
  // Every width the stage is laid out at from now on, the first its width now.
  await shared.page.evaluate(() => {
    window.stageWidths = [];
    window.stageWatch = new ResizeObserver((seen) => seen.forEach((e) => window.stageWidths.push(e.contentRect.width)));
    window.stageWatch.observe(document.getElementById('stage'));
  });
  await until(shared.page, () => window.stageWidths.length > 0);
  await setPixelRatio(shared.page, 1, {width: 640, height: 480});
  await canvasSizes(shared.page, 1);
  const widths = await shared.page.evaluate(() => {
    window.stageWatch.disconnect();
    return window.stageWidths;
  });
  assert.deepEqual(widths.slice(1), [640], `the stage was laid out ${widths.join(', ')} CSS pixels wide`);
  await setPixelRatio(shared.page, 1);
});

describe('block and box glyphs fill their cells', () => {
  // A wall of full blocks around a column of double and one of single
  // vertical lines, each three rows high.
  const FULL = 0xdb;
  const DOUBLE = 0xba;
  const SINGLE = 0xb3;
  const rows = [
    Array(9).fill(FULL),
    [FULL, 0x20, DOUBLE, 0x20, 0x20, SINGLE, 0x20, 0x20, FULL],
    [FULL, 0x20, DOUBLE, 0x20, 0x20, SINGLE, 0x20, 0x20, FULL],
    [FULL, 0x20, DOUBLE, 0x20, 0x20, SINGLE, 0x20, 0x20, FULL],
    Array(9).fill(FULL),
  ];
  const stage = [...new TextEncoder().encode('5 9\n'), ...rows.flatMap((r) => [...r, 0x0a])];

  // Which device pixels of the cells at columns `cols` and rows `from` to
  // `to` are lit, as rows of 0 and 1 from the top of the first cell down.
  const lit = (page, cols, from, to) => page.evaluate(({cols, from, to}) => {
    const canvases = [...document.querySelectorAll('#view canvas')];
    const cellW = canvases[0].width / 80;
    const pixels = [];
    for (let r = from; r <= to; ++r) {
      const c = canvases[r];
      const data = c.getContext('2d').getImageData(cols[0] * cellW, 0, (cols[1] - cols[0] + 1) * cellW, c.height);
      for (let y = 0; y < data.height; ++y) {
        const line = [];
        for (let x = 0; x < data.width; ++x) {
          line.push(data.data[(y * data.width + x) * 4] > 0x60 ? 1 : 0);
        }
        pixels.push(line);
      }
    }
    return pixels;
  }, {cols, from, to});

  // The columns of pixels lit from top to bottom.
  const litThrough = (pixels) => pixels[0].map((_, x) => x).filter((x) => pixels.every((line) => line[x] === 1));
  // How many runs of neighbouring columns they make: a stroke each.
  const strokes = (columns) => columns.filter((x, k) => k === 0 || columns[k - 1] !== x - 1).length;
  const crossed = (pixels) => pixels.some((line) => line.every((p) => p === 1));

  for (const ratio of [1, 1.5, 3]) {
    test(`at a pixel ratio of ${ratio}: a wall of full blocks has no stripe, and vertical lines join across rows`, {skip: unableAt(ratio)}, async () => {
      await setPixelRatio(shared.page, ratio);
      await shared.page.evaluate((bytes) => window.quorvex.play({'stage_1.txt': new Uint8Array(bytes)}), stage);
      await until(shared.page, (q) => q.screen().some((r) => /^Lives = /.test(r)));
      const wall = await lit(shared.page, [0, 8], 0, 0);
      assert.ok(wall.every((line) => line.every((p) => p === 1)), 'the top wall has unlit pixels');
      const side = await lit(shared.page, [0, 0], 0, 4);
      assert.ok(side.every((line) => line.every((p) => p === 1)), 'the left wall has unlit pixels');

      for (const [what, col, count] of [['single', 5, 1], ['double', 2, 2]]) {
        const pixels = await lit(shared.page, [col, col], 1, 3);
        const through = litThrough(pixels);
        assert.equal(strokes(through), count, `the ${what} line's pixels lit through its three rows are ${through.join(',')}`);
        assert.ok(!crossed(pixels), `a line runs across the ${what} vertical line`);
      }
      await setPixelRatio(shared.page, 1);
    });
  }
});
