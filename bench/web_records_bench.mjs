// How long the page's "지난 기록" takes to open over a big shared store: the store is seeded with
// ROWS records (half session rows, half their level rows; twelve players, one session a day each,
// back from today), the page reloaded, and the button pressed. Reported: the time from the press
// to the dialog shown with its figures, and the longest task the page ran meanwhile (Chromium's
// long-task entries). Median of RUNS presses; the first press of each size is counted too. Also
// the press soon after start-up, "모두 보기", the press just after a game's rows are written, and
// the longest task while the page rests at the menu.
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

// Watches the page's long tasks from now on, into window.__tasks.
function watchTasks(page) {
  return page.evaluate(() => {
    window.__tasks = [];
    new PerformanceObserver((list) => {
      window.__tasks.push(...list.getEntries().map((entry) => entry.duration));
    }).observe({ type: 'longtask' });
  });
}

const longestTask = (page) => page.evaluate(() => Math.max(0, ...window.__tasks));

// Presses `selector` (the records button, or "모두 보기" in the open dialog) and waits for the
// dialog to show the view with its figures; the press's time and the longest task from the press
// until two frames after.
async function press(page, selector = '#records-button') {
  await page.evaluate((selector) => {
    window.__bench = { tasks: [], shownAt: null };
    new PerformanceObserver((list) => {
      window.__bench.tasks.push(...list.getEntries().map((entry) => entry.duration));
    }).observe({ type: 'longtask' });
    const dialog = document.querySelector('#records-dialog');
    const everyone = selector === '#records-everyone';
    if (dialog.open && !everyone) {
      dialog.close();
    }
    const body = document.querySelector('#records-body');
    const before = body.firstElementChild;
    new MutationObserver((changes, observer) => {
      const first = body.firstElementChild;
      if (dialog.open && first && (!everyone || first !== before)) {
        window.__bench.shownAt = performance.now();
        observer.disconnect();
      }
    }).observe(dialog, { attributes: true, childList: true, subtree: true });
    window.__bench.pressedAt = performance.now();
    document.querySelector(selector).click();
  }, selector);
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

// A game's rows as the game hands them over when it ends: a session and its level, now.
function keepGameRows(page) {
  return page.evaluate(() => {
    const pad = (n) => String(n).padStart(2, '0');
    const now = new Date();
    const day = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
    const time = `${pad(now.getHours())}:${pad(now.getMinutes())}:${pad(now.getSeconds())}`;
    window.Module.dalvoKeepRows(
      `dalvo_41_instruction_following,completed,${day}T${time},${day}T${time},240,ko,0,9,1,0,0,10\r\n`,
    );
    window.Module.dalvoKeepLevelRows(`${day} ${time},기본,3,2,8,9,1,예,240\r\n`);
  });
}

const gameReady = async (page) => {
  while (!(await page.evaluate(() => typeof window.Module?._dalvo_records_view === 'function'))) {
    await page.waitForTimeout(20);
  }
  // The game itself has started once the page's players are there.
  while (!(await page.evaluate(() => Boolean(window.Module.dalvoPlayers?.())))) {
    await page.waitForTimeout(20);
  }
};

requireDist(['index.html', 'dalvo_41.js', 'dalvo_41.wasm', 'dalvo_41.data']);
const server = await startServer();
const browser = await launchBrowser();
let over = false;
const report = (what, rows, runs, extra = '') => {
  const times = runs.map((run) => run.ms).sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  const longest = Math.max(...runs.map((run) => run.longest));
  // A dialog that says it could not read the rows, or found none, is no figure at all.
  const read = runs.every((run) => /^(기본님|모두 보기)/.test(run.body));
  const ok = read && median <= OPEN_BUDGET_MS && longest <= TASK_BUDGET_MS;
  over = over || !ok;
  console.log(
    `page records ${what}, ${rows} rows: open ${median.toFixed(0)} ms (first ${runs[0].ms.toFixed(
      0,
    )} ms, budget ${OPEN_BUDGET_MS}), longest task ${longest.toFixed(0)} ms ` +
      `(budget ${TASK_BUDGET_MS})${extra}${ok ? '' : '  OVER'}${
        read ? '' : `  NOT READ: ${runs[0].body}`
      }`,
  );
};
try {
  for (const rows of sizes) {
    const page = await openGame(browser, server.url, { width: 1100, height: 740 });
    await page.evaluate(seed, { rows, players: PLAYERS });
    await page.reload();
    await page.locator('#records-button').waitFor();
    await gameReady(page);
    // Pressed at once after start-up: what it waits for is the page's first reading of the store.
    await watchTasks(page);
    report('dialog soon after start-up', rows, [await press(page)]);
    await page.evaluate(() => document.querySelector('#records-dialog').close());
    // A player at the menu for a few seconds: the page rests meanwhile.
    await watchTasks(page);
    await page.waitForTimeout(REST_MS);
    const rest = await longestTask(page);
    const restOk = rest <= TASK_BUDGET_MS;
    over = over || !restOk;
    const runs = [];
    for (let run = 0; run < RUNS; run += 1) {
      runs.push(await press(page));
    }
    report(
      'dialog',
      rows,
      runs,
      `, longest task at rest before it ${rest.toFixed(0)} ms${restOk ? '' : ' OVER'}`,
    );
    const everyone = [];
    for (let run = 0; run < RUNS; run += 1) {
      everyone.push(await press(page, '#records-everyone'));
    }
    report(
      '"모두 보기"',
      rows,
      everyone.filter((run) => run.body.startsWith('모두 보기')),
    );
    // A game has just ended: its rows are kept and the records pressed at once.
    const afterGame = [];
    for (let run = 0; run < RUNS; run += 1) {
      await page.evaluate(() => document.querySelector('#records-dialog').close());
      await keepGameRows(page);
      afterGame.push(await press(page));
      await page.waitForTimeout(1100);
    }
    report('dialog just after a game', rows, afterGame);
    await page.context().close();
  }
} finally {
  await browser.close();
  await server.close();
}
process.exit(over ? 1 : 0);
