// The browsers the page's tests and benchmarks play it in, each a browser of
// its own with a fresh profile, the page opened straight from disk: Chromium (puppeteer-core over DevTools), Firefox
// ESR (puppeteer-core over WebDriver BiDi, headless) and WebKitGTK (its
// WebDriver driving MiniBrowser on a display of its own). QUORVEX_ENGINE
// names the engine (chromium when unset). Every engine's page offers the same
// few calls, so that every test runs in each:
//   page.evaluate(fn, arg)          fn(arg) run in the page, awaited: one JSON argument, a JSON result
//   page.$eval(selector, fn, arg)   fn(element, arg) on the first element the selector matches
//   page.click(selector)            a click on that element, as the player's
//   page.keyboard.press(key), .down(key), .up(key)
//                                   a key as the player types it: one character ('d', 'D', ' ') or
//                                   one of the names in KEYS ('Escape', 'Tab', 'Enter', 'Shift', ...)
//   page.focus(selector)            the focus on that element
//   page.errors()                   every uncaught error and unhandled rejection in the page so far
//   page.close()
// and the helpers below (launch, openPage, until, screen, setCalendar,
// setHidden, clickAt, tap, swipe, pickFiles, dropFiles, setPixelRatio, unable, unableAs), which are the one place
// for anything an engine does its own way (page.helpers is theirs alone). A browser's close() ends it
// and all it started; its newErrors() gives what its pages reported since
// the last call, closed pages' too.
'use strict';

const {spawn} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const ENGINE = process.env.QUORVEX_ENGINE || 'chromium';

// What an engine's driver cannot do, and why: a test of it is skipped there.
// 'touch' is a finger on the page (tap, swipe); 'touch screen' a device of
// DEVICES with one, its pointer coarse; 'pixel ratio' any but 1.
const LACKS = {
  chromium: {},
  firefox: {'touch screen': 'puppeteer makes it no touch screen over WebDriver BiDi: its pointer stays fine'},
  webkit: {'touch': 'its WebDriver sends touch actions as mouse events',
           'touch screen': 'its WebDriver emulates no device but by the window\'s size',
           'pixel ratio': 'its WebDriver sets no pixel ratio: a page has its display\'s, 1 here'},
};
const NAMES = {chromium: 'Chromium', firefox: 'Firefox ESR', webkit: 'WebKitGTK'};
if (!(ENGINE in NAMES)) {
  throw new Error(`QUORVEX_ENGINE=${ENGINE}: the engines are ${Object.keys(NAMES).join(', ')}`);
}

