// The menu's download button: the session log as a CSV file, read from the runtime.
import { DOWNLOAD_NAME } from './names.js';

// The download has started by then; the address is not needed any more.
const URL_LIFETIME_MS = 60000;

export function installDownload(button, note) {
  button.addEventListener('click', () => {
    const reader = window.Module && window.Module.dalvoReadLog;
    const csv = typeof reader === 'function' ? reader() : null;
    if (!csv) {
      note.textContent = '아직 남은 기록이 없습니다. 게임을 한 번 하고 나면 내려받을 수 있습니다.';
      return;
    }
    const url = URL.createObjectURL(new Blob([csv], { type: 'text/csv;charset=utf-8' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = DOWNLOAD_NAME;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), URL_LIFETIME_MS);
    note.textContent = '기록 파일을 내려받았습니다.';
  });
}
