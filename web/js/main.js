// Host page of 지시 따르기. The game draws only the board's panels on the canvas; this page draws
// every text from the state payload that the game hands over through window.__nuvraGameUi, sends
// the page buttons' actions back, and publishes where the canvas is shown so that touches can be
// mapped onto it (window.__nuvraCanvasMetrics). This module loads the runtime script once the
// menu's first paint is on the screen; the runtime itself writes the session when the page goes
// (web/pre.js).
import { installCanvasMetrics } from './metrics.js';
import { installPageProtocol, queueAction } from './protocol.js';
import { renderState, relayoutBlocks } from './renderers.js';
import { sendKeyToCanvas, GUIDE_KEY, ESCAPE_KEY } from './keys.js';
import { installTabCycle } from './focus.js';
import { installDialog, loadGuideText } from './dialog.js';
import { installSpeechSwitch } from './speech.js';
import { installPlayers } from './players.js';
import { installProgress } from './progress.js';
import { installDownload, noteWhereRowsAreKept } from './download.js';
import { installLoader, pressStart } from './loader.js';
import { installRecords } from './records.js';
import { installSettings } from './settings.js';
import { keepForOffline } from './offline.js';

const byId = (id) => document.getElementById(id);
const canvas = byId('canvas');

// The runtime script reads this object when it runs.
window.Module = Object.assign(window.Module || {}, { canvas: canvas });
installLoader(window.Module, () => {
  keepForOffline();
  noteWhereRowsAreKept(byId('storage-note'));
});

installPageProtocol(renderState);
installCanvasMetrics(relayoutBlocks);
// A block fitted with a fallback font is fitted again once the page's own font has arrived.
document.fonts.addEventListener('loadingdone', relayoutBlocks);
loadGuideText();
installTabCycle();
installDialog(queueAction);
installSpeechSwitch();
// The players first: the progress shown is the player's who plays.
installPlayers();
installProgress(queueAction);

const startButton = byId('start-button');
startButton.addEventListener('click', () => pressStart(queueAction));
// From here on a press is never lost: it waits for the game if the game is not there yet.
startButton.disabled = false;
// The page protocol has no guide action: the guide opens with the game's own I key.
byId('guide-button').addEventListener('click', () => sendKeyToCanvas(GUIDE_KEY));
// The board's way back to the menu is the game's Escape, which ends the session as stopped.
byId('home-button').addEventListener('click', () => sendKeyToCanvas(ESCAPE_KEY));

// Escape belongs to the game (it leaves the guide and the board), wherever the page's focus is.
document.addEventListener('keydown', (event) => {
  if (event.key === 'Escape' && event.target !== canvas) {
    event.preventDefault();
    sendKeyToCanvas(ESCAPE_KEY);
  }
});

installDownload(byId('download-button'), byId('menu-note'));
installRecords(byId('records-button'), byId('records-dialog'));
installSettings(byId('settings-button'), byId('settings-dialog'));
