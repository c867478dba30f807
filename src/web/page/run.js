// ---- The run -----------------------------------------------------------
// One game at a time, and window.quorvex for automation. Every game is a new
// start of the program: a fresh instance, its own files, its own clock. The
// page knows nothing of the game but what the device tells it, and says how
// a game ended in the game's own words. Text is set as text, never as markup.
const notes = document.getElementById('notes');
const ending = document.getElementById('ending');
const again = document.getElementById('again');

const api = {
  exitStatus: null,
  ending: null,
  bells: 0,
  screen() {
    return view.text();
  },
  // Anything but what play() takes is refused before the running game is touched.
  play(files) {
    if (files === undefined) {
      return start(stageFiles.bundled(), false);
    }
    try {
      return start(stageFiles.given(files), true);
    } catch (error) {
      return Promise.reject(error);
    }
  },
};
window.quorvex = api;

let game = null;
let lastFiles = null;
let lastPicked = false;
// The most keys that wait for the game, as the console's queue holds them.
let keysHeld = 0;

// The page's side of one run of the program; the device calls it. A run
// dropped for another game draws nothing and rests for ever.
function pageFor(run) {
  const current = () => game === run;
  return {
    facts(cols, rows, keys) {
      if (!current()) {
        return;
      }
      view.shape(cols, rows);
      keysHeld = keys;
      keyboard.forget();
      help.keys();
    },
    glyph(b, text) {
      view.glyph(b, text);
    },
    stages(names, most) {
      stageFiles.know(names, most);
    },
    key(name, code, command) {
      if (!current()) {
        return;
      }
      keyboard.bind(name, code, command);
      help.keys();
    },
    hidden() {
      return document.hidden;
    },
    keysWaiting() {
      return run.keys.length > 0;
    },
    takeKeys(room) {
      return Uint8Array.from(run.keys.splice(0, room));
    },
    draw(changes) {
      if (current()) {
        view.draw(changes);
      }
    },
    bell() {
      if (!current()) {
        return;
      }
      api.bells += 1;
      void sound.beep();
      view.flash();
    },
    notes(text) {
      if (!current()) {
        return;
      }
      notes.textContent = run.picked ? text : '';
      notes.classList.toggle('shown', run.picked && text !== '');
    },
    rest(at, keys) {
      return new Promise((resolve) => {
        if (!current()) {
          return;
        }
        run.waiter = {resolve, keys};
        if (at >= 0) {
          run.stopRest = restUntil(at, () => run.wake());
        }
      });
    },
    // How the game ended, as the game says it.
    exit(status, name, said) {
      if (!current()) {
        return;
      }
      run.alive = false;
      document.body.classList.remove('playing');
      api.exitStatus = status;
      api.ending = name;
      ending.textContent = said + ' (exit status ' + status + ').';
      again.hidden = false;
    },
  };
}

function newRun(picked) {
  const run = {
    alive: true,
    picked,
    keys: [],
    waiter: null,
    stopRest: () => {},
    wake() {
      run.stopRest();
      const waiter = run.waiter;
      run.waiter = null;
      if (waiter !== null && run.alive) {
        waiter.resolve();
      }
    },
    // Dropped for another game: its rest is never ended, so it never runs again.
    drop() {
      run.alive = false;
      run.stopRest();
      run.waiter = null;
    },
  };
  return run;
}

// A new game on files, a Map from name to bytes. Settled once the program
// has started; a program that cannot start says why on the page, and rejects.
function start(files, picked) {
  if (game !== null) {
    game.drop();
  }
  const run = newRun(picked);
  game = run;
  lastFiles = files;
  lastPicked = picked;
  api.exitStatus = null;
  api.ending = null;
  api.bells = 0;
  ending.textContent = '';
  again.hidden = true;
  document.body.classList.add('playing');
  notes.textContent = '';
  notes.classList.remove('shown');
  view.clear();
  document.getElementById('stage').focus();
  // What made the program give up, as the browser said it.
  let abortedBy = null;
  return createQuorvex({
    page: pageFor(run),
    noInitialRun: true,
    print: () => {},
    printErr: (text) => console.error(text),
    onAbort: (what) => {
      abortedBy = what;
    },
  }).then((module) => {
    stageFiles.install(module.FS, files);
    module.callMain([]);
  }).catch((error) => {
    if (game === run) {
      run.alive = false;
      document.body.classList.remove('playing');
      ending.textContent = 'The game could not start: ' + told(abortedBy === null ? error : abortedBy);
    }
    throw error;
  });
}

// A game the page's own buttons and pickers start: one that cannot start has
// said why on the page.
function playOnPage(files, picked) {
  start(files, picked).catch(() => undefined);
}

// What the page says of a set of files that gives no game.
function say(text) {
  ending.textContent = text;
}

// A key the game reads waits for it, while the game runs and has room for it.
keyboard.listen((code) => {
  if (game === null || !game.alive) {
    return false;
  }
  sound.allow();
  if (game.keys.length < keysHeld) {
    game.keys.push(code);
  }
  if (game.waiter !== null && game.waiter.keys) {
    game.wake();
  }
  return true;
});

document.addEventListener('visibilitychange', () => {
  if (game !== null && game.waiter !== null) {
    game.wake();
  }
});

stageFiles.listen((files) => playOnPage(files, true), say);
document.getElementById('bundled').addEventListener('click', () => playOnPage(stageFiles.bundled(), false));
again.addEventListener('click', () => playOnPage(lastFiles, lastPicked));

playOnPage(stageFiles.bundled(), false);
