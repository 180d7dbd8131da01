// The page object of the game's protocol, window.__nuvraGameUi: the game hands it each new state
// payload and takes the page buttons' actions from it, one per frame.
import { focusCanvas } from './keys.js';

const pendingActions = [];

export function queueAction(action) {
  if (action) {
    pendingActions.push(action);
    // A game at rest looks for actions a few times a second; this has it take one in its next
    // frame.
    window.Module?.dalvoWake?.();
  }
}

// render receives every payload, parsed.
export function installPageProtocol(render) {
  window.__nuvraGameUi = {
    focusCanvas: focusCanvas,
    consumeAction: function () {
      return pendingActions.length > 0 ? pendingActions.shift() : '';
    },
    setState: function (json) {
      render(JSON.parse(json));
    },
  };
}