// For a test's `skip`: false where this engine can do `what`, else the engine and the reason.
function unable(what) {
  const reason = LACKS[ENGINE][what];
  return reason === undefined ? false : `${NAMES[ENGINE]}: ${reason}`;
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

// For the `skip` of a test on `device`, a name of DEVICES (undefined: the
// engine's own window): as unable.
const unableAs = (device) => (device !== undefined && DEVICES[device].hasTouch ? unable('touch screen') : false);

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

// The key names a test may use beside single characters, with WebDriver's code for each.
const KEYS = {
  Escape: '\uE00C', Tab: '\uE004', Enter: '\uE007', Shift: '\uE008', Control: '\uE009', Alt: '\uE00A',
  Meta: '\uE03D', ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015',
};

// WebDriver's code for a key: a character stands for itself. A key no
// engine here types alike is refused ('Space' is puppeteer's alone; ' ' is everyone's).
function webDriverKey(key) {
  if ([...key].length === 1) {
    return key;
  }
  if (key in KEYS) {
    return KEYS[key];
  }
  throw new Error(`no key "${key}" in every engine: type one character, or one of ${Object.keys(KEYS).join(', ')}`);
}

// The key, for puppeteer, which knows the names of KEYS as they are.
function typable(key) {
  webDriverKey(key);
  return key;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// `outer`, a function for the page that calls INNER, with the source of
// `inner` written in its place: the page runs it with no eval, which the
// page's Content-Security-Policy may refuse.
function inlined(outer, inner) {
  return new Function(`return ${String(outer).replace('INNER', () => `(${String(inner)})`)};`)();
}

// In the page, for WebKit: WebKitGTK, under load, now and then looks at its
// ResizeObservers between frames and tells there of a loop where there is
// none, calling the observer with the new size only at the next frame (as a
// game starts or ends, and the notes or the bar change the stage's size).
// With a frame asked for after each call of an observer it tells of none,
// and a loop the page makes is still told.
function observersInFrames() {
  const Observer = window.ResizeObserver;
  window.ResizeObserver = class extends Observer {
    constructor(callback) {
      super((...args) => {
        requestAnimationFrame(() => {});
        return callback(...args);
      });
    }
  };
}

// Runs first in the page, before any script of its own: the calendar, and
// the hook that keeps every error the page is told of: `thrown`, each error
// uncaught or rejection no one handled, which WebDriver does not tell, and
// `told`, the errors the browser tells the page of with no exception, as
// when a ResizeObserver's notices go round in a loop, which no driver tells.
function prelude({calendar, before}) {
  const lines = [`globalThis.quorvexHarness = {calendar: ${JSON.stringify(calendar === undefined ? null : calendar)}, thrown: [], told: []};`];
  if (calendar !== undefined) {
    lines.push('Date.now = () => globalThis.quorvexHarness.calendar * 1000;');
  }
  if (ENGINE === 'webkit') {
    lines.push(`(${observersInFrames})();`);
  }
  lines.push(`(() => {
  const {thrown, told} = globalThis.quorvexHarness;
  const said = (e) => (e instanceof Error ? \`\${e.name}: \${e.message}\` : String(e));
  addEventListener('error', (event) => (event.error == null ? told.push(event.message) : thrown.push(said(event.error))));
  addEventListener('unhandledrejection', (event) => thrown.push('Unhandled rejection: ' + said(event.reason)));
})();`);
  for (const script of before) {
    lines.push(`(${script})();`);
  }
  return lines.join('\n');
}

// The page's errors, each told once: those not yet told by newErrors.
function errorLedger() {
  const pages = [];
  return {
    add(page) {
      pages.push({page, told: 0, last: null});
    },
    // Called as a page closes, so that its errors are still told after.
    async keep(page) {
      const entry = pages.find((e) => e.page === page);
      entry.last = await page.errors();
    },
    async newErrors() {
      const found = [];
      for (const entry of pages) {
        const errors = entry.last || (await entry.page.errors());
        found.push(...errors.slice(entry.told));
        entry.told = errors.length;
      }
      return found;
    },
  };
}

// ---- Chromium and Firefox, through puppeteer-core ---------------------------

// This machine has no network, and Chromium is not to look for one.
const FLAGS = [
  '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

async function launchPuppeteer() {
  const puppeteer = require('puppeteer-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `quorvex-${ENGINE}-`));
  let options;
  if (ENGINE === 'chromium') {
    const args = [...FLAGS, `--user-data-dir=${profile}`];
    // Chromium's sandbox does not run as root.
    if (process.getuid && process.getuid() === 0) {
      args.push('--no-sandbox');
    }
    options = {executablePath: process.env.QUORVEX_CHROMIUM || '/usr/bin/chromium', headless: true, args};
  } else {
    options = {browser: 'firefox', executablePath: process.env.QUORVEX_FIREFOX || '/usr/bin/firefox-esr',
               headless: true, userDataDir: profile,
               // No sound device is needed: the bell plays to Firefox's stand-in for one.
               extraPrefsFirefox: {'media.cubeb.force_mock_context': true}};
  }
  let browser;
  try {
    browser = await puppeteer.launch(options);
  } catch (e) {
    fs.rmSync(profile, {recursive: true, force: true});
    throw e;
  }
  const ledger = errorLedger();
  return {
    // The browser's first process: everything it runs is below it.
    pid: browser.process().pid,
    async newPage({calendar, before, device}) {
      const page = await browser.newPage();
      const thrown = [];
      // Firefox tells as errors of the page, over WebDriver BiDi, also what
      // the page's Content-Security-Policy refused, which no script threw and
      // the other engines do not tell so: a refusal that matters shows in
      // what the page then throws.
      const refusal = (message) => ENGINE === 'firefox' && message.startsWith('Content-Security-Policy: ');
      page.on('pageerror', (e) => refusal(e.message) || thrown.push(e.message));
      if (device !== undefined) {
        await page.setViewport(DEVICES[device]);
      }
      await page.evaluateOnNewDocument(prelude({calendar, before}));
      let cover = null;
      const wrapped = {
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        $eval: (selector, fn, arg) => page.$eval(selector, fn, arg),
        click: (selector) => page.click(selector),
        // The browser tells what was thrown, in full where the page's hook
        // reads only "Script error." (Chromium, for the tests' own scripts);
        // the rest only the hook sees.
        async errors() {
          const told = await page.evaluate(() => globalThis.quorvexHarness.told);
          return [...thrown, ...told.filter((message) => message !== 'Script error.')];
        },
        keyboard: {
          press: (key) => page.keyboard.press(typable(key)),
          down: (key) => page.keyboard.down(typable(key)),
          up: (key) => page.keyboard.up(typable(key)),
        },
        async close() {
          await ledger.keep(wrapped);
          await page.close();
        },
        // For the helpers below alone.
        helpers: {
          goto: (file) => page.goto(`file://${file}`),
          clickAt: ([x, y]) => page.mouse.click(x, y),
          // Files on a file input, as its chooser gives them; and folders,
          // in Chromium, whose driver drops them as well from outside the
          // page, where Firefox's takes files alone over WebDriver BiDi.
          async setFiles(selector, paths) {
            const input = await page.$(selector);
            try {
              await input.uploadFile(...paths);
            } finally {
              await input.dispose();
            }
          },
          takesFolders: ENGINE === 'chromium',
          // Chromium's emulation changes the ratio without telling the
          // page's media queries, as a change of screen does; they are told
          // once a change of the media type has it evaluate them again.
          async setView({width, height, ratio}) {
            await page.setViewport({width, height, deviceScaleFactor: ratio});
            if (ENGINE === 'chromium') {
              await page.emulateMediaType('screen');
              await page.emulateMediaType(null);
            }
          },
          drop: ENGINE !== 'chromium' ? undefined : async (paths) => {
            const cdp = await page.createCDPSession();
            const data = {items: [], files: paths, dragOperationsMask: 1};
            for (const type of ['dragEnter', 'dragOver', 'drop']) {
              await cdp.send('Input.dispatchDragEvent', {type, x: 100, y: 100, data});
            }
            await cdp.detach();
          },
          tap: ([x, y]) => page.touchscreen.tap(x, y),
          async swipe(points) {
            const finger = await page.touchscreen.touchStart(...points[0]);
            for (const point of points.slice(1)) {
              await finger.move(...point);
            }
            await finger.end();
          },
          // Chromium minimises the window; in Firefox another tab comes in front.
          async hide(hidden) {
            if (ENGINE === 'chromium') {
              const cdp = await page.createCDPSession();
              const {windowId} = await cdp.send('Browser.getWindowForTarget');
              await cdp.send('Browser.setWindowBounds', {windowId, bounds: {windowState: hidden ? 'minimized' : 'normal'}});
              await cdp.detach();
            } else if (hidden) {
              cover = await browser.newPage();
              await cover.bringToFront();
            } else {
              await page.bringToFront();
              await cover.close();
              cover = null;
            }
          },
        },
      };
      ledger.add(wrapped);
      return wrapped;
    },
    newErrors: () => ledger.newErrors(),
    async close() {
      await browser.close();
      fs.rmSync(profile, {recursive: true, force: true});
    },
  };
}

// ---- WebKitGTK, through its WebDriver -----------------------------------------

const WEBKIT_DRIVER = process.env.QUORVEX_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
const MINIBROWSER = process.env.QUORVEX_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const XVFB = process.env.QUORVEX_XVFB || '/usr/bin/Xvfb';
// Under load a browser can be slow to start, but one that has not started by
// then never will: MiniBrowser with no display leaves the request hanging.
const STARTUP_MS = 60000;
// The same inner size as the other engines' pages.
const VIEWPORT = {width: 800, height: 600};
// With no window manager, the keyboard's focus is the window under the
// pointer, which stands at the display's middle: in every window, each put
// at the top left corner, as long as it is at least half the display's size.
const DISPLAY = '1280x800x24';

// The child's last words, for the message when it fails.
function tail(child) {
  let said = '';
  child.stderr.on('data', (d) => {
    said = (said + d).slice(-2000);
  });
  return () => said.trim();
}

// The message when `promise` has not settled in `ms`, or its value.
function within(promise, ms, message) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(message)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// An X display of its own, the free number Xvfb itself picks: ':N'.
async function startXvfb(children) {
  const xvfb = spawn(XVFB, ['-displayfd', '3', '-screen', '0', DISPLAY, '-nolisten', 'tcp'],
                     {stdio: ['ignore', 'ignore', 'pipe', 'pipe']});
  children.push(xvfb);
  const said = tail(xvfb);
  const number = await within(new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) {
        resolve(text.trim());
      }
    });
    xvfb.on('error', reject);
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${said()}`)));
  }), STARTUP_MS, `Xvfb named no display in ${STARTUP_MS} ms`);
  return `:${number}`;
}

// The port `pid` listens on, from the kernel's table of its sockets; null
// while it listens on none.
function listeningPort(pid) {
  const sockets = new Set();
  for (const fd of fs.readdirSync(`/proc/${pid}/fd`)) {
    try {
      const link = fs.readlinkSync(`/proc/${pid}/fd/${fd}`);
      if (link.startsWith('socket:[')) {
        sockets.add(link.slice(8, -1));
      }
    } catch {
      // Closed meanwhile.
    }
  }
  for (const line of fs.readFileSync('/proc/net/tcp', 'utf8').split('\n').slice(1)) {
    const f = line.trim().split(/\s+/);
    // State 0A is LISTEN; the tenth field is the socket's inode.
    if (f[3] === '0A' && sockets.has(f[9])) {
      return parseInt(f[1].split(':')[1], 16);
    }
  }
  return null;
}

// WebKit's driver on a port the kernel picks (--port=0), so that drivers
// started side by side never meet on one.
async function startDriver(display, children) {
  const driver = spawn(WEBKIT_DRIVER, ['--port=0'], {
    // No sound device is needed: the bell plays to GStreamer's sink of nothing.
    env: {...process.env, DISPLAY: display, GST_PLUGIN_FEATURE_RANK: 'fakeaudiosink:MAX'},
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  children.push(driver);
  const said = tail(driver);
  let ended = null;
  driver.on('exit', (code) => {
    ended = code;
  });
  const start = Date.now();
  for (;;) {
    if (ended !== null) {
      throw new Error(`WebKitWebDriver ended (${ended}): ${said()}`);
    }
    const port = listeningPort(driver.pid);
    if (port !== null) {
      return {driver, port, said};
    }
    if (Date.now() - start > STARTUP_MS) {
      throw new Error(`WebKitWebDriver listened on no port in ${STARTUP_MS} ms`);
    }
    await sleep(20);
  }
}

// The page's script as the driver runs it: fn(arg), awaited, its result as
// JSON; fn's source is written into it, as the page's policy may refuse eval.
const script = (fn) => `const [arg, done] = arguments;
Promise.resolve().then(() => (${String(fn)})(arg)).then(
    (value) => done({json: JSON.stringify(value)}),
    (e) => done({error: e instanceof Error ? e.name + ': ' + e.message : String(e)}));`;

async function launchWebKit() {
  const {Builder, By, Origin} = require('selenium-webdriver');
  const children = [];
  const stop = () => children.forEach((c) => c.exitCode === null && c.signalCode === null && c.kill());
  // Should the tests end without closing the browser, it goes with them.
  process.on('exit', stop);
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-webkit-'));
  let session;
  let driver;
  let said = () => '';
  try {
    const display = await startXvfb(children);
    const started = await startDriver(display, children);
    ({driver, said} = started);
    session = await within(new Builder().usingServer(`http://127.0.0.1:${started.port}`).withCapabilities({
      'browserName': 'MiniBrowser',
      'webkitgtk:browserOptions': {
        binary: MINIBROWSER,
        // Without file access, the page's errors read only "Script error.".
        args: ['--automation', '--allow-file-access-from-file-urls=true'],
      },
    }).build(), STARTUP_MS, `WebKitWebDriver started no session in ${STARTUP_MS} ms (no display?)`);
    // The tests' own waits end first.
    await session.manage().setTimeouts({script: 600000});
  } catch (e) {
    stop();
    fs.rmSync(scratch, {recursive: true, force: true});
    const words = said();
    throw words ? new Error(`${e.message}\n${words}`) : e;
  }

  // One command at a time, each in its page's window.
  let queue = Promise.resolve();
  const serial = (command) => {
    const run = queue.then(command);
    queue = run.catch(() => {});
    return run;
  };
  let current = await session.getWindowHandle();
  // The session's first window, while no page has it.
  let free = current;
  const inWindow = (handle, command) => serial(async () => {
    if (handle !== current) {
      await session.switchTo().window(handle);
      current = handle;
    }
    return command();
  });
  const ledger = errorLedger();
  let copies = 0;

  async function newPage(options) {
    // A window each, not a tab: a tab behind another is hidden.
    const handle = await serial(async () => {
      if (free !== null) {
        const first = free;
        free = null;
        return first;
      }
      if (current === null) {
        current = (await session.getAllWindowHandles())[0];
        await session.switchTo().window(current);
      }
      await session.switchTo().newWindow('window');
      return session.getWindowHandle();
    });
    const run = async (fn, arg) => {
      const result = await inWindow(handle, () => session.executeAsyncScript(script(fn), arg === undefined ? null : arg));
      if (result.error !== undefined) {
        throw new Error(`in the page: ${result.error}`);
      }
      return typeof result.json === 'string' ? JSON.parse(result.json) : undefined;
    };
    const keys = (make) => inWindow(handle, () => make(session.actions()).perform());
    let rect = null;
    const page = {
      evaluate: run,
      $eval: (selector, fn, arg) => run(inlined(({selector, arg}) => {
        const element = document.querySelector(selector);
        if (element === null) {
          throw new Error(`no element matches ${selector}`);
        }
        return INNER(element, arg);
      }, fn), {selector, arg}),
      click: (selector) => inWindow(handle, async () => (await session.findElement(By.css(selector))).click()),
      errors: () => run(() => [...globalThis.quorvexHarness.thrown, ...globalThis.quorvexHarness.told]),
      keyboard: {
        press: (key) => keys((a) => a.keyDown(webDriverKey(key)).keyUp(webDriverKey(key))),
        down: (key) => keys((a) => a.keyDown(webDriverKey(key))),
        up: (key) => keys((a) => a.keyUp(webDriverKey(key))),
      },
      close,
      // For the helpers below alone.
      helpers: {
        goto,
        hide,
        clickAt: ([x, y]) => inWindow(handle, () => session.actions()
            .move({x: Math.round(x), y: Math.round(y), origin: Origin.VIEWPORT}).click().perform()),
        // Files alone: a folder's path it sets as an empty file of the folder's name.
        setFiles: (selector, paths) => inWindow(handle, async () => (await session.findElement(By.css(selector)))
            .sendKeys(paths.join('\n'))),
        takesFolders: false,
        setView: ({width, height}) => fit({width, height}),
      },
    };

    // The driver runs no script before a page loads: the page is loaded
    // from a copy that runs the prelude first thing in its <head>.
    async function goto(file) {
      const html = fs.readFileSync(file, 'latin1');
      const script = `<script>\n${prelude(options)}\n</script>\n`;
      const head = html.match(/<head[^>]*>/i) || html.match(/^<!doctype[^>]*>/i);
      const at = head === null ? 0 : head.index + head[0].length;
      const copy = path.join(scratch, `${++copies}-${path.basename(file)}`);
      fs.writeFileSync(copy, html.slice(0, at) + script + html.slice(at), 'latin1');
      await inWindow(handle, () => session.get(`file://${copy}`));
    }

    // Minimised, the page is hidden; given its size back, it is shown.
    function hide(hidden) {
      return inWindow(handle, () => (hidden ? session.manage().window().minimize()
                                            : session.manage().window().setRect(rect)));
    }

    async function close() {
      await ledger.keep(page);
      await inWindow(handle, async () => {
        const handles = await session.getAllWindowHandles();
        // The session's last window stays, for the next page.
        if (handles.length === 1) {
          await session.get('about:blank');
          free = handle;
        } else {
          await session.close();
          current = null;
        }
      });
    }

    // Sizes the window so that its inner size is `inner`.
    function fit(inner) {
      return inWindow(handle, async () => {
        const win = session.manage().window();
        const outer = await win.getRect();
        const [width, height] = await session.executeScript('return [innerWidth, innerHeight]');
        rect = {width: outer.width + inner.width - width, height: outer.height + inner.height - height};
        await win.setRect(rect);
      });
    }

    // The window's inner size as the other engines' pages have it, or the device's.
    await fit(options.device === undefined ? VIEWPORT : DEVICES[options.device]);
    ledger.add(page);
    return page;
  }

  return {
    // MiniBrowser and its processes run below the driver.
    pid: driver.pid,
    newPage,
    newErrors: () => ledger.newErrors(),
    async close() {
      try {
        await within(serial(() => session.quit()), 30000, 'WebKitWebDriver did not end its session in 30 s');
      } finally {
        stop();
        process.removeListener('exit', stop);
        fs.rmSync(scratch, {recursive: true, force: true});
      }
    },
  };
}

