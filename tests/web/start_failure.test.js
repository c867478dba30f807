// A page whose game cannot start says so, and why, in the error's own words:
// where the page's policy refuses WebAssembly, and where an error is thrown
// as the game starts.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {test} = require('node:test');
const {openPage, until} = require('../support/browser.js');
const g = require('./game_page.js');

const shared = g.sharedBrowser();

const endingLine = (page) => until(page, () => document.getElementById('ending').textContent);

test('a policy that refuses WebAssembly is told on the page, in the browser\'s words', async () => {
  // The page as a site might serve it, under a policy without 'wasm-unsafe-eval'.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-policy-'));
  try {
    const policy = '<meta http-equiv="Content-Security-Policy" content="default-src \'none\'; ' +
      'script-src \'unsafe-inline\'; style-src \'unsafe-inline\'; img-src data:">';
    const copy = path.join(dir, 'quorvex.html');
    const html = fs.readFileSync(g.PAGE, 'utf8');
    assert.ok(html.includes('<head>'));
    fs.writeFileSync(copy, html.replace('<head>', `<head>\n${policy}`));
    const page = await openPage(shared.browser, copy);
    const said = await endingLine(page);
    // What the browser says when this page's policy refuses a module.
    const refusal = await page.evaluate(() => WebAssembly.instantiate(new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]))
      .then(() => 'instantiated', (e) => `${e.name}: ${e.message}`));
    assert.notEqual(refusal, 'instantiated', 'the policy does not refuse WebAssembly');
    assert.equal(said, `The game could not start: ${refusal}`);
    assert.equal(await page.evaluate(() => window.quorvex.exitStatus), null);
    assert.deepEqual(await page.errors(), []);
    await page.close();
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
});

test('an error thrown as the game starts is told on the page, as text, and play() rejects with it', async () => {
  const page = await g.newGamePage(shared.browser);
  const error = '<b>the glyph</b> cannot be drawn';
  const rejected = await page.evaluate((text) => {
    // The first glyph the game draws fails.
    const fillText = CanvasRenderingContext2D.prototype.fillText;
    CanvasRenderingContext2D.prototype.fillText = () => {
      CanvasRenderingContext2D.prototype.fillText = fillText;
      throw new RangeError(text);
    };
    return window.quorvex.play({'stage_1.txt': '3 5\n#####\n#   #\n#####\n'})
      .then(() => 'started', (e) => `${e.name}: ${e.message}`);
  }, error);
  assert.equal(rejected, `RangeError: ${error}`);
  assert.equal(await endingLine(page), `The game could not start: RangeError: ${error}`);
  assert.equal(await page.evaluate(() => document.querySelectorAll('#ending *').length), 0);
  assert.deepEqual(await page.errors(), []);
  await page.close();
});
