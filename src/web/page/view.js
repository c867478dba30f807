// ---- The view ----------------------------------------------------------
// The console's view as the device tells it: its size, each byte's glyph and
// the cells that changed, drawn on a canvas a row in the largest whole cells
// that fit the window. Nothing from a stage file is ever put into the page
// as markup: cells are drawn as glyphs.
const view = (() => {
  const stage = document.getElementById('stage');
  const box = document.getElementById('view');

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

  function paint(i) {
    const ctx = rows[Math.floor(i / cols)];
    const x = (i % cols) * cellW;
    ctx.fillStyle = '#000';
    ctx.fillRect(x, 0, cellW, cellH);
    const text = cells[i];
    if (text !== ' ' && text !== '\u00a0') {
      ctx.fillStyle = '#ccc';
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
