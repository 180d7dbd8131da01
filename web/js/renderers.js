// Draws the state payload as the page: the menu, the top bar, the board's texts and card buttons
// over the canvas, the toast, the dialogs and the live region. Each renderer remembers the slice of
// the payload it last drew and touches the page only when that slice has changed.
import { canvasScale } from './metrics.js';
import { fitText, startFit } from './fit.js';
import { focusCanvas, takeCanvasFocusRequest } from './keys.js';
import { focusableIn, layerHasFocus } from './focus.js';
import { createCardButton, showCardState, placeCardCentre, ringToFocusedCard } from './cards.js';
import { renderDialog } from './dialog.js';
import { showToastText, hideToast } from './toast.js';
import { speakInstruction, speakMessage, stopSpeaking } from './speech.js';
import { showProgress } from './progress.js';
import { gameArrived } from './loader.js';
import { showPlayingBand } from './players.js';

// The live region keeps only the last few announcements, and each only for a while: once read
// out, a copy would only repeat the text on the page to a screen reader reading the page.
const LIVE_ANNOUNCEMENTS_KEPT = 3;
const LIVE_ANNOUNCEMENT_MS = 5000;
const DEFAULT_FONT_SIZE = 16;
// Read before the found count of the top bar, which on its own is just two numbers.
const SCORE_LABEL = '찾은 낱말 ';

const byId = (id) => document.getElementById(id);
const app = byId('app');
const stage = byId('stage');
const hud = byId('hud');
const hudLeft = byId('hud-left');
const hudCenter = byId('hud-center');
const hudRight = byId('hud-right');
const blocksLayer = byId('blocks');
const instructionElement = byId('instruction');
const shield = byId('shield');
const loading = byId('loading');
const menu = byId('menu');
const startButton = byId('start-button');
const guideButton = byId('guide-button');
const menuNote = byId('menu-note');
const live = byId('live');

function text(value) {
  return value === undefined || value === null ? '' : String(value);
}

function list(value) {
  return Array.isArray(value) ? value : [];
}

function number(value, fallback) {
  const parsed = Number(value);
  return Number.isFinite(parsed) ? parsed : fallback;
}

// Runs draw(slice) only when the slice differs from the one drawn last time.
function whenChanged(draw) {
  let drawn = null;
  return (slice) => {
    const key = JSON.stringify(slice);
    if (key !== drawn) {
      drawn = key;
      draw(slice);
    }
  };
}

function fillLines(container, lines, label = '') {
  container.replaceChildren(
    ...list(lines).map((line) => {
      const element = document.createElement('p');
      if (label !== '') {
        const hint = document.createElement('span');
        hint.className = 'visually-hidden';
        hint.textContent = label;
        element.append(hint);
      }
      element.append(text(line));
      return element;
    }),
  );
}

function announce(message) {
  if (!message) {
    return;
  }
  const element = document.createElement('p');
  element.textContent = message;
  live.append(element);
  setTimeout(() => element.remove(), LIVE_ANNOUNCEMENT_MS);
  while (live.childElementCount > LIVE_ANNOUNCEMENTS_KEPT) {
    live.firstElementChild.remove();
  }
}

// Content blocks: the instruction's block first, then one card button per card, each element
// kept from payload to payload; a block is placed and fitted again only when it changed or the
// canvas scale did.
const instructionShown = {
  key: null,
  block: {},
  element: instructionElement,
  inner: instructionElement.firstElementChild,
};
let shownCards = [];

// A block is placed in two steps, so that a payload's blocks are all styled before any is
// measured: the browser then lays the page out once for all of them, not once per block, and
// again only for a text that must shrink.
function styleBlock(shown) {
  const block = shown.block;
  const element = shown.element;
  const scale = canvasScale();
  const paddingX = number(block.paddingX, 0) * scale;
  shown.paddingY = number(block.paddingY, 0) * scale;
  element.classList.remove('grown');
  element.style.left = number(block.x, 0) * scale + 'px';
  element.style.top = number(block.y, 0) * scale + 'px';
  element.style.width = number(block.w, 0) * scale + 'px';
  element.style.height = number(block.h, 0) * scale + 'px';
  element.style.padding = shown.paddingY + 'px ' + paddingX + 'px';
  element.style.fontWeight = text(block.fontWeight);
  element.style.lineHeight = text(block.lineHeight);
  element.style.color = text(block.color);
  element.style.backgroundColor = text(block.bgColor);
  element.style.borderColor = text(block.borderColor);
  shown.fontSize = number(block.fontSize, DEFAULT_FONT_SIZE) * scale;
  startFit(shown.element, shown.fontSize);
}

function fitBlock(shown) {
  if (!fitText(shown.element, shown.inner, shown.fontSize, shown.paddingY)) {
    // Too long for its rectangle even at the smallest readable size: the block grows down into
    // the gap below it rather than shrink its text further.
    shown.element.classList.add('grown');
    shown.element.style.height = 'auto';
  }
}

function placeBlocks(blocks) {
  blocks.forEach(styleBlock);
  blocks.forEach(fitBlock);
}

