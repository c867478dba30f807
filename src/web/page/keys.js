// ---- Keys --------------------------------------------------------------
// The keys the game reads, as the device names them: the browser's name of
// each key and the code the game gets from it. Every other key, any key
// with Ctrl, Alt or Meta, and the keys of the page's own buttons and
// pickers stay the browser's.
const keyboard = (() => {
  const codes = new Map();

  function codeOf(event) {
    if (event.ctrlKey || event.altKey || event.metaKey || event.isComposing) {
      return null;
    }
    const code = codes.get(event.key);
    return code === undefined ? null : code;
  }

  return {
    bind(name, code) {
      codes.set(name, code);
    },

    // Calls take(code) for each key that gives the game a code; a key it
    // took (take returns true) is the game's, and the browser does nothing with it.
    listen(take) {
      document.addEventListener('keydown', (event) => {
        const target = event.target;
        if (target instanceof HTMLButtonElement || target instanceof HTMLInputElement ||
            target instanceof HTMLLabelElement) {
          return;
        }
        const code = codeOf(event);
        if (code !== null && take(code)) {
          event.preventDefault();
        }
      });
    },
  };
})();
