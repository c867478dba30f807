// ---- Touch -------------------------------------------------------------
// A phone or a tablet has no keyboard: on-screen controls give the game its
// commands instead, a direction pad, fire and quit, and on the view itself a
// swipe steers the way it goes and a tap fires. They appear on a device whose
// pointer is coarse, and from the first touch anywhere. Each gives the
// command as its key would. While a game runs, touch is the game's alone: the
// page does not scroll, zoom, select, pull to refresh or open a menu.
(() => {
  const stage = document.getElementById('stage');
  const pad = document.getElementById('pad');
  // How far a finger goes, in CSS pixels, before its stroke is a swipe.
  const SWIPE = 24;

  function show() {
    document.body.classList.add('touch');
  }

  const coarse = matchMedia('(pointer: coarse)');
  if (coarse.matches) {
    show();
  }
  coarse.addEventListener('change', () => coarse.matches && show());
  document.addEventListener('pointerdown', (event) => event.pointerType === 'touch' && show(),
                            {capture: true, passive: true});

  // A press gives its command at once; a button pressed from the keyboard
  // (a click that no pointer made) gives it too.
  const commandOf = (event) => {
    const button = event.target.closest('button[data-command]');
    return button === null ? null : button.dataset.command;
  };
  pad.addEventListener('pointerdown', (event) => {
    const command = commandOf(event);
    if (command !== null) {
      event.preventDefault();
      keyboard.give(command);
    }
  });
  pad.addEventListener('click', (event) => {
    const command = commandOf(event);
    if (command !== null && event.detail === 0) {
      keyboard.give(command);
    }
  });

  // The strokes of the fingers on the view, by pointer: where each was last
  // taken as a swipe, and the way it went then.
  const strokes = new Map();
  stage.addEventListener('pointerdown', (event) => {
    if (event.pointerType !== 'mouse') {
      event.preventDefault();
      strokes.set(event.pointerId, {x: event.clientX, y: event.clientY, way: null});
    }
  });
  stage.addEventListener('pointermove', (event) => {
    const stroke = strokes.get(event.pointerId);
    if (stroke === undefined) {
      return;
    }
    const dx = event.clientX - stroke.x;
    const dy = event.clientY - stroke.y;
    if (Math.max(Math.abs(dx), Math.abs(dy)) < SWIPE) {
      return;
    }
    const way = Math.abs(dx) > Math.abs(dy) ? (dx > 0 ? 'right' : 'left') : (dy > 0 ? 'down' : 'up');
    if (way !== stroke.way) {
      keyboard.give(way);
    }
    Object.assign(stroke, {x: event.clientX, y: event.clientY, way});
  });
  stage.addEventListener('pointerup', (event) => {
    const stroke = strokes.get(event.pointerId);
    strokes.delete(event.pointerId);
    if (stroke !== undefined && stroke.way === null) {
      keyboard.give('fire');
    }
  });
  stage.addEventListener('pointercancel', (event) => strokes.delete(event.pointerId));

  // A long press opens no menu while a game runs.
  document.addEventListener('contextmenu', (event) => {
    if (document.body.matches('.touch.playing')) {
      event.preventDefault();
    }
  });
})();
