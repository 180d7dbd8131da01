// The game's dialogs (level complete, game complete, the guide) as one modal <dialog>: it keeps
// the keyboard focus while it is open and gives it back where it was when it closes. Escape in it
// belongs to the game, which leaves the guide on Escape, so the dialog never closes by itself.
import { canTakeFocus } from './focus.js';

// The payload's kickers are English words in capitals: shown as they are, read out in Korean.
const KICKER_LABELS = {
  GUIDE: '안내',
  'ROUND CLEAR': '단계 완료',
  COMPLETE: '게임 완료',
};
const GUIDE_KICKER = 'GUIDE';

const byId = (id) => document.getElementById(id);
const dialog = byId('dialog');
const kickerShown = byId('dialog-kicker-shown');
const kickerLabel = byId('dialog-kicker-label');
const dialogTitle = byId('dialog-title');
const dialogLines = byId('dialog-lines');
const dialogBody = byId('dialog-body');
const dialogGuide = byId('dialog-guide');
const dialogGuideText = byId('dialog-guide-text');
const dialogPrimary = byId('dialog-primary');
const dialogSecondary = byId('dialog-secondary');

let shownDialog = '';
let focusBefore = null;
let guideText = '';

function text(value) {
  return value === undefined || value === null ? '' : String(value);
}

function fillLines(container, lines) {
  container.replaceChildren(
    ...lines.map((line) => {
      const element = document.createElement('li');
      element.textContent = line;
      return element;
    }),
  );
}

function setButton(button, action, label) {
  button.textContent = text(label);
  button.dataset.action = text(action);
  button.hidden = text(action) === '';
}

function showKicker(kicker) {
  const label = Object.hasOwn(KICKER_LABELS, kicker) ? KICKER_LABELS[kicker] : '';
  kickerShown.textContent = kicker;
  // A kicker the page has no Korean for is read as it is.
  if (label === '') {
    kickerShown.removeAttribute('aria-hidden');
  } else {
    kickerShown.setAttribute('aria-hidden', 'true');
  }
  kickerLabel.textContent = label;
}

// The guide dialog shows the game's guide text, which the build writes beside the page: the
// state payload names the dialog but does not carry its text.
export function loadGuideText() {
  fetch('guide.txt')
    .then((response) => (response.ok ? response.text() : ''))
    .then((body) => {
      guideText = body;
      if (shownDialog.startsWith(GUIDE_KICKER + '\n')) {
        showGuide(true);
      }
    })
    .catch(() => {});
}

function showGuide(shown) {
  dialogGuideText.textContent = shown ? guideText : '';
  dialogGuide.hidden = !shown || guideText === '';
}

function open() {
  if (!dialog.open) {
    focusBefore = document.activeElement;
    dialog.showModal();
  }
}

// The focus goes back where it was before the dialog, if the player can still reach that place;
// otherwise the caller's fallback decides.
function close() {
  if (!dialog.open) {
    return false;
  }
  dialog.close();
  const back = focusBefore;
  focusBefore = null;
  if (back && canTakeFocus(back)) {
    back.focus({ preventScroll: true });
    return true;
  }
  return false;
}

let drawnKey = null;

// Draws the dialog from its members of the payload when they have changed; returns true when closing
// the dialog gave the focus back.
export function renderDialog(state) {
  const members = {
    visible: Boolean(state.modalVisible),
    kicker: text(state.modalKicker),
    title: text(state.modalTitle),
    body: text(state.modalBody),
    lines: Array.isArray(state.modalLines) ? state.modalLines.map(text) : [],
    buttons: [
      state.primaryAction,
      state.primaryLabel,
      state.secondaryAction,
      state.secondaryLabel,
    ].map(text),
  };
  const key = JSON.stringify(members);
  if (key === drawnKey) {
    return false;
  }
  drawnKey = key;
  const { visible, kicker, title } = members;
  showGuide(visible && kicker === GUIDE_KICKER);
  showKicker(kicker);
  dialogTitle.textContent = title;
  dialogBody.textContent = members.body;
  fillLines(dialogLines, members.lines);
  dialogLines.hidden = dialogLines.childElementCount === 0;
  const [primaryAction, primaryLabel, secondaryAction, secondaryLabel] = members.buttons;
  setButton(dialogPrimary, primaryAction, primaryLabel);
  setButton(dialogSecondary, secondaryAction, secondaryLabel);
  const identity = visible ? kicker + '\n' + title : '';
  const isNew = identity !== '' && identity !== shownDialog;
  shownDialog = identity;
  if (!visible) {
    return close();
  }
  open();
  // A newly opened dialog takes the keyboard focus on its main button, so Space and Enter answer
  // it, and starts at its top.
  if (isNew) {
    dialog.scrollTop = 0;
    (dialogPrimary.hidden ? dialogSecondary : dialogPrimary).focus({ preventScroll: true });
  }
  return false;
}

export function installDialog(queueAction) {
  for (const button of [dialogPrimary, dialogSecondary]) {
    button.addEventListener('click', () => queueAction(button.dataset.action));
  }
  // The page sends Escape on to the game, which closes the guide itself.
  dialog.addEventListener('cancel', (event) => event.preventDefault());
  // Should the browser close it all the same, it opens again while the game still shows it.
  dialog.addEventListener('close', () => {
    if (shownDialog !== '') {
      dialog.showModal();
    }
  });
}
