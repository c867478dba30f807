// The page's figures, in the engine QUORVEX_ENGINE names (chromium when
// unset; firefox too, as tests/support/browser.js drives them): its size, the
// time to the first picture, the CPU of the whole browser while playing and
// while nothing moves (each beside an empty page given the same keys, and
// playing beside a floor that draws what the game drew, with no game), how
// soon a key's effect is on the screen, and the actors' pacing, on a quiet
// machine and on two cores beside two busy processes. It prints figures;
// nothing passes or fails.
//
//   [QUORVEX_ENGINE=firefox] node bench/web/web_bench.js --page build-web/quorvex.html
//       --watched build-web/bench/web/quorvex_watched.html
//       --no-gamepad build-web/bench/web/quorvex_no_gamepad.html --first-figure N
//       [--only size,start,escape,cpu,pacing] [--seconds 20] [--rounds 2] [--starts 20] [--escapes 60]
//
// N is the number the page's figures start at, where the list every other
// figure is numbered by ends (bench/figures.cpp): quorvex_next_figure prints it.
// The watched page is the page with its actors' moves told to it
// (watched_page.cpp), the other the page without its gamepad script
// (bench/web/CMakeLists.txt); `make bench` builds both beside the page.
'use strict';

const {execFileSync, spawn} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const {ENGINE, launch, openPage, until, setCalendar} = require('../../tests/support/browser.js');

const USAGE = 'usage: [QUORVEX_ENGINE=chromium|firefox] web_bench.js --page quorvex.html ' +
              '--watched quorvex_watched.html --no-gamepad quorvex_no_gamepad.html --first-figure N ' +
              '[--only size,start,escape,cpu,pacing] [--seconds S] [--rounds N] [--starts N] [--escapes N]';

const PARTS = ['size', 'start', 'escape', 'cpu', 'pacing'];

