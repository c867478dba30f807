// The view on the screen's pixels: each canvas shown at exactly the size it
// is drawn at whole and fractional pixel ratios, drawn again when the ratio
// alone changes.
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
