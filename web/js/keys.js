// The canvas's keyboard focus, and keys sent to it as if typed there: the page's way of asking the
// game for what the page protocol has no action for.
const canvas = document.getElementById('canvas');

export const GUIDE_KEY = { key: 'i', code: 'KeyI', keyCode: 73 };
export const ESCAPE_KEY = { key: 'Escape', code: 'Escape', keyCode: 27 };

export function focusCanvas() {
  canvas.focus({ preventScroll: true });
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
