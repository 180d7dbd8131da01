// The menu's "이어서 하기 (단계 N)" button, shown while the player's last game can be continued,
// and the "메시지를 천천히" switch, which holds the feedback message 4 s instead of 2.5 s. Both
// read the progress the bundle keeps in the browser's storage (web/pre.js), shared by the tabs,
// of the player playing, and show it again whenever it changes there.
import { DEFAULT_PLAYER } from './names.js';
import { playingId } from './players.js';

const continueButton = document.getElementById('continue-button');
const slowSwitch = document.getElementById('slow-switch');
const slowState = slowSwitch.querySelector('.switch-state');

let slow = false;

function record() {
  const read = window.Module?.dalvoProgressRecord;
  return typeof read === 'function' ? read(playingId() ?? DEFAULT_PLAYER) : null;
}

export function slowMessagesOn() {
  return slow;
}

export function showProgress() {
  const kept = record();
  if (kept === null) {
    return;
  }
  const level = Number(kept.level);
  const canContinue = !kept.finished && level >= 2;
  continueButton.hidden = !canContinue;
  continueButton.disabled = !canContinue;
  if (canContinue) {
    continueButton.textContent = `이어서 하기 (단계 ${level})`;
  }
  slow = Boolean(kept.slowMessages);
  slowSwitch.disabled = false;
  slowSwitch.setAttribute('aria-checked', String(slow));
  slowState.textContent = slow ? '켜짐' : '꺼짐';
}

export function installProgress(queueAction) {
  continueButton.addEventListener('click', () => queueAction('continue'));
  slowSwitch.addEventListener('click', () => {
    window.Module?.dalvoSetSlowMessages?.(!slow, playingId() ?? DEFAULT_PLAYER);
    showProgress();
  });
  window.addEventListener('dalvo-progress', showProgress);
}
