// The canvas's keyboard focus, and keys sent to it as if typed there: the page's way of asking the
// game for what the page protocol has no action for.
const canvas = document.getElementById('canvas');

export const GUIDE_KEY = { key: 'i', code: 'KeyI', keyCode: 73 };
export const ESCAPE_KEY = { key: 'Escape', code: 'Escape', keyCode: 27 };
export const SPACE_KEY = { key: ' ', code: 'Space', keyCode: 32 };
export const ARROW_KEYS = {
  left: { key: 'ArrowLeft', code: 'ArrowLeft', keyCode: 37 },
  up: { key: 'ArrowUp', code: 'ArrowUp', keyCode: 38 },
  right: { key: 'ArrowRight', code: 'ArrowRight', keyCode: 39 },
  down: { key: 'ArrowDown', code: 'ArrowDown', keyCode: 40 },
};

// The game asks for the canvas right after a page action, while the menu or a dialog that the
// action closes still covers it; the request then waits for the page to show the board.
let canvasFocusWanted = false;

export function focusCanvas() {
  canvas.focus({ preventScroll: true });
  canvasFocusWanted = document.activeElement !== canvas;
}

// True once: whether the game asked for the canvas since the last call.
export function takeCanvasFocusRequest() {
  const wanted = canvasFocusWanted;
  canvasFocusWanted = false;
  return wanted;
}

// SDL reads the legacy keyCode, which a constructed KeyboardEvent leaves at 0.
export function sendKeyToCanvas({ key, code, keyCode }) {
  for (const type of ['keydown', 'keyup']) {
    const event = new KeyboardEvent(type, { key, code, bubbles: true, cancelable: true });
    Object.defineProperty(event, 'keyCode', { value: keyCode });
    Object.defineProperty(event, 'which', { value: keyCode });
    canvas.dispatchEvent(event);
  }
}
