// The feedback message under the board. The game shows each message for half a second, too short
// to read (three seconds with "메시지를 천천히", until the next press with the carer's "누를 때까지");
// the page keeps it at least TOAST_HOLD_MS after it appears (SLOW_TOAST_HOLD_MS with the option
// "메시지를 천천히"), or for as long as the game still shows it, then fades it out, unless a newer
// message has taken its place.
import { slowMessagesOn } from './progress.js';

const TOAST_HOLD_MS = 2500;
const SLOW_TOAST_HOLD_MS = 4000;
export const TOAST_FADE_MS = 600;

const toast = document.getElementById('toast');

let holdTimer = 0;
let fadeTimer = 0;
let holding = false;
let gameShowsIt = false;

function clearTimers() {
  clearTimeout(holdTimer);
  clearTimeout(fadeTimer);
  holding = false;
}

function fadeOut() {
  toast.classList.add('fading');
  fadeTimer = setTimeout(hideToast, TOAST_FADE_MS);
}

export function hideToast() {
  clearTimers();
  toast.hidden = true;
  toast.classList.remove('fading');
  toast.textContent = '';
}

// Called with each new message, the same words again included; the empty text when the game
// shows none.
export function showToastText(message) {
  gameShowsIt = message !== '';
  if (gameShowsIt) {
    clearTimers();
    toast.textContent = message;
    toast.classList.remove('fading');
    toast.hidden = false;
    holding = true;
    holdTimer = setTimeout(
      () => {
        holding = false;
        if (!gameShowsIt) {
          fadeOut();
        }
      },
      slowMessagesOn() ? SLOW_TOAST_HOLD_MS : TOAST_HOLD_MS,
    );
  } else if (!gameShowsIt && !holding && !toast.hidden && !toast.classList.contains('fading')) {
    fadeOut();
  }
}
