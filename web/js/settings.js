// The menu's "설정": the carers' settings dialog, one row per option with its choice between two
// arrows and a line on what it does. The rows are the desktop settings screen's, worked out by
// the game's own table from the options this browser keeps (web/pre.js); a change is kept at
// once and holds from the next game. A first press of the menu's button only asks for a second,
// so that a player's stray press does not open it.
const CONFIRM_MS = 3000;
export const CONFIRM_LABEL = '설정: 한 번 더 누르세요';
export const NOT_READY_LINE = '게임을 준비하고 있습니다. 잠시 뒤에 다시 눌러 주세요.';

function element(tag, text, className) {
  const made = document.createElement(tag);
  if (text !== undefined) {
    made.textContent = text;
  }
  if (className) {
    made.className = className;
  }
  return made;
}

function rowsNow() {
  const read = window.Module?.dalvoSettingsRows;
  return typeof read === 'function' ? read() : null;
}

// The rows drawn anew, the focus kept on the arrow that had it.
function render(list, rows) {
  const focused = document.activeElement?.dataset?.step ?? null;
  list.replaceChildren(
    ...rows.map((row, index) => {
      const item = element('li', undefined, 'settings-row');
      const label = element('h3', row.label, 'settings-label');
      label.id = `settings-label-${index}`;
      const explanation = element('p', row.explanation, 'settings-explanation');
      const controls = element('div', undefined, 'settings-controls');
      const arrow = (mark, direction, name) => {
        const button = element('button', mark, 'button secondary settings-arrow');
        button.type = 'button';
        button.dataset.step = `${index}:${direction}`;
        button.setAttribute('aria-label', `${row.label} ${name}`);
        return button;
      };
      const choice = element('output', row.choice, 'settings-choice');
      choice.setAttribute('aria-labelledby', label.id);
      controls.append(arrow('◀', -1, '앞으로'), choice, arrow('▶', 1, '다음으로'));
      item.append(label, controls, explanation);
      return item;
    }),
  );
  if (focused !== null) {
    list.querySelector(`[data-step="${focused}"]`)?.focus();
  }
}

export function installSettings(button, dialog) {
  const list = dialog.querySelector('#settings-rows');
  const note = dialog.querySelector('#settings-note');
  const closeButton = dialog.querySelector('#settings-close');
  const buttonLabel = button.textContent;
  let armedTimer = 0;

  function disarm() {
    clearTimeout(armedTimer);
    armedTimer = 0;
    button.textContent = buttonLabel;
    button.classList.remove('armed');
  }

  function open() {
    disarm();
    const rows = rowsNow();
    note.textContent = rows ? '' : NOT_READY_LINE;
    render(list, rows || []);
    if (!dialog.open) {
      dialog.showModal();
    }
    closeButton.focus();
  }

  button.addEventListener('click', () => {
    if (armedTimer) {
      open();
      return;
    }
    button.textContent = CONFIRM_LABEL;
    button.classList.add('armed');
    armedTimer = setTimeout(disarm, CONFIRM_MS);
  });
  list.addEventListener('click', (event) => {
    const step = event.target.closest('[data-step]')?.dataset.step;
    if (!step) {
      return;
    }
    const [row, direction] = step.split(':').map(Number);
    window.Module?.dalvoStepSetting?.(row, direction);
    render(list, rowsNow() || []);
  });
  closeButton.addEventListener('click', () => dialog.close());
  // Escape closes the settings, and is not the game's: the menu stays as it is.
  dialog.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      dialog.close();
    }
  });
  dialog.addEventListener('close', () => button.focus());
}