// ---- What the tests use --------------------------------------------------------

// A browser of the engine's own: its pid, for the figures of its CPU, newPage,
// newErrors and close.
function launch() {
  return ENGINE === 'webkit' ? launchWebKit() : launchPuppeteer();
}

// Opens the page from disk in a new tab. With `calendar` (seconds), the
// page's calendar time stands there from before its first script, as the
// game's seed is taken from it; setCalendar moves it. `before`, a function,
// runs in the page before its own scripts. With `device`, a name of DEVICES,
// the tab is that screen from the start (see unableAs); with `gamepads`, the
// page finds standInGamepads in place of the browser's.
async function openPage(browser, pagePath, {calendar, before, device, gamepads} = {}) {
  const cannot = unableAs(device);
  if (cannot) {
    throw new Error(`no ${device} here: ${cannot}`);
  }
  const scripts = [before, gamepads && standInGamepads].filter((script) => script);
  const page = await browser.newPage({calendar, before: scripts, device});
  page.focus = (selector) => page.evaluate((s) => document.querySelector(s).focus(), selector);
  await page.helpers.goto(path.resolve(pagePath));
  return page;
}

// Waits until fn(quorvex, arg) in the page is true, looking at every frame;
// returns its value.
function until(page, fn, arg, timeout = 20000) {
  return page.evaluate(inlined(({source, arg, timeout}) => new Promise((resolve, reject) => {
    const test = INNER;
    const start = performance.now();
    const look = () => {
      let value;
      try {
        value = test(window.quorvex, arg);
      } catch (e) {
        reject(e);
        return;
      }
      if (value) {
        resolve(value);
      } else if (performance.now() - start > timeout) {
        reject(new Error(`waited ${timeout} ms for ${source}`));
      } else {
        requestAnimationFrame(look);
      }
    };
    look();
  }), fn), {source: String(fn), arg: arg === undefined ? null : arg, timeout});
}

