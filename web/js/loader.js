// The page while the bundle arrives, and in its place when the game cannot start or go on: a bar
// with the share of the bundle downloaded so far, read from the runtime's download status, and a
// plain message with a reload button after a failure.
const byId = (id) => document.getElementById(id);
const loading = byId('loading');
const bar = byId('loading-bar');
const fill = byId('loading-fill');
const percentText = byId('loading-percent');
const failure = byId('failure');
const reloadButton = byId('reload-button');

// The runtime's status while files download, "Downloading data... (loaded/total)", and once they
// are all in and the game starts.
const DOWNLOAD_STATUS = /\((\d+)\/(\d+)\)/;
const RUNNING_STATUS = 'Running...';

let shownPercent = 0;

function showPercent(percent) {
  // Never backwards: a file that starts late makes the runtime's total grow.
  shownPercent = Math.max(shownPercent, Math.min(100, Math.floor(percent)));
  fill.style.width = shownPercent + '%';
  percentText.textContent = shownPercent + '%';
  bar.setAttribute('aria-valuenow', String(shownPercent));
  bar.setAttribute('aria-valuetext', shownPercent + '%');
}

function showFailure() {
  loading.hidden = true;
  failure.hidden = false;
  reloadButton.focus({ preventScroll: true });
}

// module is the runtime's Module object; arrived runs once every file of the bundle is in.
export function installLoader(module, runtimeScript, arrived) {
  let hasArrived = false;
  module.setStatus = (status) => {
    const download = DOWNLOAD_STATUS.exec(status);
    if (download && Number(download[2]) > 0) {
      showPercent((100 * Number(download[1])) / Number(download[2]));
    } else if (status === RUNNING_STATUS && !hasArrived) {
      hasArrived = true;
      showPercent(100);
      arrived();
    }
  };
  module.onAbort = showFailure;
  // The runtime script itself did not arrive, so nothing of it can report.
  runtimeScript.addEventListener('error', showFailure);
  reloadButton.addEventListener('click', () => window.location.reload());
}