function options(argv) {
  const o = {page: null, watched: null, noGamepad: null, firstFigure: null,
             seconds: 20, rounds: 2, starts: 20, escapes: 60, only: PARTS};
  for (let i = 0; i < argv.length; i += 2) {
    const [name, value] = [argv[i], argv[i + 1]];
    if (value === undefined) {
      throw new Error(`${name} wants a value`);
    }
    if (name === '--page' || name === '--watched') {
      o[name.slice(2)] = value;
    } else if (name === '--no-gamepad') {
      o.noGamepad = value;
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
  if (o.page === null || o.watched === null || o.noGamepad === null) {
    throw new Error('no --page, --watched or --no-gamepad given');
  }
  if (!Number.isInteger(o.firstFigure) || o.firstFigure < 1) {
    throw new Error('no --first-figure given');
  }
  if (!(ENGINE in ENGINES)) {
    throw new Error(`QUORVEX_ENGINE=${ENGINE}: the page's figures are taken in ${Object.keys(ENGINES).join(' and ')}`);
  }
  for (const part of o.only) {
    if (!PARTS.includes(part)) {
      throw new Error(`unknown part ${part}`);
    }
  }
  return o;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---- Engines -----------------------------------------------------------------

// The engines the figures are taken in, each by a process of its own, and
// the parts of the figures taken there.
const ENGINES = {
  chromium: {title: 'headless Chromium', parts: PARTS},
  firefox: {title: 'headless Firefox ESR', parts: ['start', 'cpu', 'pacing']},
};

// ---- The list of figures -----------------------------------------------------

// The page's figures go on from the last of the terminal's (bench/figures.cpp),
// in the order they are printed: one table a group, one row a figure.
const PACING = [
  ['Ship lateness p50 / p99 / max', 'p99 ≤ 1, max ≤ 2 ms'],
  ['Bullet lateness p50 / p99 / max', 'p99 ≤ 1, max ≤ 2 ms'],
  ['Alien lateness p50 / p99 / max', 'p99 ≤ 1, max ≤ 2 ms'],
  ['Moves per second: ship, bullet, alien', 'within 0.2 % of 10, 20, 5'],
  ['Again on two cores beside two busy processes: lateness p99 / max, ship, bullet, alien',
   'p99 ≤ 1, max ≤ 2 ms'],
  ['… moves per second: ship, bullet, alien', 'within 0.2 % of 10, 20, 5'],
];
const pacingGroup = (engine) => ({
  title: `Pacing in the page, ${ENGINES[engine].title}: the same play, the actors watched, ` +
             'lateness beyond each actor\'s interval',
  rows: PACING.map(([what, target], i) => ({name: `pacing${i}`, engine, what, target})),
});
const GROUPS = [
  {title: 'The page in headless Chromium', rows: [
    {name: 'size', engine: 'chromium', what: 'Page size, plain / gzipped', target: 'gzipped ≤ 300 KB'},
    {name: 'start', engine: 'chromium', target: '≤ 500 ms'},
    {name: 'escape', engine: 'chromium', target: 'p99 ≤ 17 ms'},
    {name: 'playing', engine: 'chromium', target: '≤ 3 % above the empty page'},
    {name: 'still', engine: 'chromium', target: 'within 0.5 %'},
    {name: 'floor', engine: 'chromium', target: '≤ 1.2×'},
    {name: 'gamepad', engine: 'chromium', target: 'unchanged'},
  ]},
  pacingGroup('chromium'),
  {title: 'The page in headless Firefox ESR', rows: [
    {name: 'start', engine: 'firefox', target: '≤ 500 ms'},
    {name: 'playing', engine: 'firefox', target: '≤ 3 % above the empty page'},
  ]},
  pacingGroup('firefox'),
];
const ROWS = GROUPS.flatMap((g) => g.rows.map((r) => ({...r, group: g})));

let o;
let lastRow = -1;

// Prints the figure `name` of this process's engine.
function figure(name, what, measured) {
  const i = ROWS.findIndex((r) => r.name === name && r.engine === ENGINE);
  const row = ROWS[i];
  if (lastRow < 0 || ROWS[lastRow].group !== row.group) {
    console.log(`\n### ${row.group.title}\n\n| # | Figure | Measured | Target |\n|---|---|---|---|`);
  }
  if (i <= lastRow) {
    throw new Error(`figure ${o.firstFigure + i} printed out of its order`);
  }
  lastRow = i;
  console.log(`| ${o.firstFigure + i} | ${what || row.what} | ${measured} | ${row.target} |`);
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

const mean = (values) => values.reduce((sum, v) => sum + v, 0) / values.length;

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

// What the game tells the page, as the page's own calls: its facts, glyphs
// and keys, its drawings and bells, each with its moment from the first
// game's start, kept in window.quorvexShown. Runs in the page before its
// scripts, and takes the program's factory as the page defines it, to hand
// the page a wrapped one.
function recordShown() {
  const names = ['facts', 'glyph', 'key', 'draw', 'bell'];
  const shown = [];
  globalThis.quorvexShown = shown;
  let start = null;
  let wrapped = null;
  Object.defineProperty(globalThis, 'createQuorvex', {
    configurable: true,
    get: () => wrapped,
    set: (real) => {
      wrapped = (options) => {
        start = start === null ? performance.now() : start;
        const page = options.page;
        for (const name of names) {
          const call = page[name];
          page[name] = (...args) => {
            shown.push([performance.now() - start, name, args.map((a) => (ArrayBuffer.isView(a) ? Array.from(a) : a))]);
            return call.apply(page, args);
          };
        }
        return real(options);
      };
    },
  });
}

// The floor: the page with no game, its factory one that makes the same calls
// on the page at the same moments as the game whose calls were recorded,
// each by a timer set at once, in the order of the calls, so that they keep
// it, and gives a program whose files and main do nothing.
// Runs in the page before its scripts, the calls written into it.
function showWithoutGame(shown) {
  let begun = false;
  const floor = (options) => {
    if (!begun) {
      begun = true;
      for (const [at, name, args] of shown) {
        const call = () => options.page[name](...args.map((a) => (Array.isArray(a) ? Uint16Array.from(a) : a)));
        setTimeout(call, at);
      }
    }
    return Promise.resolve({FS: {mkdir() {}, writeFile() {}, chdir() {}}, callMain() {}});
  };
  Object.defineProperty(globalThis, 'createQuorvex', {configurable: true, get: () => floor, set: () => {}});
}

// Plays the script's keys for `seconds` from now, starting a new game
// whenever one has ended, as the terminal benchmarks do; the games played.
async function playScript(page, seconds, game) {
  let games = 1;
  const start = performance.now();
  for (const k of script(seconds * 1000)) {
    const wait = k.at - (performance.now() - start);
    if (wait > 0) {
      await sleep(wait);
    }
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
  return games;
}

// One page in a browser of its own: CPU of the whole browser over `seconds`,
// the keys typed on the way (none when `keys` is false). `record` keeps what
// the game showed; `floor` shows a recording with no game.
async function cpuOf(pagePath, {seconds, keys, game, still, record, floor}) {
  const browser = await launch();
  try {
    const before = record ? recordShown : floor ? `() => (${showWithoutGame})(${JSON.stringify(floor)})` : undefined;
    const tab = await openPage(browser, pagePath, {calendar: 1998, before});
    if (game) {
      await until(tab, (q) => q.screen().some((r) => r.startsWith('Lives')));
      if (still) {
        await tab.evaluate((files) => window.quorvex.play(files), {'stage_1.txt': stillStage()});
        // The ship's blinking is over.
        await sleep(2500);
      }
    }
    await sleep(500);
    const ticks = treeTicks(browser.pid);
    const start = performance.now();
    const games = keys ? await playScript(tab, seconds, game && !floor) : (await sleep(seconds * 1000), 0);
    const elapsed = (performance.now() - start) / 1000;
    const cpu = cpuBetween(ticks, treeTicks(browser.pid), elapsed);
    const shown = record ? await tab.evaluate(() => window.quorvexShown) : null;
    await failed(browser);
    return {cpu, games, shown};
  } finally {
    await browser.close();
  }
}

// ---- Figures ---------------------------------------------------------------

function sizes() {
  const bytes = fs.readFileSync(o.page);
  const gz = zlib.gzipSync(bytes, {level: 9}).length;
  figure('size', null, `${(bytes.length / 1024).toFixed(1)} KB / ${(gz / 1024).toFixed(1)} KB`);
}

const fullPicture = (q) => {
  const rows = q.screen();
  const text = rows.join('');
  const aliens = (text.match(/A/g) || []).length;
  return rows.some((r) => r.startsWith('Lives = 3; Score = 0; Stage = 1')) && text.includes('S') &&
             aliens >= 5 ? performance.now() : false;
};

async function firstPicture() {
  const browser = await launch();
  const times = [];
  try {
    for (let i = 0; i < o.starts; ++i) {
      const page = await openPage(browser, o.page, {calendar: 1998});
      times.push(await until(page, fullPicture));
      await page.close();
    }
    await failed(browser);
  } finally {
    await browser.close();
  }
  figure('start', `Navigation start → first full picture, p50 / max of ${o.starts}`,
         `${percentile(times, 50).toFixed(0)} / ${Math.max(...times).toFixed(0)} ms`);
}

const percentOf = (cpu) => `${cpu.toFixed(2)} %`;

// A page that failed makes no figure.
async function failed(browser) {
  const errors = await browser.newErrors();
  if (errors.length > 0) {
    throw new Error(`the page failed: ${errors[0]}`);
  }
}

// Each figure is the mean of `rounds` runs, the pages taking turns, so that a
// change in the machine's load falls on all alike. In Chromium the floor
// shows what the game just before it showed, and the page without its
// gamepad script plays too; in Firefox only the game and the empty page play.
async function cpu() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-bench-'));
  const s = o.seconds;
  const full = ENGINE === 'chromium';
  try {
    const empty = emptyPage(dir);
    const runs = {emptyPlaying: [], playing: [], floor: [], noGamepad: [], emptyIdle: [], idle: []};
    for (let round = 0; round < o.rounds; ++round) {
      runs.emptyPlaying.push(await cpuOf(empty, {seconds: s, keys: true}));
      const played = await cpuOf(o.page, {seconds: s, keys: true, game: true, record: full});
      runs.playing.push(played);
      if (!full) {
        continue;
      }
      runs.floor.push(await cpuOf(o.page, {seconds: s, keys: true, game: true, floor: played.shown}));
      runs.noGamepad.push(await cpuOf(o.noGamepad, {seconds: s, keys: true, game: true}));
      runs.emptyIdle.push(await cpuOf(empty, {seconds: s, keys: false}));
      runs.idle.push(await cpuOf(o.page, {seconds: s, keys: false, game: true, still: true}));
    }
    const of = (name) => mean(runs[name].map((r) => r.cpu));
    const games = runs.playing.reduce((sum, r) => sum + r.games, 0);
    const [playing, emptyPlaying] = [of('playing'), of('emptyPlaying')];
    figure('playing',
           `CPU of the whole browser playing ${s} s (${o.rounds} runs, ${games} games) / an empty page, same keys`,
           `${percentOf(playing)} / ${percentOf(emptyPlaying)} of a core: ${(playing - emptyPlaying).toFixed(2)} % above`);
    if (!full) {
      return;
    }
    const [idle, emptyIdle] = [of('idle'), of('emptyIdle')];
    figure('still', `CPU of the whole browser, nothing moving, ${s} s (${o.rounds} runs) / an empty page, no keys`,
           `${percentOf(idle)} / ${percentOf(emptyIdle)} of a core: ${(idle - emptyIdle).toFixed(2)} % apart`);
    const floor = of('floor');
    figure('floor',
           `… the same play / a floor: the page with no game, drawing the cells the game drew at the moments it drew them`,
           `${percentOf(playing)} / ${percentOf(floor)} of a core: ${(playing / floor).toFixed(2)}×`);
    const noGamepad = of('noGamepad');
    figure('gamepad', '… the same play, no gamepad connected / the same page without its gamepad script',
           `${percentOf(playing)} / ${percentOf(noGamepad)} of a core: ${(playing - noGamepad).toFixed(2)} % apart`);
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

// Escape at a random moment of a rest: from the key event to the frame that
// shows the game ended.
async function escapes() {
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
    await failed(browser);
  } finally {
    await browser.close();
  }
  figure('escape', `Escape key event → the frame showing the game ended, p50 / p99 / max of ${o.escapes}`,
         `${percentile(times, 50).toFixed(1)} / ${percentile(times, 99).toFixed(1)} / ` +
             `${Math.max(...times).toFixed(1)} ms`);
}

// ---- Pacing --------------------------------------------------------------------

const KINDS = [{interval: 100}, {interval: 50}, {interval: 200}];

// The watched page played for `seconds`: each move's lateness, by kind.
async function movesOf(seconds) {
  const browser = await launch();
  try {
    const page = await openPage(browser, o.watched, {calendar: 1998});
    await until(page, (q) => q.screen().some((r) => r.startsWith('Lives')));
    await page.evaluate(() => { window.quorvexMoves = []; });
    const games = await playScript(page, seconds, true);
    const moves = await page.evaluate(() => window.quorvexMoves);
    await failed(browser);
    return {games, late: KINDS.map((_, k) => moves.filter((m) => m[0] === k).map((m) => m[1]))};
  } finally {
    await browser.close();
  }
}

// Each move restarts the interval from its own reading, so the rate is one
// move per interval plus the mean lateness.
function moveRates(late) {
  const rates = KINDS.map((k, i) => 1000 / (k.interval + mean(late[i])));
  const off = rates.map((r, i) => ((r * KINDS[i].interval) / 1000 - 1) * 100);
  const signed = (x) => `${x >= 0 ? '+' : '−'}${Math.abs(x).toFixed(2)} %`;
  return `${rates.map((r) => r.toFixed(3)).join(', ')} (${off.map(signed).join(', ')})`;
}

// The cores this process may run on, as taskset lists them.
function affinity(pid) {
  return execFileSync('taskset', ['-c', '-p', String(pid)], {encoding: 'utf8'}).trim().split(': ')[1];
}

function cores(list) {
  return list.split(',').flatMap((part) => {
    const [from, to] = part.split('-').map(Number);
    return Array.from({length: (to ?? from) - from + 1}, (_, i) => from + i);
  });
}

// Runs fn with this process, and the browser it starts, on the first two
// cores it may use, beside two busy processes there.
async function onTwoLoadedCores(fn) {
  const all = affinity(process.pid);
  const two = cores(all).slice(0, 2).join(',');
  execFileSync('taskset', ['-a', '-c', '-p', two, String(process.pid)], {stdio: 'ignore'});
  const busy = [0, 1].map(() => spawn(process.execPath, ['-e', 'for (;;) {}'], {stdio: 'ignore'}));
  try {
    return await fn();
  } finally {
    for (const p of busy) {
      p.kill('SIGKILL');
    }
    execFileSync('taskset', ['-a', '-c', '-p', all, String(process.pid)], {stdio: 'ignore'});
  }
}

async function pacing() {
  const quiet = await movesOf(o.seconds);
  quiet.late.forEach((late, k) => {
    figure(`pacing${k}`, null,
           `${percentile(late, 50)} / ${percentile(late, 99)} / ${Math.max(...late)} ms (${late.length} moves` +
               `${k === 0 ? `, ${quiet.games} ${quiet.games === 1 ? 'game' : 'games'}` : ''})`);
  });
  figure('pacing3', null, moveRates(quiet.late));
  const loaded = await onTwoLoadedCores(() => movesOf(o.seconds));
  figure('pacing4', null,
         loaded.late.map((late) => `${percentile(late, 99)} / ${Math.max(...late)}`).join(', ') + ' ms');
  figure('pacing5', null, moveRates(loaded.late));
}

async function main() {
  console.log(`QUORVEX page in ${ENGINES[ENGINE].title}, ${os.cpus().length} cores, load ${os.loadavg()[0].toFixed(1)}`);
  const parts = {size: sizes, start: firstPicture, escape: escapes, cpu, pacing};
  for (const part of PARTS) {
    if (o.only.includes(part) && ENGINES[ENGINE].parts.includes(part)) {
      await parts[part]();
    }
  }
  console.log(`\nQUORVEX page figures ended, load ${os.loadavg()[0].toFixed(1)}`);
}

try {
  o = options(process.argv.slice(2));
} catch (e) {
  console.error(`web_bench.js: ${e.message}\n${USAGE}`);
  process.exit(2);
}
main().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