// Sets the page's calendar time, in seconds, from now on.
const setCalendar = (page, seconds) => page.evaluate((s) => {
  globalThis.quorvexHarness.calendar = s;
  Date.now = () => globalThis.quorvexHarness.calendar * 1000;
}, seconds);

const screen = (page) => page.evaluate(() => window.quorvex.screen());

// Hides the page (its visibility goes to hidden) or shows it again, as its
// engine can; resolves once the page sees it so.
async function setHidden(page, hidden) {
  await page.helpers.hide(hidden);
  const want = hidden ? 'hidden' : 'visible';
  for (let tries = 0; (await page.evaluate(() => document.visibilityState)) !== want; ++tries) {
    if (tries === 500) {
      throw new Error(`the page is not ${want} 5 s after it was set so`);
    }
    await sleep(10);
  }
}

// The folders and files at `paths`, as a browser's chooser or a drop gives
// them: each a file, {name, file} (its place in `files`), or a folder,
// {name, folder}, the same of each thing in it; `files`, every file's path.
function filesAt(paths) {
  const files = [];
  const entry = (at) => {
    const name = path.basename(at);
    if (!fs.statSync(at).isDirectory()) {
      files.push(at);
      return {name, file: files.length - 1};
    }
    return {name, folder: fs.readdirSync(at).sort().map((inner) => entry(path.join(at, inner)))};
  };
  const given = paths.map((p) => entry(path.resolve(p)));
  return {given, files};
}

