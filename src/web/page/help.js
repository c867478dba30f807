// ---- How to play -------------------------------------------------------
// The page's word on playing: the keys, as the device tells them from the
// game's key table, the touch and gamepad controls, and how a game ends. The
// page's style shows it beside or below the view where the window has room
// and keeps it behind "How to play" where it has not; it takes its own place
// in the page either way, and so never covers the view.
const help = (() => {
  const panel = document.getElementById('help');
  const toggle = document.getElementById('howto');
  const eitherCase = document.getElementById('eitherCase');
  // How the keys the browser names so are written for the player.
  const WRITTEN = {' ': 'Space'};

  toggle.addEventListener('click', () => {
    toggle.setAttribute('aria-expanded', String(panel.classList.toggle('open')));
  });

  function keyCap(name) {
    const cap = document.createElement('kbd');
    cap.textContent = WRITTEN[name] || name;
    return cap;
  }

  return {
    // Writes each command's keys as the device has told them so far; a
    // letter that gives it in either case is written once.
    keys() {
      let folded = false;
      for (const row of panel.querySelectorAll('tr[data-command]')) {
        const names = keyboard.keysOf(row.dataset.command);
        const shown = names.filter((n) => n === n.toLowerCase() || !names.includes(n.toLowerCase()));
        folded = folded || shown.length < names.length;
        row.querySelector('.keys').replaceChildren(...shown.map(keyCap));
        row.hidden = shown.length === 0;
      }
      eitherCase.hidden = !folded;
    },
  };
})();
