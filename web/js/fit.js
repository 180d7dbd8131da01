// Fitting a text into its rectangle by shrinking its font, never below a size older eyes can read.

// Texts shrink to fit their rectangle down to this fraction of the size the game asked for.
const SMALLEST_TEXT_SCALE = 0.3;
const FIT_STEPS = 10;
// No board text is drawn smaller than this, however small the canvas is shown.
export const SMALLEST_READABLE_PX = 16;

function fits(element, inner, paddingY) {
  const availableHeight = element.clientHeight - 2 * paddingY;
  return inner.scrollWidth <= inner.clientWidth && inner.offsetHeight <= availableHeight + 0.5;
}

// The size a text is tried at first, the game's own (raised to SMALLEST_READABLE_PX). Set for
// every text before any is measured, they are all laid out at once; the same size set again
// changes nothing, so fitText then measures them without laying the page out anew.
export function startFit(element, fontSize) {
  const first = Math.max(fontSize, SMALLEST_READABLE_PX) + 'px';
  if (element.style.fontSize !== first) {
    element.style.fontSize = first;
  }
}

// The largest size up to the game's own at which the text fits its rectangle, never larger and
// never below SMALLEST_READABLE_PX (a smaller size is raised to it). Returns whether the text
// fits: at the smallest readable size it may not.
export function fitText(element, inner, fontSize, paddingY) {
  const size = Math.max(fontSize, SMALLEST_READABLE_PX);
  startFit(element, fontSize);
  if (fits(element, inner, paddingY)) {
    return true;
  }
  let low = Math.max(size * SMALLEST_TEXT_SCALE, SMALLEST_READABLE_PX);
  element.style.fontSize = low + 'px';
  if (!fits(element, inner, paddingY)) {
    return false;
  }
  let high = size;
  for (let step = 0; step < FIT_STEPS; step += 1) {
    const middle = (low + high) / 2;
    element.style.fontSize = middle + 'px';
    if (fits(element, inner, paddingY)) {
      low = middle;
    } else {
      high = middle;
    }
  }
  element.style.fontSize = low + 'px';
  return true;
}