// In the page: the files the driver set on the harness's input `scratch`,
// given to the page as they are in `given` (see filesAt): the files of a
// folder picked with the file input `pick`, each with its path from the
// folder, or else dropped, a folder's entries stand-ins that give the
// browser's own file entries.
function handOver({scratch, given, pick}) {
  const input = document.getElementById(scratch);
  const files = Array.from(input.files);
  input.remove();
  if (pick !== null) {
    const picked = [];
    const add = (entry, under) => {
      if (entry.folder === undefined) {
        const file = files[entry.file];
        Object.defineProperty(file, 'webkitRelativePath', {value: under === '' ? '' : `${under}/${entry.name}`});
        picked.push(file);
      } else {
        entry.folder.forEach((inner) => add(inner, under === '' ? entry.name : `${under}/${entry.name}`));
      }
    };
    given.forEach((entry) => add(entry, ''));
    const transfer = new DataTransfer();
    picked.forEach((file) => transfer.items.add(file));
    const target = document.querySelector(pick);
    target.files = transfer.files;
    target.dispatchEvent(new Event('input', {bubbles: true}));
    target.dispatchEvent(new Event('change', {bubbles: true}));
    return;
  }
  const transfer = new DataTransfer();
  files.forEach((file) => transfer.items.add(file));
  let dropped = transfer;
  if (given.some((entry) => entry.folder !== undefined)) {
    const fileEntries = Array.from(transfer.items, (item) => item.webkitGetAsEntry());
    const entryOf = (entry, under) => {
      if (entry.folder === undefined) {
        return fileEntries[entry.file];
      }
      const fullPath = `${under}/${entry.name}`;
      const inner = entry.folder.map((e) => entryOf(e, fullPath));
      return {
        isFile: false, isDirectory: true, name: entry.name, fullPath,
        createReader() {
          let done = false;
          return {readEntries(ok) {
            const some = done ? [] : inner;
            done = true;
            setTimeout(() => ok(some));
          }};
        },
      };
    };
    const items = given.map((entry) => ({
      kind: 'file', type: '',
      getAsFile: () => (entry.folder === undefined ? files[entry.file] : null),
      webkitGetAsEntry: () => entryOf(entry, ''),
    }));
    dropped = {items, files: given.filter((e) => e.folder === undefined).map((e) => files[e.file]), types: ['Files']};
  }
  const at = document.elementFromPoint(100, 100) || document.body;
  for (const type of ['dragenter', 'dragover', 'drop']) {
    const event = new DragEvent(type, {bubbles: true, cancelable: true, clientX: 100, clientY: 100});
    Object.defineProperty(event, 'dataTransfer', {value: dropped});
    at.dispatchEvent(event);
  }
}

