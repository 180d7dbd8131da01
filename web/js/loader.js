// The page while the bundle arrives, and in its place when the game cannot start or go on: the
// runtime loaded after the first paint, a bar with the share of the bundle downloaded so far, read
// from the runtime's download status, and a plain message with a reload button after a failure.
const byId = (id) => document.getElementById(id);
const loading = byId('loading');
const bar = byId('loading-bar');
const fill = byId('loading-fill');
const percentText = byId('loading-percent');
const loadingText = byId('loading-text');
const failure = byId('failure');
const reloadButton = byId('reload-button');

// The runtime's status while files download, "Downloading data... (loaded/total)", and once they
// are all in and the game starts.
const DOWNLOAD_STATUS = /\((\d+)\/(\d+)\)/;
const RUNNING_STATUS = 'Running...';

let shownPercent = 0;
let drawnPercent = 0;
let drawing = false;

// The runtime reports every piece of every file; the bar is drawn at most once an animation frame,
// and only when its figure changed: each change lays the menu out again, which on a slow phone
// would otherwise take the time the game needs to start.
function drawPercent() {
  drawing = false;
  if (drawnPercent === shownPercent) {
    return;
  }
  drawnPercent = shownPercent;
  fill.style.width = shownPercent + '%';
  percentText.textContent = shownPercent + '%';
  bar.setAttribute('aria-valuenow', String(shownPercent));
  bar.setAttribute('aria-valuetext', shownPercent + '%');
}

function showPercent(percent) {
  // Never backwards: a file that starts late makes the runtime's total grow.
  shownPercent = Math.max(shownPercent, Math.min(100, Math.floor(percent)));
  if (shownPercent === 100) {
    // Everything is in: the bar says so before the game's first state hides it.
    drawPercent();
  } else if (!drawing && shownPercent !== drawnPercent) {
    drawing = true;
    requestAnimationFrame(drawPercent);
  }
}

function showFailure() {
  loading.hidden = true;
  failure.hidden = false;
  reloadButton.focus({ preventScroll: true });
}

// The runtime script, the data file it fetches first and the wasm. They are asked for once the
// menu's first paint is on the screen, so that on a slow link the page's fonts have it to
// themselves and the player reads the title at once; the three are then fetched side by side, and
// the wasm is compiled from here while it streams, so that neither the runtime script's arrival
// nor its run holds the compiler back on a slow phone. The runtime takes the compilation over
// (Module.dalvoWasm: a promise of a copy of the response and of the compilation; web/stream_wasm.js).
// A page that paints nothing (a tab in the background) loads them after a while all the same.
const RUNTIME_SCRIPT = 'dalvo_41.js';
const RUNTIME_WASM = 'dalvo_41.wasm';
const RUNTIME_DATA = 'dalvo_41.data';
const WASM_TYPE = /^application\/wasm\b/;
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

function compileWasm(module) {
  module.dalvoWasm = fetch(RUNTIME_WASM, { credentials: 'same-origin' }).then((response) => {
    if (!response.ok || !response.body || !WASM_TYPE.test(response.headers.get('Content-Type'))) {
      return { response, compiled: null };
    }
    const copy = response.clone();
    // The response itself, so that the browser can keep the compiled code under its URL.
    const compiled = WebAssembly.compileStreaming(response);
    // Whatever fails is reported by the runtime, which waits on this.
    compiled.catch(() => {});
    return { response: copy, compiled };
  });
  // So is a fetch that fails.
  module.dalvoWasm.catch(() => {});
}

function loadRuntime(module) {
  compileWasm(module);
  const link = document.createElement('link');
  link.rel = 'preload';
  link.as = 'fetch';
  link.href = RUNTIME_DATA;
  link.crossOrigin = 'anonymous';
  document.head.append(link);
  const script = document.createElement('script');
  script.src = RUNTIME_SCRIPT;
  // The runtime script itself did not arrive, so nothing of it can report.
  script.addEventListener('error', showFailure);
  document.head.append(script);
}

// 시작하기 takes a press from the first paint on. Pressed before the game is there, the press is
// kept as one "start" for the game's first frame, which then opens on the board; more presses
// while it waits add nothing. If the wait is more than a moment, the loading line says so.
const MOMENT_MS = 400;
const WAIT_TEXT = '잠시만요, 곧 시작합니다. ';
let gameHere = false;
let startKept = false;

export function pressStart(queueAction) {
  if (gameHere) {
    queueAction('start');
  } else if (!startKept) {
    startKept = true;
    queueAction('start');
    setTimeout(() => {
      if (!gameHere) {
        loadingText.firstChild.textContent = WAIT_TEXT;
      }
    }, MOMENT_MS);
  }
}

// The game's first state has arrived: from now on each press is the game's to take.
export function gameArrived() {
  gameHere = true;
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
  afterFirstPaint().then(() => loadRuntime(module));
}
