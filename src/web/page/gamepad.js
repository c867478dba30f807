// ---- Gamepad -----------------------------------------------------------
// A pad of the standard mapping: its d-pad and left stick steer, its bottom
// and right face buttons fire, Start quits. Each press gives its command
// once, as a key does, and what is held when a pad is first seen is no
// press. The page looks at the pads once a frame, only while one is
// connected and the page is shown: with none, nothing runs.
(() => {
  // The standard mapping's buttons.
  const BUTTONS = [
    {button: 12, command: 'up'}, {button: 13, command: 'down'},
    {button: 14, command: 'left'}, {button: 15, command: 'right'},
    {button: 0, command: 'fire'}, {button: 1, command: 'fire'},
    {button: 9, command: 'quit'},
  ];
  // The left stick gives a way once it leans that way past PRESS, and gives
  // it again only after it has come back within RELEASE: a rest near the
  // middle, or a hand's tremble at the edge, gives nothing.
  const PRESS = 0.5;
  const RELEASE = 0.25;
  // The connected pads by index, each with what it held at the last look.
  const pads = new Map();
  let frame = 0;

  function stickWay(x, y, was) {
    const leans = {up: -y, down: y, left: -x, right: x};
    if (was !== null && leans[was] >= RELEASE) {
      return was;
    }
    const way = Object.keys(leans).reduce((a, b) => (leans[b] > leans[a] ? b : a));
    return leans[way] >= PRESS ? way : null;
  }

  function look(pad, held) {
    const pressed = BUTTONS.map(({button}) => pad.buttons[button] !== undefined && pad.buttons[button].pressed);
    const way = stickWay(pad.axes[0] || 0, pad.axes[1] || 0, held.way);
    if (held.pressed !== null) {
      BUTTONS.forEach(({command}, i) => {
        if (pressed[i] && !held.pressed[i]) {
          keyboard.give(command);
        }
      });
      if (way !== null && way !== held.way) {
        keyboard.give(way);
      }
    }
    Object.assign(held, {pressed, way});
  }

  function poll() {
    frame = 0;
    for (const pad of navigator.getGamepads()) {
      if (pad && pads.has(pad.index)) {
        look(pad, pads.get(pad.index));
      }
    }
    follow();
  }

  // The one place the looks start and stop: a frame at a time while a pad
  // is connected and the page is shown.
  function follow() {
    const wanted = pads.size > 0 && !document.hidden;
    if (wanted && frame === 0) {
      frame = requestAnimationFrame(poll);
    } else if (!wanted && frame !== 0) {
      cancelAnimationFrame(frame);
      frame = 0;
    }
  }

  window.addEventListener('gamepadconnected', (event) => {
    if (event.gamepad.mapping === 'standard') {
      pads.set(event.gamepad.index, {pressed: null, way: null});
      follow();
    }
  });
  window.addEventListener('gamepaddisconnected', (event) => {
    pads.delete(event.gamepad.index);
    follow();
  });
  document.addEventListener('visibilitychange', follow);
})();
