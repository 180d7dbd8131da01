// Where the canvas is shown, published as window.__nuvraCanvasMetrics so that the game can map a
// touch onto the canvas, and the scale from canvas pixels to CSS pixels that the page's own layer
// over the canvas is drawn at.
import { focusCanvas } from './keys.js';

const CANVAS_WIDTH = 1440;

const canvas = document.getElementById('canvas');
const stage = document.getElementById('stage');

// clientX and clientY stay absent until the first press, so the game can tell "none yet".
const metrics = {
  left: 0,
  top: 0,
  width: 0,
  height: 0,
  viewportWidth: 0,
  viewportHeight: 0,
};

let scale = 1;

export function canvasScale() {
  return scale;
}

function updateMetrics() {
  const rect = canvas.getBoundingClientRect();
  metrics.left = rect.left;
  metrics.top = rect.top;
  metrics.width = rect.width;
  metrics.height = rect.height;
  metrics.viewportWidth = document.documentElement.clientWidth;
  metrics.viewportHeight = document.documentElement.clientHeight;
}

// relayout runs whenever the canvas may have moved or changed size, after the scale is updated.
export function installCanvasMetrics(relayout) {
  window.__nuvraCanvasMetrics = metrics;

  const resize = () => {
    updateMetrics();
    scale = metrics.width > 0 ? metrics.width / CANVAS_WIDTH : 1;
    stage.style.setProperty('--s', String(scale));
    relayout();
  };

  // Capturing on window runs before the game's own handlers on the canvas see the press. SDL's
  // mouse handler prevents the default action, so the browser would not focus the canvas itself.
  window.addEventListener(
    'pointerdown',
    (event) => {
      updateMetrics();
      metrics.clientX = event.clientX;
      metrics.clientY = event.clientY;
      if (event.target === canvas) {
        focusCanvas();
      }
    },
    { capture: true },
  );

  new ResizeObserver(resize).observe(canvas);
  window.addEventListener('resize', resize);
  resize();
}
