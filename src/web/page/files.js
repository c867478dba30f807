// ---- Stage files -------------------------------------------------------
// The files a game is played on: the bundled stages, or those the player
// picks or drops, a folder giving the files directly in it. Of these the
// page reads only the files the game reads, and of each no more than the
// game's reader takes, as the program tells them. The game finds them in its
// current folder. No file name is ever put into the page as markup.

// An error as the page tells it: what it says, after its kind unless that is
// a plain Error, which the page's own are.
function told(error) {
  if (!(error instanceof Error)) {
    return String(error);
  }
  return error.name === 'Error' ? error.message : `${error.name}: ${error.message}`;
}

const stageFiles = (() => {
  // The names the game reads, in its order, and the most bytes it reads of
  // a file, once the first program has told them.
  let know;
  const known = new Promise((resolve) => {
    know = resolve;
  });

  // A file name the game can open in its folder, or null.
  function plainName(name) {
    const base = name.split('/').pop();
    return base === '' || base === '.' || base === '..' || base.includes('\0') ? null : base;
  }

  // Each file found is {name, open}, open() giving its File: a folder's
  // files are only opened when the game reads them.
  const found = (file) => ({name: file.name, open: async () => file});

  // The files directly in a picked folder; what lies deeper is not the game's.
  function topLevel(list) {
    return Array.from(list).filter((f) => (f.webkitRelativePath || f.name).split('/').length <= 2).map(found);
  }

  // A folder's entries, asked for until none are left: a browser gives them
  // a hundred or so at a time.
  function allEntries(folder) {
    const reader = folder.createReader();
    const entries = [];
    return new Promise((resolve, reject) => {
      const more = () => reader.readEntries((some) => {
        if (some.length === 0) {
          resolve(entries);
        } else {
          entries.push(...some);
          more();
        }
      }, reject);
      more();
    });
  }

  const entryFile = (entry) => ({name: entry.name, open: () => new Promise((resolve, reject) => entry.file(resolve, reject))});

  // A dropped folder gives the files directly in it; a dropped file gives itself.
  async function entryFiles(entry) {
    if (entry.isFile) {
      return [entryFile(entry)];
    }
    try {
      return (await allEntries(entry)).filter((e) => e.isFile).map(entryFile);
    } catch (error) {
      throw new Error(`The folder ${entry.name} could not be read (${told(error)})`);
    }
  }

  async function handleFiles(handle) {
    if (handle.kind === 'file') {
      return [{name: handle.name, open: () => handle.getFile()}];
    }
    const files = [];
    try {
      for await (const [name, inner] of handle.entries()) {
        if (inner.kind === 'file') {
          files.push({name, open: () => inner.getFile()});
        }
      }
    } catch (error) {
      throw new Error(`The folder ${handle.name} could not be read (${told(error)})`);
    }
    return files;
  }

  // What a drop holds, taken while the drop lasts: the browser hands it out
  // in the drop's own event only. Chromium's entries read no folder on a page
  // opened from disk, where its file handles do; other browsers have entries alone.
  function dropped(transfer) {
    const items = Array.from(transfer.items).filter((item) => item.kind === 'file');
    if (items.length > 0 && typeof items[0].getAsFileSystemHandle === 'function') {
      const handles = items.map((item) => item.getAsFileSystemHandle());
      return Promise.all(handles).then((all) => Promise.all(all.filter((h) => h).map(handleFiles)));
    }
    const entries = items.map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry()).filter((e) => e);
    if (entries.length > 0) {
      return Promise.all(entries.map(entryFiles));
    }
    return Promise.resolve([Array.from(transfer.files).map(found)]);
  }

  // Of the files found, the bytes the game's reader takes from each it reads,
  // as a Map from name to bytes.
  async function contents(files) {
    const {names, most} = await known;
    const read = new Map();
    for (const file of files) {
      if (names.has(file.name)) {
        try {
          const whole = await file.open();
          read.set(file.name, new Uint8Array(await whole.slice(0, most).arrayBuffer()));
        } catch (error) {
          throw new Error(`${file.name} could not be read (${told(error)})`);
        }
      }
    }
    return read;
  }

  // What play() takes, said when it is given anything else.
  const PLAY_TAKES = 'play() takes an object from file name to text or bytes (a Uint8Array), or nothing for the bundled stages';

  function kindOf(value) {
    if (value === null || value === undefined) {
      return String(value);
    }
    if (Array.isArray(value)) {
      return 'an array';
    }
    return (typeof value === 'object' ? 'an ' : 'a ') + typeof value;
  }

  function bytesOf(name, content) {
    if (typeof content === 'string') {
      return new TextEncoder().encode(content);
    }
    if (content instanceof Uint8Array) {
      return content.slice();
    }
    if (content instanceof ArrayBuffer) {
      return new Uint8Array(content.slice(0));
    }
    throw new TypeError(`${PLAY_TAKES}: "${name}" is ${kindOf(content)}`);
  }

  return {
    // What the program tells: the names the game reads, in its order, and the most bytes it reads of a file.
    know(names, most) {
      know({names: new Set(names), first: names.slice(0, 2), most});
    },

    bundled() {
      const files = new Map();
      for (const [name, hex] of Object.entries(BUNDLED_STAGES)) {
        files.set(name, Uint8Array.from(hex.match(/../g) || [], (h) => parseInt(h, 16)));
      }
      return files;
    },

    // The files play() is given, as a Map from name to bytes, copied; a
    // TypeError for anything but an object from name to text or bytes,
    // before anything else is done with it.
    given(files) {
      const plain = (o) => [Object.prototype, null].includes(Object.getPrototypeOf(o));
      try {
        if (files === null || typeof files !== 'object' || Array.isArray(files) || !plain(files)) {
          const kind = kindOf(files);
          throw new TypeError(`${PLAY_TAKES}, not ${kind === 'an object' ? 'an object of another kind' : kind}`);
        }
        const copy = new Map();
        for (const [name, content] of Object.entries(files)) {
          copy.set(name, bytesOf(name, content));
        }
        return copy;
      } catch (error) {
        throw error instanceof TypeError && error.message.startsWith(PLAY_TAKES) ? error :
          new TypeError(`${PLAY_TAKES}: the object given could not be read (${told(error)})`);
      }
    },

    // The files, a Map from name to bytes, as the program's current folder.
    install(fs, files) {
      fs.mkdir('/stages');
      for (const [name, bytes] of files) {
        const plain = plainName(name);
        if (plain !== null) {
          fs.writeFile('/stages/' + plain, bytes);
        }
      }
      fs.chdir('/stages');
    },

    // Calls play(files) with the files the game reads of each set the player
    // picks or drops; say(text) tells what came of a set that gives no game.
    listen(play, say) {
      const playFound = (finding) => {
        void finding.then((lists) => contents(lists.flat())).then(async (files) => {
          if (files.size > 0) {
            play(files);
            return;
          }
          const {first} = await known;
          say(`None of these files is one the game reads: ${first.join(', ')}, ... (of a folder, those directly in it)`);
        }).catch((error) => say(told(error)));
      };
      for (const id of ['pickFiles', 'pickFolder']) {
        const input = document.getElementById(id);
        input.addEventListener('change', () => {
          playFound(Promise.resolve([topLevel(input.files)]));
          input.value = '';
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
        playFound(dropped(event.dataTransfer));
      });
    },
  };
})();
