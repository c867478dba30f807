// The page's figures, measured in headless Chromium: its size, the time to
// the first picture, the CPU of the whole browser while playing and while
// nothing moves (each beside an empty page given the same keys), and how
// soon a key's effect is on the screen. It prints figures; nothing passes or fails.
//
//   node bench/web/web_bench.js --page build-web/quorvex.html --first-figure N [--seconds 20] [--rounds 2]
//
// N is the number the page's figures start at, where the list every other
// figure is numbered by ends (bench/figures.cpp): quorvex_next_figure prints it.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const {launch, openPage, until, setCalendar} = require('../../tests/support/browser.js');

const USAGE = 'usage: web_bench.js --page quorvex.html --first-figure N [--seconds S] [--rounds N] [--starts N] [--escapes N] [--only size,start,escape,cpu]';

function options(argv) {
  const o = {page: null, firstFigure: null, seconds: 20, rounds: 2, starts: 20, escapes: 60, only: null};
  for (let i = 0; i < argv.length; i += 2) {
    const [name, value] = [argv[i], argv[i + 1]];
    if (value === undefined) {
      throw new Error(`${name} wants a value`);
    }
    if (name === '--page') {
      o.page = value;
    } else if (name === '--first-figure') {
      o.firstFigure = Number(value);
    } else if (name === '--only') {
      o.only = value.split(',');
    } else if (['--seconds', '--rounds', '--starts', '--escapes'].includes(name)) {
      o[name.slice(2)] = Number(value);
    } else {
      throw new Error(`unknown option ${name}`);
    }
  }
  if (o.page === null) {
    throw new Error('no --page given');
  }
  if (!Number.isInteger(o.firstFigure) || o.firstFigure < 1) {
    throw new Error('no --first-figure given');
  }
  return o;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The page's figures go on from the last of the terminal's (bench/figures.cpp),
// in the order they are printed, as rows of one table.
const FIGURES = ['size', 'start', 'escape', 'playing', 'still'];
let tableBegun = false;

function figure(name, what, measured, target) {
  if (!tableBegun) {
    console.log('\n### The page in headless Chromium\n\n| # | Figure | Measured | Target |\n|---|---|---|---|');
    tableBegun = true;
  }
  console.log(`| ${o.firstFigure + FIGURES.indexOf(name)} | ${what} | ${measured} | ${target} |`);
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

// ---- CPU of every process of the browser -----------------------------------

const TICKS = 100; // clock ticks a second in /proc/PID/stat (USER_HZ)

function processes() {
  const all = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) {
      continue;
    }
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      all.set(Number(name), {parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12])});
    } catch {
      // Gone meanwhile.
    }
  }
  return all;
}

// CPU ticks of root and everything below it, by process.
function treeTicks(root) {
  const all = processes();
  const ticks = new Map();
  const below = (pid) => {
    ticks.set(pid, all.get(pid).ticks);
    for (const [child, p] of all) {
      if (p.parent === pid) {
        below(child);
      }
    }
  };
  if (all.has(root)) {
    below(root);
  }
  return ticks;
}

function cpuBetween(before, after, seconds) {
  let ticks = 0;
  for (const [pid, t] of after) {
    ticks += t - (before.get(pid) || 0);
  }
  return (100 * ticks) / TICKS / seconds;
}

// ---- Pages -------------------------------------------------------------------

// The player of the terminal benchmarks: a new course every 600 ms round the
// compass, shots between, one key every 150 ms from 300 ms on.
function script(untilMs) {
  const keys = [];
  for (let k = 0; 300 + 150 * k < untilMs; ++k) {
    keys.push({at: 300 + 150 * k, key: k % 4 === 0 ? 'dsaw'[Math.floor(k / 4) % 4] : ' '});
  }
  return keys;
}

// Every free cell walled in on its own: ship and aliens stay where they are.
function stillStage() {
  const rows = ['#########'];
  for (let r = 0; r < 3; ++r) {
    rows.push('# # # # #', '#########');
  }
  return `${rows.length} 9\n${rows.join('\n')}\n`;
}

function emptyPage(dir) {
  const file = path.join(dir, 'empty.html');
  fs.writeFileSync(file, '<!doctype html><title>empty</title><body></body>\n');
  return file;
}

// One page in a browser of its own: CPU of the whole browser over `seconds`,
// the keys typed on the way (none when `keys` is false).
async function cpuOf(pagePath, {seconds, keys, game, still}) {
  const browser = await launch();
  try {
    const page = await openPage(browser, pagePath, {calendar: 1998});
    let games = 1;
    if (game) {
      await until(page, (q) => q.screen().some((r) => r.startsWith('Lives')));
      if (still) {
        await page.evaluate((files) => window.quorvex.play(files), {'stage_1.txt': stillStage()});
        // The ship's blinking is over.
        await sleep(2500);
      }
    }
    await sleep(500);
    const pid = browser.pid;
    const before = treeTicks(pid);
    const start = performance.now();
    for (const k of keys ? script(seconds * 1000) : []) {
      const wait = k.at - (performance.now() - start);
      if (wait > 0) {
        await sleep(wait);
      }
      // A lost game is followed by another until the play adds up.
      if (game && (await page.evaluate(() => window.quorvex.exitStatus)) !== null) {
        await setCalendar(page, 1998 + games++);
        await page.evaluate(() => window.quorvex.play());
      }
      await page.keyboard.press(k.key);
    }
    const left = seconds * 1000 - (performance.now() - start);
    if (left > 0) {
      await sleep(left);
    }
    const elapsed = (performance.now() - start) / 1000;
    return {cpu: cpuBetween(before, treeTicks(pid), elapsed), games};
  } finally {
    await browser.close();
  }
}

