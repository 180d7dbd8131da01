// Tab and Shift+Tab: they always move the focus, in document order, among the controls of the one
// layer the player sees (the open dialog, else the menu, else the board), round from the last to
// the first. The game never hears Tab, so the canvas cannot keep it.
const canvas = document.getElementById('canvas');
const stage = document.getElementById('stage');
const menu = document.getElementById('menu');
const dialog = document.getElementById('dialog');
const recordsDialog = document.getElementById('records-dialog');
const settingsDialog = document.getElementById('settings-dialog');

const FOCUSABLE = 'button, a[href], [tabindex]';

function activeLayer() {
  if (dialog.open) {
    return dialog;
  }
  if (recordsDialog && recordsDialog.open) {
    return recordsDialog;
  }
  if (settingsDialog && settingsDialog.open) {
    return settingsDialog;
  }
  return menu.hidden ? stage : menu;
}

export function canTakeFocus(element) {
  return (
    element instanceof HTMLElement &&
    element.isConnected &&
    element.tabIndex >= 0 &&
    !element.disabled &&
    !element.closest('[inert]') &&
    element.checkVisibility({ visibilityProperty: true })
  );
}

export function focusableIn(layer) {
  return [...layer.querySelectorAll(FOCUSABLE)].filter(canTakeFocus);
}

export function layerHasFocus(layer) {
  return layer.contains(document.activeElement);
}

export function installTabCycle() {
  // Capturing on window sees the key before the game's handler on the canvas would.
  window.addEventListener(
    'keydown',
    (event) => {
      if (event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey) {
        return;
      }
      event.preventDefault();
      if (event.target === canvas) {
        event.stopPropagation();
      }
      const controls = focusableIn(activeLayer());
      if (controls.length === 0) {
        return;
      }
      const count = controls.length;
      const at = controls.indexOf(document.activeElement);
      let next = event.shiftKey ? count - 1 : 0;
      if (at >= 0) {
        next = (at + (event.shiftKey ? count - 1 : 1)) % count;
      }
      controls[next].focus();
    },
    { capture: true },
  );
  // The game has no use for Tab, and its handler would hold the key down across a focus change.
  window.addEventListener(
    'keyup',
    (event) => {
      if (event.key === 'Tab' && event.target === canvas) {
        event.stopPropagation();
      }
    },
    { capture: true },
  );
}
