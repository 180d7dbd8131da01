// The menu's download button: the session log as a CSV file, gathered by the runtime from the
// browser's storage that every tab of the game shares. The note under the menu says what came of
// it, and says so only once the file has been handed to the browser.
import { DOWNLOAD_NAME } from './names.js';

// The download has started by then; the address is not needed any more.
const URL_LIFETIME_MS = 60000;

export const NO_ROWS_NOTE =
  '아직 남은 기록이 없습니다. 게임을 한 번 하고 나면 내려받을 수 있습니다.';
export const DOWNLOADED_NOTE = '기록 파일을 내려받았습니다.';
export const FAILED_NOTE = '기록 파일을 내려받지 못했습니다. 잠시 뒤에 다시 눌러 주세요.';
export const NOT_KEPT_NOTE =
  '이 브라우저에서는 기록을 남겨 둘 수 없습니다. 게임은 그대로 하실 수 있고, 기록은 이 창을 닫기 전까지 내려받을 수 있습니다.';

// A note shown again with the same words is taken away for a moment first, so that it is seen
// and announced as the new note it is.
function showNote(note, text) {
  note.textContent = '';
  requestAnimationFrame(() => {
    note.textContent = text;
  });
}

// True when the browser took the file: the link's click went through without being cancelled.
export function handOver(csv, name = DOWNLOAD_NAME) {
  let url = null;
  try {
    url = URL.createObjectURL(new Blob([csv], { type: 'text/csv;charset=utf-8' }));
    const link = document.createElement('a');
    if (!('download' in link)) {
      return false;
    }
    link.href = url;
    link.download = name;
    document.body.append(link);
    const taken = link.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
    link.remove();
    return taken;
  } catch (error) {
    return false;
  } finally {
    if (url !== null) {
      setTimeout(() => URL.revokeObjectURL(url), URL_LIFETIME_MS);
    }
  }
}

async function readLog() {
  const reader = window.Module && window.Module.dalvoReadLog;
  if (typeof reader !== 'function') {
    throw new Error('the game has not started');
  }
  return reader();
}

export function installDownload(button, note) {
  let busy = false;
  button.addEventListener('click', async () => {
    if (busy) {
      return;
    }
    busy = true;
    try {
      const csv = await readLog();
      if (!csv) {
        showNote(note, NO_ROWS_NOTE);
      } else {
        showNote(note, handOver(csv) ? DOWNLOADED_NOTE : FAILED_NOTE);
      }
    } catch (error) {
      showNote(note, FAILED_NOTE);
    } finally {
      busy = false;
    }
  });
}

// Once the game runs: a browser that keeps no rows beyond this visit, or whose storage is full,
// is said so, once.
export function noteWhereRowsAreKept(note) {
  const whenNotKept = window.Module && window.Module.dalvoWhenRowsNotKept;
  if (typeof whenNotKept !== 'function') {
    return;
  }
  whenNotKept(() => {
    note.textContent = NOT_KEPT_NOTE;
  });
}
