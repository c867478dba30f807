// ---- The view ----------------------------------------------------------
// The console's view as the device tells it: its size, each byte's glyph and
// the cells that changed, drawn on a canvas a row in the largest whole cells
// that fit the window. Nothing from a stage file is ever put into the page
// as markup: cells are drawn as glyphs.
const view = (() => {
  const stage = document.getElementById('stage');
  const box = document.getElementById('view');
  const INK = '#ccc';

  // Code page 437's box drawing and block elements fill their cells and join
  // their neighbours', as a terminal's font draws them: they are drawn as
  // shapes. Each line by its arms, up, right, down and left: 0 none, 1
  // single, 2 double; read into numbers once, not at every cell drawn.
  const LINES = Object.fromEntries(Object.entries({
    '─': '0101', '│': '1010', '┌': '0110', '┐': '0011', '└': '1100', '┘': '1001',
    '├': '1110', '┤': '1011', '┬': '0111', '┴': '1101', '┼': '1111',
    '═': '0202', '║': '2020', '╒': '0210', '╓': '0120', '╔': '0220', '╕': '0012',
    '╖': '0021', '╗': '0022', '╘': '1200', '╙': '2100', '╚': '2200', '╛': '1002',
    '╜': '2001', '╝': '2002', '╞': '1210', '╟': '2120', '╠': '2220', '╡': '1012',
    '╢': '2021', '╣': '2022', '╤': '0212', '╥': '0121', '╦': '0222', '╧': '1202',
    '╨': '2101', '╩': '2202', '╪': '1212', '╫': '2121', '╬': '2222',
  }).map(([line, arms]) => [line, [...arms].map(Number)]));
  // The part of the cell each block fills, as [left, top, right, bottom] in halves.
  const BLOCKS = {'█': [0, 0, 2, 2], '▀': [0, 0, 2, 1], '▄': [0, 1, 2, 2], '▌': [0, 0, 1, 2], '▐': [1, 0, 2, 2]};
  // How much of the ink each shade shows.
  const SHADES = {'░': 0.25, '▒': 0.5, '▓': 0.75};

  // A canvas a row: the browser then copies only the rows that changed to
  // the screen, not the whole view, at each picture; and each is asked to
  // be drawn straight to the screen, not through the page's compositing,
  // which costs the browser far more for each picture. The ask is a hint: a
  // browser without it (Firefox) draws the same picture as any canvas.
  let rows = [];
  let cols = 0;
  // What each cell shows now, as text; and each byte's glyph.
  let cells = [];
  const glyphs = [];
  let cellW = 8;
  let cellH = 16;

  const whole = (x) => Math.abs(x - Math.round(x)) < 1e-6;

  // A length in device pixels as CSS pixels: whole ones where it comes out so.
  function cssPixels(device, ratio) {
    const css = device / ratio;
    return (whole(css) ? Math.round(css) : css) + 'px';
  }

  // Whole device pixels a cell, twice as tall as wide, the largest that fit;
  // at a fractional pixel ratio the largest of those whose rows come to
  // whole CSS pixels, where one fits, so that the browser shows each canvas
  // at exactly the size it is drawn and no glyph is resampled.
  function layout() {
    if (rows.length === 0) {
      return;
    }
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(stage.clientWidth, 1) * ratio;
    const height = Math.max(stage.clientHeight, 1) * ratio;
    const most = Math.max(1, Math.floor(Math.min(width / cols, height / (2 * rows.length))));
    const exact = (w) => whole((cols * w) / ratio) && whole((2 * w) / ratio);
    let w = most;
    while (w > 1 && !exact(w)) {
      --w;
    }
    cellW = exact(w) ? w : most;
    cellH = 2 * cellW;
    for (const ctx of rows) {
      const row = ctx.canvas;
      row.width = cols * cellW;
      row.height = cellH;
      row.style.width = cssPixels(row.width, ratio);
      row.style.height = cssPixels(row.height, ratio);
      ctx.font = Math.floor(cellH * 0.8) + 'px "DejaVu Sans Mono", ui-monospace, monospace';
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
    }
    for (let i = 0; i < cells.length; ++i) {
      paint(i);
    }
  }

  // A line's strokes, each from about the middle of the cell at x to the
  // edge its arm points to. A double line's two strokes stand a stroke's
  // width either side of where a single line runs, and stop where they meet
  // the strokes across them, so that corners and junctions close.
  function drawLines(ctx, x, arms) {
    const t = Math.max(1, Math.round(cellW / 8));
    const mid = [Math.floor((cellW - t) / 2), Math.floor((cellH - t) / 2)];
    const size = [cellW, cellH];
    // arm: 0 up, 1 right, 2 down, 3 left.
    for (let arm = 0; arm < 4; ++arm) {
      const weight = arms[arm];
      if (weight === 0) {
        continue;
      }
      // Along the arm and across it, as x (0) or y (1).
      const along = arm % 2 === 1 ? 0 : 1;
      const toward = arm === 1 || arm === 2 ? 1 : -1;
      const sides = along === 0 ? [arms[0], arms[2]] : [arms[3], arms[1]];
      const opposite = arms[(arm + 2) % 4];
      const strokes = [];
      if (weight === 1) {
        // Through the middle, and across a double line that meets it.
        strokes.push({across: 0, from: sides.includes(2) ? -t : 0});
      } else {
        for (const side of [0, 1]) {
          const near = sides[side];
          const far = sides[1 - side];
          let from = 0;
          if (near === 2) {
            from = t;
          } else if (near === 0 && opposite === 0 && far === 2) {
            from = -t;
          }
          strokes.push({across: side === 0 ? -t : t, from});
        }
      }
      for (const s of strokes) {
        const start = toward > 0 ? mid[along] + s.from : 0;
        const end = toward > 0 ? size[along] : mid[along] - s.from + t;
        const across = mid[1 - along] + s.across;
        if (along === 0) {
          ctx.fillRect(x + start, across, end - start, t);
        } else {
          ctx.fillRect(x + across, start, t, end - start);
        }
      }
    }
  }

  function paint(i) {
    const ctx = rows[Math.floor(i / cols)];
    const x = (i % cols) * cellW;
    ctx.fillStyle = '#000';
    ctx.fillRect(x, 0, cellW, cellH);
    const text = cells[i];
    if (text === ' ' || text === '\u00a0') {
      return;
    }
    ctx.fillStyle = INK;
    if (text in LINES) {
      drawLines(ctx, x, LINES[text]);
    } else if (text in BLOCKS) {
      const [left, top, right, bottom] = BLOCKS[text].map((h, k) => Math.floor((h * (k % 2 === 0 ? cellW : cellH)) / 2));
      ctx.fillRect(x + left, top, right - left, bottom - top);
    } else if (text in SHADES) {
      ctx.globalAlpha = SHADES[text];
      ctx.fillRect(x, 0, cellW, cellH);
      ctx.globalAlpha = 1;
    } else {
      ctx.fillText(text, x + cellW / 2, cellH / 2, cellW);
    }
  }

  // A change of the pixel ratio alone, as when the window moves to a screen
  // of another density, changes no size the page watches: it is watched for
  // itself.
  function watchRatio() {
    matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`).addEventListener('change', () => {
      layout();
      watchRatio();
    }, {once: true});
  }

  new ResizeObserver(layout).observe(stage);
  watchRatio();

  return {
    // A blank view of `width` x `height` cells; its canvases are made anew
    // only when the size is not the one they have.
    shape(width, height) {
      if (width !== cols || height !== rows.length) {
        cols = width;
        rows = [];
        box.replaceChildren();
        for (let r = 0; r < height; ++r) {
          const row = document.createElement('canvas');
          box.append(row);
          rows.push(row.getContext('2d', {alpha: false, desynchronized: true}));
        }
      }
      this.clear();
    },

    glyph(b, text) {
      glyphs[b] = text;
    },

    // The changed cells, as (index, byte) pairs.
    draw(changes) {
      for (let k = 0; k < changes.length; k += 2) {
        cells[changes[k]] = glyphs[changes[k + 1]];
        paint(changes[k]);
      }
    },

    clear() {
      cells = new Array(cols * rows.length).fill(' ');
      layout();
    },

    // The rows as the player sees them now, each cell's glyph, trailing blanks kept.
    text() {
      const text = [];
      for (let r = 0; r < rows.length; ++r) {
        text.push(cells.slice(r * cols, (r + 1) * cols).join(''));
      }
      return text;
    },

    flash() {
      stage.classList.remove('flash');
      // Reading the layout restarts the animation.
      void stage.offsetWidth;
      stage.classList.add('flash');
    },
  };
})();
