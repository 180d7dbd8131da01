// The board's cards as buttons, one per card block, named by the card's word and marked pressed
// once the card is found. A button pressed by keyboard or screen reader presses its card in the
// game through the game's own keys: the arrows bring the game's focus ring to the card and Space
// presses the card under the ring, which is what a tap on it does. The game's ring follows the
// buttons' focus too, so the player never sees two different cards marked.
import { ARROW_KEYS, SPACE_KEY, sendKeyToCanvas } from './keys.js';

// The text colour the game gives a card once it is found.
const FOUND_TEXT_COLOR = '#707884';

const cardsLayer = document.getElementById('cards');

export function createCardButton() {
  const element = document.createElement('button');
  element.type = 'button';
  element.className = 'block card';
  element.setAttribute('aria-pressed', 'false');
  const inner = document.createElement('span');
  inner.className = 'block-text';
  element.append(inner);
  cardsLayer.append(element);
  element.addEventListener('focus', () => moveRingTo(element));
  element.addEventListener('click', () => {
    moveRingTo(element);
    sendKeyToCanvas(SPACE_KEY);
  });
  return { element, inner };
}

// A held key presses once, as the game's own keys do.
cardsLayer.addEventListener('keydown', (event) => {
  if (event.repeat && (event.key === 'Enter' || event.key === ' ')) {
    event.preventDefault();
  }
});

export function showCardState(element, block) {
  const found = String(block.color).toLowerCase() === FOUND_TEXT_COLOR;
  element.setAttribute('aria-pressed', String(found));
}

// Row and column of each card button in its grid, from the centres of the cards' rectangles.
function gridPlace(element) {
  const centres = [...cardsLayer.children].map((card) => ({
    x: Number(card.dataset.centreX),
    y: Number(card.dataset.centreY),
  }));
  const columns = [...new Set(centres.map((centre) => centre.x))].sort((a, b) => a - b);
  const rows = [...new Set(centres.map((centre) => centre.y))].sort((a, b) => a - b);
  const own = { x: Number(element.dataset.centreX), y: Number(element.dataset.centreY) };
  return {
    column: columns.indexOf(own.x),
    row: rows.indexOf(own.y),
    columns: columns.length,
    rows: rows.length,
  };
}

// The game's arrows stop at the edges of the grid, so enough of them to the left and up bring the
// ring to the first card from wherever it is; from there it is counted out to the wanted card.
function moveRingTo(element) {
  const place = gridPlace(element);
  if (place.column < 0 || place.row < 0) {
    return;
  }
  const moves = [
    [ARROW_KEYS.left, place.columns - 1],
    [ARROW_KEYS.up, place.rows - 1],
    [ARROW_KEYS.right, place.column],
    [ARROW_KEYS.down, place.row],
  ];
  for (const [key, count] of moves) {
    for (let step = 0; step < count; step += 1) {
      sendKeyToCanvas(key);
    }
  }
}

// A new instruction puts the game's ring back on the first card; a card button that kept the
// focus takes it back to itself.
export function ringToFocusedCard() {
  if (cardsLayer.contains(document.activeElement)) {
    moveRingTo(document.activeElement);
  }
}

export function placeCardCentre(element, block) {
  element.dataset.centreX = String(Number(block.x) + Number(block.w) / 2);
  element.dataset.centreY = String(Number(block.y) + Number(block.h) / 2);
}
