// The page's rest between passes, on a browser's event loop played out on a
// clock of its own: timers that count whole milliseconds and come late (or,
// as Firefox's do, a little early), nested timers made to wait 4 ms, a clock
// that shows tenths of a millisecond or whole ones, and every task taking a
// little time. A rest ends once the clock reads its moment and within the
// millisecond the clock then shows, and it waits by its timer, not by
// yielding message after message.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const {describe, test} = require('node:test');

const REST = fs.readFileSync(path.join(__dirname, '..', '..', 'src', 'web', 'page', 'rest.js'), 'utf8');

// Each task takes this long; and a small generator, so that every run is the same.
const TASK_MS = 0.01;
function generator(seed) {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
}

// One page's event loop. `grain` is the clock's step; a timer set for n ms
// fires n ms (n truncated, as browsers take it, and 4 if it is set more than
// four timers deep and shorter) plus `late(random)` after it was set.
function eventLoop({grain, late}) {
  let t = 1000.37;
  let level = 0;
  const random = generator(7);
  const messages = [];
  let timers = [];
  let nextId = 1;
  const counts = {timers: 0, messages: 0};
  const page = {
    performance: {now: () => Math.floor(t / grain + 1e-9) * grain},
    setTimeout(fn, ms) {
      let wait = Math.max(0, Math.trunc(ms));
      if (level >= 4 && wait < 4) {
        wait = 4;
      }
      const id = nextId++;
      timers.push({id, due: t + wait + late(random), fn, level: level + 1});
      ++counts.timers;
      return id;
    },
    clearTimeout(id) {
      timers = timers.filter((x) => x.id !== id);
    },
    MessageChannel: class {
      constructor() {
        this.port1 = {onmessage: null};
        this.port2 = {postMessage: () => {
          ++counts.messages;
          messages.push(() => this.port1.onmessage({}));
        }};
      }
    },
    Math,
  };
  vm.createContext(page);
  const restUntil = vm.runInContext(`${REST}\nrestUntil;`, page);
  // Runs the next task: a waiting message first, else the first timer due.
  const run = () => {
    let task;
    if (messages.length > 0) {
      task = {fn: messages.shift(), level: 0};
    } else {
      timers.sort((a, b) => a.due - b.due);
      task = timers.shift();
      t = Math.max(t, task.due);
    }
    level = task.level;
    task.fn();
    t += TASK_MS;
  };
  return {restUntil, run, counts, now: () => page.performance.now(), wait: (ms) => { t += ms; },
          pending: () => messages.length + timers.length};
}

// Rests one after the other, each begun in the task the last ended in, as
// the game rests again after its pass; each for the given milliseconds of
// the clock, counted from the reading it starts at. Where each ended.
function restInTurn(loop, lengths) {
  const ends = [];
  const rest = (i) => {
    if (i === lengths.length) {
      return;
    }
    const at = Math.floor(loop.now()) + lengths[i];
    loop.restUntil(at, () => {
      ends.push({at, read: loop.now()});
      // The pass.
      loop.wait(0.05);
      rest(i + 1);
    });
  };
  rest(0);
  while (ends.length < lengths.length) {
    loop.run();
  }
  return ends;
}

// Rest lengths as a game has them: short ones between actors due close
// together, longer ones between moves.
function lengthsOf(random, n) {
  return Array.from({length: n}, () => [1, 2, 3, 5, 12, 25, 50][Math.floor(random() * 7)]);
}

describe('a rest', () => {
  const cases = [
    {name: 'on a clock of tenths, timers 0.05 to 0.35 ms late', grain: 0.1, late: (r) => 0.05 + 0.3 * r()},
    {name: 'on a clock of tenths, timers 0.2 ms late', grain: 0.1, late: () => 0.2},
    {name: 'on a clock of whole milliseconds, timers 0.5 ms early to 0.9 ms late', grain: 1,
     late: (r) => -0.5 + 1.4 * r()},
    {name: 'on a clock of whole milliseconds, timers on time', grain: 1, late: () => 0},
  ];
  for (const c of cases) {
    test(`${c.name}: ends within the millisecond of its moment, by its timer`, () => {
      const loop = eventLoop(c);
      const lengths = lengthsOf(generator(3), 400);
      const ends = restInTurn(loop, lengths);
      for (const e of ends) {
        assert.ok(e.read >= e.at, `ended at ${e.read}, before ${e.at}`);
        assert.ok(e.read < e.at + 1, `ended at ${e.read}, a millisecond or more after ${e.at}`);
      }
      // One timer a rest, and messages only for its last stretch: at most a
      // millisecond's worth on a clock of whole ones, a few on a finer one.
      assert.ok(loop.counts.timers <= lengths.length * 1.1, `${loop.counts.timers} timers`);
      const most = c.grain === 1 ? 1 / TASK_MS + 2 : 4;
      assert.ok(loop.counts.messages <= lengths.length * most, `${loop.counts.messages} messages`);
    });
  }

  test('stopped, ends never, and leaves no timer behind', () => {
    const loop = eventLoop({grain: 0.1, late: () => 0.1});
    let ended = false;
    const stop = loop.restUntil(Math.floor(loop.now()) + 20, () => { ended = true; });
    loop.wait(5);
    stop();
    while (loop.pending() > 0) {
      loop.run();
    }
    assert.equal(ended, false);
    assert.ok(loop.now() < 1010, 'no timer was left to wake the page at the moment');
  });
});
