// Draws the state payload as the page: the menu, the top bar, the board's texts over the canvas,
// the toast, the dialogs and the live region. Each renderer remembers the part of the payload it
// last drew and touches the page only when that part has changed.
import { canvasScale } from './metrics.js';
import { fitText } from './fit.js';

// The live region keeps only the last few announcements; older ones have been read out.
const LIVE_ANNOUNCEMENTS_KEPT = 3;
const DEFAULT_FONT_SIZE = 16;

const byId = (id) => document.getElementById(id);
const hud = byId('hud');
const hudLeft = byId('hud-left');
const hudCenter = byId('hud-center');
const hudRight = byId('hud-right');
const blocksLayer = byId('blocks');
const toast = byId('toast');
const shield = byId('shield');
const loading = byId('loading');
const menu = byId('menu');
const startButton = byId('start-button');
const menuNote = byId('menu-note');
const dialogLayer = byId('dialog-layer');
const dialogKicker = byId('dialog-kicker');
const dialogTitle = byId('dialog-title');
const dialogLines = byId('dialog-lines');
const dialogBody = byId('dialog-body');
const dialogGuide = byId('dialog-guide');
const dialogPrimary = byId('dialog-primary');
const dialogSecondary = byId('dialog-secondary');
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

// Runs draw(part) only when part differs from the part drawn last time.
function whenChanged(draw) {
  let drawn = null;
  return (part) => {
    const key = JSON.stringify(part);
    if (key !== drawn) {
      drawn = key;
      draw(part);
    }
  };
}

function fillLines(container, lines, tag) {
  container.replaceChildren(
    ...list(lines).map((line) => {
      const element = document.createElement(tag);
      element.textContent = text(line);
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
  while (live.childElementCount > LIVE_ANNOUNCEMENTS_KEPT) {
    live.firstElementChild.remove();
  }
}

// Content blocks: one element per block, kept from payload to payload; a block is placed and
// fitted again only when it changed or the canvas scale did.
let shownBlocks = [];

function placeBlock(shown) {
  const block = shown.block;
  const element = shown.element;
  const scale = canvasScale();
  const paddingX = number(block.paddingX, 0) * scale;
  const paddingY = number(block.paddingY, 0) * scale;
  element.style.left = number(block.x, 0) * scale + 'px';
  element.style.top = number(block.y, 0) * scale + 'px';
  element.style.width = number(block.w, 0) * scale + 'px';
  element.style.height = number(block.h, 0) * scale + 'px';
  element.style.padding = paddingY + 'px ' + paddingX + 'px';
  element.style.fontWeight = text(block.fontWeight);
  element.style.lineHeight = text(block.lineHeight);
  element.style.color = text(block.color);
  element.style.backgroundColor = text(block.bgColor);
  element.style.borderColor = text(block.borderColor);
  fitText(element, shown.inner, number(block.fontSize, DEFAULT_FONT_SIZE) * scale, paddingY);
}

function newShownBlock() {
  const element = document.createElement('div');
  element.className = 'block';
  const inner = document.createElement('div');
  inner.className = 'block-text';
  element.append(inner);
  blocksLayer.append(element);
  return { key: null, block: {}, element, inner };
}

function renderBlocks(blocks) {
  blocks.forEach((given, index) => {
    const block = given && typeof given === 'object' ? given : {};
    const key = JSON.stringify(block);
    const shown = shownBlocks[index] || (shownBlocks[index] = newShownBlock());
    if (shown.key === key) {
      return;
    }
    shown.key = key;
    shown.block = block;
    shown.inner.textContent = text(block.text);
    placeBlock(shown);
  });
  for (const gone of shownBlocks.splice(blocks.length)) {
    gone.element.remove();
  }
}

export function relayoutBlocks() {
  for (const shown of shownBlocks) {
    placeBlock(shown);
  }
}

// The instruction's block comes first; it is read out whenever it changes.
const announceInstruction = whenChanged(announce);

const renderHudVisible = whenChanged((visible) => {
  hud.hidden = !visible;
});
const renderHudLeft = whenChanged((lines) => fillLines(hudLeft, lines, 'p'));
const renderHudCenter = whenChanged((line) => {
  hudCenter.textContent = line;
});
const renderHudRight = whenChanged((lines) => fillLines(hudRight, lines, 'p'));

const renderToast = whenChanged((message) => {
  toast.textContent = message;
  toast.hidden = message === '';
  announce(message);
});

function setButton(button, action, label) {
  button.textContent = text(label);
  button.dataset.action = text(action);
  button.hidden = text(action) === '';
}

// The guide dialog shows the game's guide text, which the build writes beside the page: the
// state payload names the dialog but does not carry its text.
let guideText = '';
let guideShown = false;

function showGuide(shown) {
  guideShown = shown;
  dialogGuide.textContent = shown ? guideText : '';
  dialogGuide.hidden = !shown || guideText === '';
}

export function loadGuideText() {
  fetch('guide.txt')
    .then((response) => (response.ok ? response.text() : ''))
    .then((body) => {
      guideText = body;
      showGuide(guideShown);
    })
    .catch(() => {});
}

let shownDialog = '';

const renderDialog = whenChanged((state) => {
  const visible = Boolean(state.modalVisible);
  showGuide(visible && text(state.modalKicker) === 'GUIDE');
  dialogLayer.hidden = !visible;
  dialogKicker.textContent = text(state.modalKicker);
  dialogTitle.textContent = text(state.modalTitle);
  dialogBody.textContent = text(state.modalBody);
  fillLines(dialogLines, state.modalLines, 'li');
  dialogLines.hidden = dialogLines.childElementCount === 0;
  setButton(dialogPrimary, state.primaryAction, state.primaryLabel);
  setButton(dialogSecondary, state.secondaryAction, state.secondaryLabel);
  // A newly opened dialog takes the keyboard focus, so Space and Enter answer its main button.
  const identity = visible ? text(state.modalKicker) + '\n' + text(state.modalTitle) : '';
  if (identity !== '' && identity !== shownDialog) {
    (dialogPrimary.hidden ? dialogSecondary : dialogPrimary).focus({ preventScroll: true });
  }
  shownDialog = identity;
});

const renderMenu = whenChanged((visible) => {
  menu.hidden = !visible;
  if (visible) {
    menuNote.textContent = '';
    startButton.focus({ preventScroll: true });
  }
});

const renderShield = whenChanged((blockPointer) => {
  shield.hidden = !blockPointer;
});

export function renderState(state) {
  if (!loading.hidden) {
    loading.hidden = true;
  }
  renderShield(Boolean(state.blockPointer));
  renderMenu(Boolean(state.menuVisible));
  renderHudVisible(Boolean(state.hudVisible));
  renderHudLeft(list(state.leftLines));
  renderHudCenter(text(state.centerLine));
  renderHudRight(list(state.rightLines));
  const blocks = state.hudVisible ? list(state.contentBlocks) : [];
  renderBlocks(blocks);
  announceInstruction(blocks.length > 0 ? text(blocks[0] && blocks[0].text) : '');
  renderToast(text(state.toastText));
  renderDialog({
    modalVisible: state.modalVisible,
    modalKicker: state.modalKicker,
    modalTitle: state.modalTitle,
    modalBody: state.modalBody,
    modalLines: state.modalLines,
    primaryAction: state.primaryAction,
    primaryLabel: state.primaryLabel,
    secondaryAction: state.secondaryAction,
    secondaryLabel: state.secondaryLabel,
  });
}