// The files at `paths` given to the page through handOver.
async function handOverFiles(page, paths, pick) {
  const {given, files} = filesAt(paths);
  const scratch = 'quorvexHarnessFiles';
  await page.evaluate((id) => {
    const input = document.createElement('input');
    Object.assign(input, {type: 'file', multiple: true, id});
    input.style.display = 'none';
    document.body.append(input);
  }, scratch);
  if (files.length > 0) {
    await page.helpers.setFiles(`#${scratch}`, files);
  }
  await page.evaluate(handOver, {scratch, given, pick});
}

// The player picks the files or folders at `paths` (on this machine) with
// the file input `selector`, as the browser's chooser gives them. Where the
// engine's driver sets no folder on an input, a folder's files are set on
// one and the page's input given them, each with its path from the folder.
function pickFiles(page, selector, paths) {
  const full = paths.map((p) => path.resolve(p));
  if (page.helpers.takesFolders || !full.some((p) => fs.statSync(p).isDirectory())) {
    return page.helpers.setFiles(selector, full);
  }
  return handOverFiles(page, full, selector);
}

// The player drops the files or folders at `paths` on the page. Where the
// engine's driver drops nothing from outside the page, the page is given
// the drop's events, with the browser's own files set on an input by the
// driver, and for a folder stand-ins of its entries.
function dropFiles(page, paths) {
  const full = paths.map((p) => path.resolve(p));
  return page.helpers.drop !== undefined ? page.helpers.drop(full) : handOverFiles(page, full, null);
}

// Shows the page at `ratio` device pixels to the CSS pixel, its window
// `width` x `height` CSS pixels, as a screen of that density would: a ratio
// but 1 is for the engines that unable('pixel ratio') lets show it.
function setPixelRatio(page, ratio, {width = 800, height = 600} = {}) {
  const cannot = ratio !== 1 && unable('pixel ratio');
  if (cannot) {
    throw new Error(`no pixel ratio of ${ratio} here: ${cannot}`);
  }
  return page.helpers.setView({width, height, ratio});
}

// The mouse's click, a finger's tap, and a finger's swipe along the points
// given, at points in CSS pixels of the window. Touch is for the engines
// that unable('touch') lets do it.
const clickAt = (page, point) => page.helpers.clickAt(point);
function touching(page) {
  const cannot = unable('touch');
  if (cannot) {
    throw new Error(`no touch here: ${cannot}`);
  }
  return page.helpers;
}
const tap = (page, point) => touching(page).tap(point);
const swipe = (page, points) => touching(page).swipe(points);

module.exports = {
  ENGINE, launch, openPage, until, screen, setCalendar, setHidden, clickAt, tap, swipe, pickFiles, dropFiles,
  setPixelRatio, unable, unableAs,
};
