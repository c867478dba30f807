// The page around the game: the canvas the view is drawn on, the keyboard,
// the bell, the stage files, and window.quorvex for automation. Every game is
// a new start of the program: a fresh instance, its own files, its own clock.
// Nothing from a stage file or a file name is ever put into the page as
// markup: cells are drawn as glyphs, and text is set as text.
(() => {
  'use strict';

  const COLS = 80;
  const ROWS = 25;
  // The most keys waiting for the game, as the console's queue holds.
  const KEYS_HELD = 64;
  const ESCAPE = 27;

  const view = document.getElementById('view');
  const stage = document.getElementById('stage');
  const notes = document.getElementById('notes');
  const ending = document.getElementById('ending');
  const again = document.getElementById('again');

  // What each cell shows now, as text; and each byte's glyph, from the game.
  const cells = new Array(COLS * ROWS).fill(' ');
  const glyphs = new Array(256).fill(' ');
  let cellW = 8;
  let cellH = 16;

  const api = {
    exitStatus: null,
    bells: 0,
    screen() {
      const rows = [];
      for (let r = 0; r < ROWS; ++r) {
        rows.push(cells.slice(r * COLS, (r + 1) * COLS).join(''));
      }
      return rows;
    },
    play(files) {
      return start(files === undefined ? bundledStages() : files, files !== undefined);
    },
  };
  window.quorvex = api;

  // ---- Drawing -----------------------------------------------------------

  // A canvas a row: the browser then copies only the rows that changed to
  // the screen, not the whole view, at each picture; and each is drawn
  // straight to the screen, not through the page's compositing, which costs
  // the browser far more for each picture.
  const rows = [];
  for (let r = 0; r < ROWS; ++r) {
    const row = document.createElement('canvas');
    view.append(row);
    rows.push(row.getContext('2d', {alpha: false, desynchronized: true}));
  }

  // Whole device pixels a cell, twice as tall as wide, the largest that fit.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(stage.clientWidth, 1) * ratio;
    const height = Math.max(stage.clientHeight, 1) * ratio;
    const w = Math.max(1, Math.floor(Math.min(width / COLS, height / (2 * ROWS))));
    cellW = w;
    cellH = 2 * w;
    for (const ctx of rows) {
      const row = ctx.canvas;
      row.width = COLS * cellW;
      row.height = cellH;
      row.style.width = row.width / ratio + 'px';
      row.style.height = row.height / ratio + 'px';
      ctx.font = Math.floor(cellH * 0.8) + 'px "DejaVu Sans Mono", ui-monospace, monospace';
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
    }
    for (let i = 0; i < cells.length; ++i) {
      paint(i);
    }
  }

  function paint(i) {
    const ctx = rows[Math.floor(i / COLS)];
    const x = (i % COLS) * cellW;
    ctx.fillStyle = '#000';
    ctx.fillRect(x, 0, cellW, cellH);
    const text = cells[i];
    if (text !== ' ' && text !== '\u00a0') {
      ctx.fillStyle = '#ccc';
      ctx.fillText(text, x + cellW / 2, cellH / 2, cellW);
    }
  }

  function clearView() {
    cells.fill(' ');
    layout();
  }

  new ResizeObserver(layout).observe(stage);

  // ---- Sound and flash ---------------------------------------------------

  let audio = null;
  let beeping = 0;

  // Browsers let a page sound only after the player has done something; the
  // sound is made ready once the first key's picture is out, when the page
  // is idle. It runs only while a beep does: running, it costs CPU all the time.
  function startAudio() {
    if (audio === null && window.AudioContext) {
      audio = false;
      requestIdleCallback(() => {
        audio = new AudioContext();
        void audio.suspend();
      }, {timeout: 1000});
    }
  }

  async function beep() {
    if (!audio) {
      return;
    }
    ++beeping;
    await audio.resume();
    const now = audio.currentTime;
    const tone = audio.createOscillator();
    const gain = audio.createGain();
    tone.type = 'square';
    tone.frequency.value = 880;
    gain.gain.setValueAtTime(0.08, now);
    gain.gain.exponentialRampToValueAtTime(0.001, now + 0.12);
    tone.connect(gain).connect(audio.destination);
    tone.onended = () => {
      if (--beeping === 0) {
        void audio.suspend();
      }
    };
    tone.start(now);
    tone.stop(now + 0.12);
  }

  function flash() {
    stage.classList.remove('flash');
    // Reading the layout restarts the animation.
    void stage.offsetWidth;
    stage.classList.add('flash');
  }

  // ---- One game ----------------------------------------------------------

  let game = null;
  let lastFiles = null;
  let lastPicked = false;

  // The page's side of one run of the program; the device calls it. A run
  // dropped for another game draws nothing and rests for ever.
  function pageFor(run) {
    const current = () => game === run;
    return {
      open() {
        run.opened = true;
      },
      glyph(b, text) {
        glyphs[b] = text;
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
        if (!current()) {
          return;
        }
        for (let k = 0; k < changes.length; k += 2) {
          cells[changes[k]] = glyphs[changes[k + 1]];
          paint(changes[k]);
        }
      },
      bell() {
        if (!current()) {
          return;
        }
        api.bells += 1;
        void beep();
        flash();
      },
      notes(text) {
        if (!current()) {
          return;
        }
        notes.textContent = run.picked ? text : '';
        notes.classList.toggle('shown', run.picked && text !== '');
      },
      rest(ms, keys) {
        return new Promise((resolve) => {
          if (!current()) {
            return;
          }
          run.waiter = {resolve, keys};
          if (ms >= 0) {
            run.timer = setTimeout(() => run.wake(), ms);
          }
        });
      },
      exit(status) {
        if (!current()) {
          return;
        }
        run.alive = false;
        api.exitStatus = status;
        tellEnding(run, status);
      },
    };
  }

  function newRun(picked) {
    const run = {
      alive: true,
      opened: false,
      picked,
      keys: [],
      waiter: null,
      timer: 0,
      wake() {
        clearTimeout(run.timer);
        const waiter = run.waiter;
        run.waiter = null;
        if (waiter !== null && run.alive) {
          waiter.resolve();
        }
      },
      // Dropped for another game: its rest is never ended, so it never runs again.
      drop() {
        run.alive = false;
        clearTimeout(run.timer);
        run.waiter = null;
      },
    };
    return run;
  }

  function tellEnding(run, status) {
    const first = cells.slice(0, COLS).join('').trimEnd();
    let how;
    if (status !== 0) {
      how = 'A stage file could not be played';
    } else if (!run.opened) {
      how = 'There is no stage_1.txt to play';
    } else if (first === 'Game Over') {
      how = 'Game over';
    } else if (first === 'Congradulations!') {
      how = 'You won';
    } else {
      how = 'You quit';
    }
    ending.textContent = how + ' (exit status ' + status + ').';
    again.hidden = false;
  }

  // A file name the game can open in its folder, or null.
  function plainName(name) {
    const base = String(name).split('/').pop();
    return base === '' || base === '.' || base === '..' || base.includes('\0') ? null : base;
  }

  function bytesOf(content) {
    if (content instanceof Uint8Array) {
      return content;
    }
    if (content instanceof ArrayBuffer) {
      return new Uint8Array(content);
    }
    return new TextEncoder().encode(String(content));
  }

  function start(files, picked) {
    if (game !== null) {
      game.drop();
    }
    const run = newRun(picked);
    game = run;
    lastFiles = files;
    lastPicked = picked;
    api.exitStatus = null;
    api.bells = 0;
    ending.textContent = '';
    again.hidden = true;
    notes.textContent = '';
    notes.classList.remove('shown');
    clearView();
    stage.focus();
    return createQuorvex({
      page: pageFor(run),
      preRun: [(module) => {
        const fs = module.FS;
        fs.mkdir('/stages');
        for (const [name, content] of Object.entries(files)) {
          const plain = plainName(name);
          if (plain !== null) {
            fs.writeFile('/stages/' + plain, bytesOf(content));
          }
        }
        fs.chdir('/stages');
      }],
      print: () => {},
      printErr: (text) => console.error(text),
    }).then(() => undefined);
  }

  function bundledStages() {
    const files = {};
    for (const [name, hex] of Object.entries(BUNDLED_STAGES)) {
      files[name] = Uint8Array.from(hex.match(/../g) || [], (h) => parseInt(h, 16));
    }
    return files;
  }

  // ---- Keys --------------------------------------------------------------

  // The letters, digits and space as their characters and Escape as 27;
  // every other key, and any key with Ctrl, Alt or Meta, is the browser's.
  function keyCode(event) {
    if (event.ctrlKey || event.altKey || event.metaKey || event.isComposing) {
      return null;
    }
    if (event.key === 'Escape') {
      return ESCAPE;
    }
    return /^[A-Za-z0-9 ]$/.test(event.key) ? event.key.charCodeAt(0) : null;
  }

  document.addEventListener('keydown', (event) => {
    const target = event.target;
    // Buttons and pickers keep their own keys.
    if (target instanceof HTMLButtonElement || target instanceof HTMLInputElement ||
        target instanceof HTMLLabelElement) {
      return;
    }
    const code = keyCode(event);
    if (code === null || game === null || !game.alive) {
      return;
    }
    event.preventDefault();
    startAudio();
    if (game.keys.length < KEYS_HELD) {
      game.keys.push(code);
    }
    if (game.waiter !== null && game.waiter.keys) {
      game.wake();
    }
  });

  document.addEventListener('visibilitychange', () => {
    if (game !== null && game.waiter !== null) {
      game.wake();
    }
  });

  // ---- Stage files -------------------------------------------------------

  async function playPicked(list) {
    const files = {};
    for (const file of list) {
      files[file.name] = new Uint8Array(await file.arrayBuffer());
    }
    if (Object.keys(files).length > 0) {
      await start(files, true);
    }
  }

  // The files directly in a picked folder; what lies deeper is not the game's.
  function topLevel(list) {
    return Array.from(list).filter((f) => (f.webkitRelativePath || f.name).split('/').length <= 2);
  }

  for (const id of ['pickFiles', 'pickFolder']) {
    const input = document.getElementById(id);
    input.addEventListener('change', () => {
      void playPicked(topLevel(input.files));
      input.value = '';
    });
  }

  document.getElementById('bundled').addEventListener('click', () => void api.play());
  again.addEventListener('click', () => void start(lastFiles, lastPicked));

  // A dropped folder gives its files; dropped files give themselves.
  function entryFiles(entry) {
    if (entry.isFile) {
      return new Promise((resolve) => entry.file((f) => resolve([f]), () => resolve([])));
    }
    return new Promise((resolve) => {
      entry.createReader().readEntries(
          (entries) => Promise.all(entries.filter((e) => e.isFile).map(entryFiles))
                           .then((lists) => resolve(lists.flat())),
          () => resolve([]));
    });
  }

  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const entries = Array.from(event.dataTransfer.items)
                        .map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry())
                        .filter((e) => e);
    const found = entries.length > 0 ? Promise.all(entries.map(entryFiles)).then((l) => l.flat())
                                     : Promise.resolve(Array.from(event.dataTransfer.files));
    void found.then(playPicked);
  });

  void api.play();
})();