// The instruction breaks only between its steps, so that no line ends between a card's colour
// and its object ("초록 / 우산").
function showInstructionText(inner, instruction) {
  const steps = instruction.split(', ');
  inner.replaceChildren(
    ...steps.flatMap((step, index) => {
      const element = document.createElement('span');
      element.className = 'step';
      element.textContent = index < steps.length - 1 ? step + ',' : step;
      return index === 0 ? [element] : [' ', element];
    }),
  );
}

function showBlock(shown, given, showText = (inner, value) => (inner.textContent = value)) {
  const block = given && typeof given === 'object' ? given : {};
  const key = JSON.stringify(block);
  if (shown.key === key) {
    return false;
  }
  shown.key = key;
  shown.block = block;
  showText(shown.inner, text(block.text));
  return true;
}

function renderBlocks(blocks) {
  if (instructionElement.hidden !== (blocks.length === 0)) {
    instructionElement.hidden = blocks.length === 0;
  }
  const changed = [];
  if (blocks.length === 0) {
    instructionShown.key = null;
  } else if (showBlock(instructionShown, blocks[0], showInstructionText)) {
    changed.push(instructionShown);
  }
  const cards = blocks.slice(1);
  cards.forEach((block, index) => {
    if (!shownCards[index]) {
      shownCards[index] = { key: null, block: {}, ...createCardButton() };
    }
    const shown = shownCards[index];
    if (showBlock(shown, block)) {
      placeCardCentre(shown.element, shown.block);
      showCardState(shown.element, shown.block);
      changed.push(shown);
    }
  });
  for (const gone of shownCards.splice(cards.length)) {
    gone.element.remove();
  }
  placeBlocks(changed);
}

export function relayoutBlocks() {
  placeBlocks(instructionElement.hidden ? shownCards : [instructionShown, ...shownCards]);
}

// A new instruction is the instruction of a new question: read out once, even when its words
// happen to repeat those of the question before.
const renderInstruction = whenChanged(({ instruction }) => {
  announce(instruction);
  speakInstruction(instruction);
  ringToFocusedCard();
});

const renderHudVisible = whenChanged((visible) => {
  hud.hidden = !visible;
  app.classList.toggle('playing', visible);
  if (!visible) {
    hideToast();
  }
});
const renderHudLeft = whenChanged((lines) => fillLines(hudLeft, lines));
const renderHudCenter = whenChanged((line) => {
  hudCenter.textContent = line;
});
const renderHudRight = whenChanged((lines) => fillLines(hudRight, lines, SCORE_LABEL));

// A message is new when its text is, and also when the same text comes with a board changed by
// another press (two finds in a row each say "잘하셨습니다."): each is shown, read out and held
// for its own time.
const renderToast = whenChanged(({ message }) => {
  showToastText(message);
  announce(message);
  speakMessage(message);
});

const renderMenu = whenChanged((visible) => {
  menu.hidden = !visible;
  // The board behind the menu is out of reach: no Tab, no screen reader, no press lands there.
  stage.inert = visible;
  if (visible) {
    menuNote.textContent = '';
    showPlayingBand();
    showProgress();
    stopSpeaking();
    startButton.focus({ preventScroll: true });
  }
});

const renderShield = whenChanged((blockPointer) => {
  shield.hidden = !blockPointer;
});

// After a change of screen the focus is somewhere the player can see: where a dialog gave it
// back, on the canvas when the game asked for it, else on the first control of the screen.
let settledLayer = null;

function settleFocus(layer, focusGivenBack) {
  const canvasWanted = takeCanvasFocusRequest();
  const changed = layer !== settledLayer;
  settledLayer = layer;
  if (layer === null || focusGivenBack || (!changed && !canvasWanted)) {
    return;
  }
  if (canvasWanted && layer === stage) {
    focusCanvas();
  } else if (!layerHasFocus(layer)) {
    focusableIn(layer)[0]?.focus({ preventScroll: true });
  }
}

export function renderState(state) {
  // The first state: the game is there to take the menu's presses.
  if (!loading.hidden) {
    loading.hidden = true;
    gameArrived();
    guideButton.disabled = false;
  }
  renderShield(Boolean(state.blockPointer));
  renderMenu(Boolean(state.menuVisible));
  renderHudVisible(Boolean(state.hudVisible));
  renderHudLeft(list(state.leftLines));
  renderHudCenter(text(state.centerLine));
  renderHudRight(list(state.rightLines));
  const blocks = state.hudVisible ? list(state.contentBlocks) : [];
  renderBlocks(blocks);
  const instruction = blocks.length > 0 ? text(blocks[0] && blocks[0].text) : '';
  renderInstruction({ instruction, question: instruction === '' ? [] : list(state.leftLines) });
  const message = state.hudVisible ? text(state.toastText) : '';
  renderToast({ message, board: message === '' ? null : [list(state.rightLines), blocks] });
  const focusGivenBack = renderDialog(state);
  let layer = null;
  if (!state.modalVisible && state.menuVisible) {
    layer = menu;
  } else if (!state.modalVisible && state.hudVisible) {
    layer = stage;
  }
  settleFocus(layer, focusGivenBack);
}
