// Spoken instructions: the menu's "소리로 듣기" switch, off until the player turns it on and then
// remembered. While it is on, each new instruction and each feedback message is read out once
// with the browser's speech synthesis, in Korean and a little slower than usual. Without a Korean
// voice the switch stays off and says why.
const STORAGE_KEY = 'dalvo_41.speech';
const LANGUAGE = 'ko-KR';
const RATE = 0.9;
const NO_VOICE_NOTE = '이 기기에는 한국어 음성이 없어 소리로 들을 수 없습니다.';

const button = document.getElementById('speech-switch');
const note = document.getElementById('speech-note');
const stateText = button.querySelector('.switch-state');

let wanted = false;
let triedWithoutVoice = false;
let voice = null;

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

function showSwitch() {
  const on = isOn();
  button.setAttribute('aria-checked', String(on));
  stateText.textContent = on ? '켜짐' : '꺼짐';
  note.textContent = voice === null && (wanted || triedWithoutVoice) ? NO_VOICE_NOTE : '';
}

export function stopSpeaking() {
  if (!isOn()) {
    return;
  }
  try {
    synthesis()?.cancel();
  } catch (error) {
    // Nothing is being read out then.
  }
}

// Queued behind whatever is still being read, so instruction and messages keep their order.
export function speak(text) {
  if (!isOn() || !text) {
    return;
  }
  try {
    const utterance = new window.SpeechSynthesisUtterance(text);
    utterance.lang = LANGUAGE;
    utterance.voice = voice;
    utterance.rate = RATE;
    synthesis().speak(utterance);
  } catch (error) {
    // A browser that refuses to speak leaves the page as it is.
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
  showSwitch();
}
