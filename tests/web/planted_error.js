// Not a test of the page: a test that engines.test.js runs to see it fail,
// its page failing as QUORVEX_PLANT says: an error thrown, a promise
// rejected with no one to catch it, an error while the page loads, or a
// ResizeObserver whose notices go round in a loop, which the browser tells
// the page of as an error.
'use strict';

const {test} = require('node:test');
const g = require('./game_page.js');

const how = process.env.QUORVEX_PLANT;
const atLoad = () => addEventListener('DOMContentLoaded', () => {
  throw new Error('planted, at load');
});
const shared = g.sharedPage(how === 'at load' ? {before: atLoad} : {});

test('a game on a page that fails', async () => {
  if (how === 'thrown') {
    await shared.page.evaluate(() => void setTimeout(() => {
      throw new Error('planted, thrown');
    }));
  } else if (how === 'rejected') {
    await shared.page.evaluate(() => void Promise.reject(new Error('planted, rejected')));
  } else if (how === 'looping') {
    await shared.page.evaluate(() => {
      const box = document.body.appendChild(document.createElement('div'));
      box.style.width = '10px';
      new ResizeObserver(() => {
        box.style.width = `${box.offsetWidth + 1}px`;
      }).observe(box);
    });
  }
  await g.startGame(shared.page, null);
  // A few frames, for the browser to tell the page of its loop.
  await shared.page.evaluate(() => new Promise((resolve) => {
    let frames = 0;
    const next = () => (++frames === 5 ? resolve() : requestAnimationFrame(next));
    requestAnimationFrame(next);
  }));
});
