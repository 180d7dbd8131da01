// Fitting a text into its rectangle by shrinking its font.

// Texts shrink to fit their rectangle down to this fraction of the size the game asked for.
const SMALLEST_TEXT_SCALE = 0.3;
const FIT_STEPS = 10;

function fits(element, inner, paddingY) {
  const availableHeight = element.clientHeight - 2 * paddingY;
  return inner.scrollWidth <= inner.clientWidth && inner.offsetHeight <= availableHeight + 0.5;
}

// The largest size up to the game's own at which the text fits its rectangle; never larger.
export function fitText(element, inner, fontSize, paddingY) {
  element.style.fontSize = fontSize + 'px';
  if (fits(element, inner, paddingY)) {
    return;
  }
  let low = fontSize * SMALLEST_TEXT_SCALE;
  let high = fontSize;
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
}
