// Headless Chromium for the page's tests and benchmarks: a browser of its own
// with a fresh profile and nothing reaching the network, the page opened
// straight from disk, and the states a test waits for.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const CHROMIUM = process.env.QUORVEX_CHROMIUM || '/usr/bin/chromium';

// This machine has no network, and Chromium is not to look for one.
const FLAGS = [
  '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-chromium-'));
  const args = [...FLAGS, `--user-data-dir=${profile}`];
  // Chromium's sandbox does not run as root.
  if (process.getuid && process.getuid() === 0) {
    args.push('--no-sandbox');
  }
  const browser = await puppeteer.launch({executablePath: CHROMIUM, headless: true, args});
  return {
    browser,
    async close() {
      await browser.close();
      fs.rmSync(profile, {recursive: true, force: true});
    },
  };
}

// The screens a page is opened on, by name: a phone either way up and a
// tablet, each with touch and a coarse pointer, and a desktop's wide window.
const DEVICES = {
  'phone portrait': {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true},
  'phone landscape': {width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
                      isLandscape: true},
  'tablet': {width: 820, height: 1180, deviceScaleFactor: 2, isMobile: true, hasTouch: true},
  'tablet landscape': {width: 1180, height: 820, deviceScaleFactor: 2, isMobile: true, hasTouch: true,
                       isLandscape: true},
  'desktop': {width: 1280, height: 800},
};

// Stands in for the browser's gamepads, in the page before its scripts run:
// window.standInGamepads.pads are what navigator.getGamepads gives, `reads`
// counts the page's looks, and connect/disconnect tell the page as a browser would.
function standInGamepads() {
  const stand = {
    pads: [],
    reads: 0,
    // A standard pad at `index`, the buttons `held` pressed, the stick at rest.
    connect(index, held = []) {
      const buttons = Array.from({length: 17}, (_, b) => {
        const pressed = held.includes(b);
        return {pressed, touched: pressed, value: pressed ? 1 : 0};
      });
      const pad = {index, id: 'stand-in pad', connected: true, mapping: 'standard', buttons, axes: [0, 0, 0, 0],
                   timestamp: 0};
      stand.pads[index] = pad;
      stand.tell('gamepadconnected', pad);
    },
    disconnect(index) {
      const pad = stand.pads[index];
      stand.pads[index] = null;
      pad.connected = false;
      stand.tell('gamepaddisconnected', pad);
    },
    // Button `button` of pad `index` pressed or let go.
    press(index, button, pressed) {
      Object.assign(stand.pads[index].buttons[button], {pressed, touched: pressed, value: pressed ? 1 : 0});
      stand.pads[index].timestamp = performance.now();
    },
    stick(index, x, y) {
      stand.pads[index].axes = [x, y, 0, 0];
      stand.pads[index].timestamp = performance.now();
    },
    tell(type, gamepad) {
      const event = new Event(type);
      Object.defineProperty(event, 'gamepad', {value: gamepad});
      window.dispatchEvent(event);
    },
  };
  Object.defineProperty(navigator, 'getGamepads', {
    configurable: true,
    value: () => {
      stand.reads += 1;
      return stand.pads.slice();
    },
  });
  window.standInGamepads = stand;
}

// Opens the page in a new tab. With `calendar` (seconds), the page's calendar
// time stands there, as the game's seed is taken from it; setCalendar moves it.
// With `device`, a name of DEVICES, the tab is that screen from the start;
// with `gamepads`, the page finds standInGamepads in place of the browser's.
async function openPage(browser, pagePath, {calendar, device, gamepads} = {}) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (device !== undefined) {
    await page.setViewport(DEVICES[device]);
  }
  if (gamepads) {
    await page.evaluateOnNewDocument(standInGamepads);
  }
  if (calendar !== undefined) {
    await page.evaluateOnNewDocument((seconds) => {
      globalThis.standingCalendar = seconds;
      Date.now = () => globalThis.standingCalendar * 1000;
    }, calendar);
  }
  await page.goto('file://' + path.resolve(pagePath));
  page.errors = errors;
  return page;
}

// Waits until fn(quorvex, arg) in the page is true, looking at every frame;
// returns its value.
async function until(page, fn, arg, timeout = 20000) {
  const handle = await page.waitForFunction(
      new Function('arg', `return (${fn})(window.quorvex, arg);`), {polling: 'raf', timeout}, arg);
  return handle.jsonValue();
}

const setCalendar = (page, seconds) =>
  page.evaluate((s) => { globalThis.standingCalendar = s; }, seconds);

const screen = (page) => page.evaluate(() => window.quorvex.screen());

// Hides the page's window (the tab's visibility goes to hidden) or shows it again.
async function setHidden(page, hidden) {
  const cdp = await page.createCDPSession();
  const {windowId} = await cdp.send('Browser.getWindowForTarget');
  await cdp.send('Browser.setWindowBounds', {windowId, bounds: {windowState: hidden ? 'minimized' : 'normal'}});
  await cdp.detach();
}

// A finger on the page, at points in CSS pixels of the window: a tap, and a
// swipe along the points given.
const tap = (page, [x, y]) => page.touchscreen.tap(x, y);

async function swipe(page, points) {
  const finger = await page.touchscreen.touchStart(...points[0]);
  for (const point of points.slice(1)) {
    await finger.move(...point);
  }
  await finger.end();
}

module.exports = {launch, openPage, until, screen, setCalendar, setHidden, tap, swipe, DEVICES, FLAGS};
