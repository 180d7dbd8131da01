// The page while the bundle arrives, and in its place when the game cannot start or go on: the
// runtime loaded after the first paint, a bar with the share of the bundle downloaded so far, read
// from the runtime's download status, and a plain message with a reload button after a failure.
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

// The runtime script and the two files it fetches first. They are asked for once the menu's first
// paint is on the screen, so that on a slow link the page's fonts have it to themselves and the
// player reads the title at once; the wasm and the data file are then fetched beside the script
// rather than after it. A page that paints nothing (a tab in the background) loads them after a
// while all the same.
const RUNTIME_SCRIPT = 'dalvo_41.js';
const RUNTIME_FILES = ['dalvo_41.wasm', 'dalvo_41.data'];
const FIRST_PAINT_WAIT_MS = 3000;

function afterFirstPaint() {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, FIRST_PAINT_WAIT_MS);
    const painted = () => {
      clearTimeout(timer);
      resolve();
    };
    if (PerformanceObserver.supportedEntryTypes?.includes('paint')) {
      new PerformanceObserver((entries, observer) => {
        if (entries.getEntriesByName('first-contentful-paint').length > 0) {
          observer.disconnect();
          painted();
        }
      }).observe({ type: 'paint', buffered: true });
    } else {
      requestAnimationFrame(() => setTimeout(painted, 0));
    }
  });
}

function loadRuntime() {
  for (const file of RUNTIME_FILES) {
    const link = document.createElement('link');
    link.rel = 'preload';
    link.as = 'fetch';
    link.href = file;
    link.crossOrigin = 'anonymous';
    document.head.append(link);
  }
  const script = document.createElement('script');
  script.src = RUNTIME_SCRIPT;
  // The runtime script itself did not arrive, so nothing of it can report.
  script.addEventListener('error', showFailure);
  document.head.append(script);
}

// module is the runtime's Module object; arrived runs once every file of the bundle is in.
export function installLoader(module, arrived) {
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
  reloadButton.addEventListener('click', () => window.location.reload());
  afterFirstPaint().then(loadRuntime);
}
