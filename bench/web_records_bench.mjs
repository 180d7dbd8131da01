// How long the page's "지난 기록" takes to open over a big shared store: the store is seeded with
// ROWS records (half session rows, half their level rows; twelve players, one session a day each,
// back from today), the page reloaded, and the button pressed. Reported: the time from the press
// to the dialog shown with its figures, and the longest task the page ran meanwhile (Chromium's
// long-task entries). Median of RUNS presses; the first press of each size is counted too.
//
//     node bench/web_records_bench.mjs [sizes...]      default: 1000 10000 100000
//
// Prints one line per size; exits non-zero when a figure is over its budget.
import { startServer, launchBrowser, requireDist } from '../tests/web/harness.mjs';
import { openGame } from '../tests/web/game_page.mjs';

const OPEN_BUDGET_MS = 100;
const TASK_BUDGET_MS = 50;
const RUNS = 3;
const REST_MS = 8000;
const PLAYERS = 12;
const sizes = process.argv.slice(2).map(Number);
if (sizes.length === 0) {
  sizes.push(1000, 10000, 100000);
}

// Seeds the store as the page keeps it: records of { id, kind?, startedAt, endedAt, order, row }.
function seed({ rows, players }) {
  const pad = (n) => String(n).padStart(2, '0');
  const sessions = rows / 2;
  return new Promise((resolve, reject) => {
    const opening = indexedDB.open('dalvo_41.session_log', 1);
    opening.onupgradeneeded = () => opening.result.createObjectStore('rows', { keyPath: 'id' });
    opening.onerror = () => reject(opening.error);
    opening.onsuccess = () => {
      const database = opening.result;
      const transaction = database.transaction('rows', 'readwrite');
      const store = transaction.objectStore('rows');
      const now = new Date();
      for (let index = 0; index < sessions; index += 1) {
        const player = index % players;
        const back = Math.floor(index / players);
        const date = new Date(now.getFullYear(), now.getMonth(), now.getDate() - back);
        const day = `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
        const time = `${pad(8 + (player % 10))}:${pad(player * 4)}:00`;
        const started = `${day}T${time}`;
        const ended = `${day}T${pad(8 + (player % 10))}:${pad(player * 4 + 3)}:00`;
        const correct = 6 + (index % 5);
        const wrong = index % 3;
        store.put({
          id: `${started} s${index}`,
          startedAt: started,
          endedAt: ended,
          order: index,
          row:
            `dalvo_41_instruction_following,${index % 4 ? 'completed' : 'stopped'},${started},` +
            `${ended},180,ko,0,${correct},${wrong},0,0,${correct + wrong}\r\n`,
        });
        const owner = player === 0 ? '' : `,p${pad(player)}`;
        store.put({
          id: `${started} s${index} levels 0`,
          kind: 'levels',
          startedAt: started,
          endedAt: '',
          order: index,
          row:
            `${day} ${time},사람${player},${1 + (index % 9)},${1 + (index % 4)},${correct},` +
            `${correct},${wrong},${wrong ? '아니오' : '예'},180${owner}\r\n`,
        });
      }
      transaction.oncomplete = () => {
        database.close();
        resolve();
      };
      transaction.onerror = () => reject(transaction.error);
    };
  });
}

// Presses the button and waits for the dialog with its figures; the press's time and the longest
// task from the press until two frames after.
async function press(page) {
  await page.evaluate(() => {
    window.__bench = { tasks: [], shownAt: null };
    new PerformanceObserver((list) => {
      window.__bench.tasks.push(...list.getEntries().map((entry) => entry.duration));
    }).observe({ type: 'longtask' });
    const dialog = document.querySelector('#records-dialog');
    if (dialog.open) {
      dialog.close();
    }
    new MutationObserver((changes, observer) => {
      if (dialog.open && document.querySelector('#records-body > *')) {
        window.__bench.shownAt = performance.now();
        observer.disconnect();
      }
    }).observe(dialog, { attributes: true, childList: true, subtree: true });
    window.__bench.pressedAt = performance.now();
    document.querySelector('#records-button').click();
  });
  for (;;) {
    const shown = await page.evaluate(() => window.__bench.shownAt);
    if (shown !== null) {
      break;
    }
    await page.waitForTimeout(10);
  }
  await page.evaluate(
    () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))),
  );
  await page.waitForTimeout(100);
  return page.evaluate(() => ({
    ms: window.__bench.shownAt - window.__bench.pressedAt,
    longest: Math.max(0, ...window.__bench.tasks),
    body: document.querySelector('#records-body').innerText.slice(0, 40),
  }));
}

requireDist(['index.html', 'dalvo_41.js', 'dalvo_41.wasm', 'dalvo_41.data']);
const server = await startServer();
const browser = await launchBrowser();
let over = false;
try {
  for (const rows of sizes) {
    const page = await openGame(browser, server.url, { width: 1100, height: 740 });
    await page.evaluate(seed, { rows, players: PLAYERS });
    await page.reload();
    await page.locator('#records-button').waitFor();
    // The game's start-up is its own; the press comes once the menu has settled.
    while (!(await page.evaluate(() => typeof window.Module?.dalvoRecordsSummary === 'function'))) {
      await page.waitForTimeout(50);
    }
    // A player at the menu for a few seconds: the page has read and summed ahead meanwhile, in
    // the longest task reported as `ahead`.
    await page.waitForTimeout(REST_MS);
    const ahead = await page.evaluate(
      () =>
        new Promise((resolve) => {
          new PerformanceObserver((list, observer) => {
            observer.disconnect();
            resolve(Math.max(0, ...list.getEntries().map((entry) => entry.duration)));
          }).observe({ type: 'longtask', buffered: true });
          setTimeout(() => resolve(0), 500);
        }),
    );
    const runs = [];
    for (let run = 0; run < RUNS; run += 1) {
      runs.push(await press(page));
    }
    const times = runs.map((run) => run.ms).sort((a, b) => a - b);
    const median = times[Math.floor(times.length / 2)];
    const longest = Math.max(...runs.map((run) => run.longest));
    // A dialog that says it could not read the rows, or found none, is no figure at all.
    const read = runs.every((run) => run.body.startsWith('기본님'));
    const ok = read && median <= OPEN_BUDGET_MS && longest <= TASK_BUDGET_MS;
    over = over || !ok;
    console.log(
      `page records dialog, ${rows} rows: open ${median.toFixed(0)} ms (first ${runs[0].ms.toFixed(
        0,
      )} ms, budget ${OPEN_BUDGET_MS}), longest task ${longest.toFixed(0)} ms ` +
        `(budget ${TASK_BUDGET_MS}), longest task at rest before it ${ahead.toFixed(0)} ms${ok ? '' : '  OVER'}${
          read ? '' : `  NOT READ: ${runs[0].body}`
        }`,
    );
    await page.context().close();
  }
} finally {
  await browser.close();
  await server.close();
}
process.exit(over ? 1 : 0);
