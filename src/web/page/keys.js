// ---- Keys --------------------------------------------------------------
// The keys the game reads, as the device names them: the browser's name of
// each key, the code the game gets from it and the command that gives.
// They are the game's wherever the focus stands, Escape too, but for Space
// and Enter on a focused button or picker, which press it, as on any page.
// Every other key, and any key with Ctrl, Alt or Meta, stays the browser's.
// The page's other controls give the game a command as its key would,
// through the same queue.
const keyboard = (() => {
  const codes = new Map();
  // Each command's keys, by name, in the order the device told them.
  const commands = new Map();
  let take = () => false;

  function pressesControl(event) {
    const target = event.target;
    return (event.key === ' ' || event.key === 'Enter') &&
           (target instanceof HTMLButtonElement || target instanceof HTMLInputElement);
  }

  function codeOf(event) {
    if (event.ctrlKey || event.altKey || event.metaKey || event.isComposing || pressesControl(event)) {
      return null;
    }
    const code = codes.get(event.key);
    return code === undefined ? null : code;
  }

  return {
    bind(name, code, command) {
      codes.set(name, code);
      if (!commands.has(command)) {
        commands.set(command, new Map());
      }
      commands.get(command).set(name, code);
    },

    // A new start of the program tells its keys afresh.
    forget() {
      codes.clear();
      commands.clear();
    },

    // The browser's names of the keys that give the command.
    keysOf(command) {
      return Array.from((commands.get(command) || new Map()).keys());
    },

    // Gives the game the command, as its first key would; whether the game took it.
    give(command) {
      const keys = commands.get(command);
      return keys !== undefined && take(keys.values().next().value);
    },

    // Calls take(code) for each key that gives the game a code; a key it
    // took (take returns true) is the game's, and the browser does nothing with it.
    listen(taker) {
      take = taker;
      document.addEventListener('keydown', (event) => {
        const code = codeOf(event);
        if (code !== null && take(code)) {
          event.preventDefault();
        }
      });
    },
  };
})();