// ---- Figures ---------------------------------------------------------------

function sizes(o) {
  const bytes = fs.readFileSync(o.page);
  const gz = zlib.gzipSync(bytes, {level: 9}).length;
  figure('size', 'Page size, plain / gzipped', `${(bytes.length / 1024).toFixed(1)} KB / ${(gz / 1024).toFixed(1)} KB`,
         'gzipped ≤ 300 KB');
}

const fullPicture = (q) => {
  const rows = q.screen();
  const text = rows.join('');
  const aliens = (text.match(/A/g) || []).length;
  return rows.some((r) => r.startsWith('Lives = 3; Score = 0; Stage = 1')) && text.includes('S') &&
             aliens >= 5 ? performance.now() : false;
};

async function firstPicture(o) {
  const browser = await launch();
  const times = [];
  try {
    for (let i = 0; i < o.starts; ++i) {
      const page = await openPage(browser, o.page, {calendar: 1998});
      times.push(await until(page, fullPicture));
      await page.close();
    }
  } finally {
    await browser.close();
  }
  figure('start', `Navigation start → first full picture, p50 / max of ${o.starts}`,
         `${percentile(times, 50).toFixed(0)} / ${Math.max(...times).toFixed(0)} ms`, '≤ 500 ms');
}

// Each figure is the mean of `rounds` runs, the empty page's and the game's
// taking turns, so that a change in the machine's load falls on both alike.
async function cpu(o) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-bench-'));
  const mean = (runs) => runs.reduce((sum, r) => sum + r.cpu, 0) / runs.length;
  try {
    const empty = emptyPage(dir);
    const s = o.seconds;
    const runs = {emptyPlaying: [], playing: [], emptyIdle: [], idle: []};
    for (let round = 0; round < o.rounds; ++round) {
      runs.emptyPlaying.push(await cpuOf(empty, {seconds: s, keys: true}));
      runs.playing.push(await cpuOf(o.page, {seconds: s, keys: true, game: true}));
      runs.emptyIdle.push(await cpuOf(empty, {seconds: s, keys: false}));
      runs.idle.push(await cpuOf(o.page, {seconds: s, keys: false, game: true, still: true}));
    }
    const games = runs.playing.reduce((sum, r) => sum + r.games, 0);
    const [playing, emptyPlaying] = [mean(runs.playing), mean(runs.emptyPlaying)];
    const [idle, emptyIdle] = [mean(runs.idle), mean(runs.emptyIdle)];
    figure('playing', `CPU of the whole browser playing ${s} s (${o.rounds} runs, ${games} games) / an empty page, same keys`,
           `${playing.toFixed(2)} % / ${emptyPlaying.toFixed(2)} % of a core: ` +
               `${(playing - emptyPlaying).toFixed(2)} % above`,
           '≤ 3 % above the empty page');
    figure('still', `CPU of the whole browser, nothing moving, ${s} s (${o.rounds} runs) / an empty page, no keys`,
           `${idle.toFixed(2)} % / ${emptyIdle.toFixed(2)} % of a core: ${(idle - emptyIdle).toFixed(2)} % apart`,
           'within 0.5 %');
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

// Escape at a random moment of a rest: from the key event to the frame that
// shows the game ended.
async function escapes(o) {
  const browser = await launch();
  const times = [];
  try {
    const page = await openPage(browser, o.page, {calendar: 1998});
    await page.evaluate(() => {
      document.addEventListener('keydown', (e) => { window.keyAt = e.timeStamp; }, true);
    });
    for (let i = 0; i < o.escapes; ++i) {
      await page.evaluate(() => window.quorvex.play());
      await until(page, (q) => q.screen().some((r) => r.startsWith('Lives')));
      await sleep(300 + Math.random() * 400);
      await page.keyboard.press('Escape');
      times.push(await until(page, (q) => q.exitStatus !== null && performance.now() - window.keyAt));
      if (process.env.QUORVEX_BENCH_TRACE) {
        console.log(times[times.length - 1].toFixed(1));
      }
    }
  } finally {
    await browser.close();
  }
  figure('escape', `Escape key event → the frame showing the game ended, p50 / p99 / max of ${o.escapes}`,
         `${percentile(times, 50).toFixed(1)} / ${percentile(times, 99).toFixed(1)} / ` +
             `${Math.max(...times).toFixed(1)} ms`,
         'p99 ≤ 17 ms');
}

async function main(o) {
  console.log(`QUORVEX page in headless Chromium, ${os.cpus().length} cores, load ${os.loadavg()[0].toFixed(1)}`);
  const wanted = (name) => o.only === null || o.only.includes(name);
  if (wanted('size')) {
    sizes(o);
  }
  if (wanted('start')) {
    await firstPicture(o);
  }
  if (wanted('escape')) {
    await escapes(o);
  }
  if (wanted('cpu')) {
    await cpu(o);
  }
}

let o;
try {
  o = options(process.argv.slice(2));
} catch (e) {
  console.error(`web_bench.js: ${e.message}\n${USAGE}`);
  process.exit(2);
}
main(o).catch((e) => {
  console.error(e.message);
  process.exit(1);
});
