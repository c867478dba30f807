// ---- Stage files -------------------------------------------------------
// The files a game is played on: the bundled stages, or those the player
// picks or drops, a folder giving the files directly in it. The game finds
// them in its current folder. No file name is ever put into the page as
// markup.
const stageFiles = (() => {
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

  async function contents(list) {
    const files = {};
    for (const file of list) {
      files[file.name] = new Uint8Array(await file.arrayBuffer());
    }
    return files;
  }

  // The files directly in a picked folder; what lies deeper is not the game's.
  function topLevel(list) {
    return Array.from(list).filter((f) => (f.webkitRelativePath || f.name).split('/').length <= 2);
  }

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

  return {
    bundled() {
      const files = {};
      for (const [name, hex] of Object.entries(BUNDLED_STAGES)) {
        files[name] = Uint8Array.from(hex.match(/../g) || [], (h) => parseInt(h, 16));
      }
      return files;
    },

    // The files, an object from name to text or bytes, as the program's current folder.
    install(fs, files) {
      fs.mkdir('/stages');
      for (const [name, content] of Object.entries(files)) {
        const plain = plainName(name);
        if (plain !== null) {
          fs.writeFile('/stages/' + plain, bytesOf(content));
        }
      }
      fs.chdir('/stages');
    },

    // Calls play(files) with each set of files the player picks or drops.
    listen(play) {
      const playList = async (list) => {
        const files = await contents(list);
        if (Object.keys(files).length > 0) {
          await play(files);
        }
      };
      for (const id of ['pickFiles', 'pickFolder']) {
        const input = document.getElementById(id);
        input.addEventListener('change', () => {
          void playList(topLevel(input.files));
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
        const entries = Array.from(event.dataTransfer.items)
                            .map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry())
                            .filter((e) => e);
        const found = entries.length > 0 ? Promise.all(entries.map(entryFiles)).then((l) => l.flat())
                                         : Promise.resolve(Array.from(event.dataTransfer.files));
        void found.then(playList);
      });
    },
  };
})();
