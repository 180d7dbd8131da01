// Spoken instructions: the menu's "소리로 듣기" switch, off until the player turns it on and then
// remembered. While it is on, each new instruction and each feedback message is read out once
// with the browser's speech synthesis, in Korean and a little slower than usual, and the board's
// "다시 듣기" button reads the instruction again. Without a Korean voice the switch stays off and
// says why.
//
// The voice keeps up with the board: a new instruction cuts off whatever is still being read, and
// a message waits for the reading in progress (the instruction it follows) but not for the next
// instruction. Only the newest message waits, as only the newest one is on the screen. The page
// keeps that order itself, handing the synthesis one utterance at a time, because a queue left
// to the synthesis falls behind: three quick instructions and it reads the second while the third
// is shown.
const STORAGE_KEY = 'dalvo_41.speech';
const LANGUAGE = 'ko-KR';
const RATE = 0.9;
const NO_VOICE_NOTE = '이 기기에는 한국어 음성이 없어 소리로 들을 수 없습니다.';

const button = document.getElementById('speech-switch');
const note = document.getElementById('speech-note');
const stateText = button.querySelector('.switch-state');
const replayButton = document.getElementById('replay-button');
const hud = document.getElementById('hud');

let wanted = false;
let triedWithoutVoice = false;
let voice = null;
// The instruction on the board, '' when no board shows.
let instruction = '';
// The utterance being read (or handed over and about to be), and the message waiting for it.
let reading = null;
let waitingMessage = '';

function synthesis() {
  try {
    const speech = window.speechSynthesis;
    return speech && typeof speech.speak === 'function' ? speech : null;
  } catch (error) {
    return null;
  }
}

// ko-KR itself first, then any other Korean voice.
function findKoreanVoice() {
  let voices = [];
  try {
    voices = Array.from(synthesis()?.getVoices() || []);
  } catch (error) {
    return null;
  }
  const korean = voices.filter((candidate) => /^ko(?:[-_]|$)/i.test(String(candidate.lang)));
  const southKorean = korean.find((candidate) => /^ko[-_]kr$/i.test(String(candidate.lang)));
  return southKorean || korean[0] || null;
}

function readChoice() {
  try {
    return window.localStorage.getItem(STORAGE_KEY) === 'on';
  } catch (error) {
    return false;
  }
}

function storeChoice(on) {
  try {
    window.localStorage.setItem(STORAGE_KEY, on ? 'on' : 'off');
  } catch (error) {
    // Storage disabled: the choice lasts until the page closes.
  }
}

function isOn() {
  return wanted && voice !== null;
}

function showReplay() {
  const shown = isOn() && instruction !== '';
  if (replayButton.hidden === shown) {
    replayButton.hidden = !shown;
    hud.classList.toggle('with-replay', shown);
  }
}

function showSwitch() {
  const on = isOn();
  button.setAttribute('aria-checked', String(on));
  stateText.textContent = on ? '켜짐' : '꺼짐';
  note.textContent = voice === null && (wanted || triedWithoutVoice) ? NO_VOICE_NOTE : '';
  showReplay();
}

function read(text) {
  try {
    const utterance = new window.SpeechSynthesisUtterance(text);
    utterance.lang = LANGUAGE;
    utterance.voice = voice;
    utterance.rate = RATE;
    // An utterance cut off by cancel() may still report its end later; only the one being read
    // moves the reading on.
    utterance.onend = utterance.onerror = () => {
      if (reading === utterance) {
        reading = null;
        readWaitingMessage();
      }
    };
    reading = utterance;
    synthesis().speak(utterance);
  } catch (error) {
    // A browser that refuses to speak leaves the page as it is.
    reading = null;
  }
}

function readWaitingMessage() {
  const message = waitingMessage;
  waitingMessage = '';
  if (message !== '' && isOn()) {
    read(message);
  }
}

// Whether an utterance handed over is still being read. Should its end never be reported, the
// synthesis itself says it has nothing left to read.
function stillReading() {
  try {
    const speech = synthesis();
    if (reading !== null && speech && speech.speaking === false && speech.pending === false) {
      reading = null;
    }
  } catch (error) {
    // Then the end event is all there is to go by.
  }
  return reading !== null;
}

export function stopSpeaking() {
  reading = null;
  waitingMessage = '';
  if (!isOn()) {
    return;
  }
  try {
    synthesis()?.cancel();
  } catch (error) {
    // Nothing is being read out then.
  }
}

function readInstruction() {
  stopSpeaking();
  if (isOn() && instruction !== '') {
    read(instruction);
  }
}

// A new instruction on the board ('' when the board goes): read at once, cutting off what is
// still being read.
export function speakInstruction(text) {
  instruction = text;
  showReplay();
  if (text !== '') {
    readInstruction();
  }
}

// A feedback message: read now, or once the reading in progress ends, in place of any message
// that was waiting.
export function speakMessage(text) {
  if (!isOn() || !text) {
    return;
  }
  if (stillReading()) {
    waitingMessage = text;
  } else {
    read(text);
  }
}

export function installSpeechSwitch() {
  wanted = readChoice();
  voice = findKoreanVoice();
  const speech = synthesis();
  // Browsers load their voices after the page; the list may grow later.
  if (speech && typeof speech.addEventListener === 'function') {
    speech.addEventListener('voiceschanged', () => {
      voice = findKoreanVoice();
      showSwitch();
    });
  }
  button.addEventListener('click', () => {
    voice = findKoreanVoice();
    if (isOn()) {
      stopSpeaking();
      wanted = false;
    } else if (voice === null) {
      triedWithoutVoice = true;
    } else {
      wanted = true;
    }
    storeChoice(wanted);
    showSwitch();
  });
  replayButton.addEventListener('click', readInstruction);
  showSwitch();
}
