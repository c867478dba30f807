// ---- The rest ----------------------------------------------------------
// The game rests until a moment of the page's clock, performance.now(),
// which the game's own clock reads too, and its next move is on time only
// if the rest ends within the millisecond the clock then shows. A timer
// counts whole milliseconds and comes a little late, so each rest aims its
// one timer as much before the moment as timers have lately come late, and
// only if it still comes early does it yield to the browser a message at a
// time until the moment has come. Where the clock shows whole milliseconds
// alone (as in Firefox), where within one it stands is not known, and the
// timer is aimed a millisecond earlier still.
//
// Browsers make a timer set from within a timer's own task, nested more
// than four deep, wait at least 4 ms; a rest that ends at its timer leaves
// the game in that timer's task, so a short timer that would nest that deep
// is set from a message, a task of its own, instead.
const restUntil = (() => {
  const channel = new MessageChannel();
  const posted = [];
  channel.port1.onmessage = () => posted.shift()();
  const post = (fn) => {
    posted.push(fn);
    channel.port2.postMessage(null);
  };

  // How deep in timers the task the game runs in is nested.
  let nesting = 0;
  // How late timers have lately come, in milliseconds, a long stall counted as 2.
  let late = 0;
  let finerClock = false;
  const lead = () => late + (finerClock ? 0.2 : 1);

  // Calls `done` once the clock reads `at` or later; returns what stops that first.
  return (at, done) => {
    let stopped = false;
    let timer = 0;
    const step = (level) => {
      if (stopped) {
        return;
      }
      const now = performance.now();
      finerClock = finerClock || now % 1 !== 0;
      const left = at - now;
      const ms = Math.ceil(left - lead());
      if (left <= 0) {
        stopped = true;
        nesting = level;
        done();
      } else if (ms <= 0 || (level >= 4 && ms < 4)) {
        post(() => step(0));
      } else {
        timer = setTimeout(() => {
          late += (Math.max(0, Math.min(performance.now() - (now + ms), 2)) - late) / 8;
          step(level + 1);
        }, ms);
      }
    };
    step(nesting);
    // Stopped by a key or the page's visibility: the game goes on in that event's task.
    return () => {
      if (!stopped) {
        stopped = true;
        nesting = 0;
        clearTimeout(timer);
      }
    };
  };
})();
