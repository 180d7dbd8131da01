// The records and the downloads over the shared store as it grows: a store bigger than one read
// comes back whole and in order, and the records opened again show rows stored since by this
// tab, by another tab, and by a tab that says nothing (an earlier build).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, requireDist } from './harness.mjs';
import { openGame, waitFor, collectProblems } from './game_page.mjs';

let server;
let browser;

before(async () => {
  requireDist(['index.html', 'dalvo_41.js', 'dalvo_41.wasm', 'dalvo_41.data']);
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// `count` session rows put straight into the store, one a minute back from today 10:00, under
// ids whose order is not the rows' order.
function putRows({ count, first }) {
  const pad = (n) => String(n).padStart(2, '0');
  return new Promise((resolve, reject) => {
    const opening = indexedDB.open('dalvo_41.session_log', 1);
    opening.onupgradeneeded = () => opening.result.createObjectStore('rows', { keyPath: 'id' });
    opening.onerror = () => reject(opening.error);
    opening.onsuccess = () => {
      const database = opening.result;
      const transaction = database.transaction('rows', 'readwrite');
      const now = new Date();
      for (let index = first; index < first + count; index += 1) {
        const at = new Date(now.getFullYear(), now.getMonth(), now.getDate(), 10, -index);
        const started =
          `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}T` +
          `${pad(at.getHours())}:${pad(at.getMinutes())}:00`;
        transaction.objectStore('rows').put({
          id: `${(index * 7919) % 100003} ${started}`,
          startedAt: started,
          endedAt: started,
          order: index,
          row: `dalvo_41_instruction_following,completed,${started},${started},60,ko,0,${
            index % 9
          },1,0,0,8\r\n`,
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

test(
  'a store of more rows than one read gives every row, in order',
  { timeout: 60000 },
  async () => {
    const page = await openGame(browser, server.url);
    await page.evaluate(putRows, { count: 4500, first: 0 });
    await page.reload();
    await waitFor(page, (state) => state.menuVisible);
    const rows = (await page.evaluate(() => window.Module.dalvoReadLog())).split('\r\n');
    // The header, 4,500 rows and the empty string after the last CR LF.
    assert.equal(rows.length, 4502);
    const starts = rows.slice(1, -1).map((row) => row.split(',')[2]);
    assert.equal(new Set(starts).size, 4500);
    assert.deepEqual(starts, [...starts].sort());
    assert.deepEqual(page.problems, []);
    await page.context().close();
  },
);

// The sessions' presses as the records show them, once what was just kept is in the store.
const sessionsShown = (page) =>
  page.evaluate(async () => {
    await new Promise((resolve) => setTimeout(resolve, 300));
    const dialog = document.querySelector('#records-dialog');
    if (dialog.open) {
      dialog.close();
    }
    document.querySelector('#records-button').click();
    for (;;) {
      await new Promise((resolve) => setTimeout(resolve, 20));
      const cells = document.querySelectorAll('#records-sessions tr td:nth-child(4)');
      if (dialog.open && document.querySelector('#records-body > *')) {
        return [...cells].map((cell) => cell.textContent);
      }
    }
  });

// A session row with its level row, as the game hands them over, `correct` presses right.
function keepSession(page, { minute, correct }) {
  return page.evaluate(
    ({ minute, correct }) => {
      const pad = (n) => String(n).padStart(2, '0');
      const now = new Date();
      const day = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
      window.Module.dalvoKeepRows(
        `dalvo_41_instruction_following,completed,${day}T00:${pad(minute)}:00,x,60,ko,0,` +
          `${correct},0,0,0,8\r\n`,
      );
      window.Module.dalvoKeepLevelRows(
        `${day} 00:${pad(minute)}:00,기본,1,1,${correct},${correct},0,예,60\r\n`,
      );
    },
    { minute, correct },
  );
}

test(
  'the records opened again show the rows stored since, whoever stored them',
  {
    timeout: 60000,
  },
  async () => {
    const page = await openGame(browser, server.url);
    await keepSession(page, { minute: 1, correct: 11 });
    assert.deepEqual(await sessionsShown(page), ['11 / 0']);
    // Opened again with nothing new: the same.
    assert.deepEqual(await sessionsShown(page), ['11 / 0']);

    // This tab plays again: the page is hidden mid-game, then the game ends. The real row takes
    // the provisional one's place, so the store holds as many records as before.
    await page.evaluate(() => {
      const pad = (n) => String(n).padStart(2, '0');
      const now = new Date();
      const day = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
      window.Module.dalvoKeepRowsIfStopped(
        `dalvo_41_instruction_following,stopped,${day}T00:02:00,x,30,ko,0,5,0,0,0,8\r\n`,
        '',
      );
    });
    assert.deepEqual((await sessionsShown(page)).sort(), ['11 / 0', '5 / 0']);
    await page.evaluate(() => {
      const pad = (n) => String(n).padStart(2, '0');
      const now = new Date();
      const day = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
      window.Module.dalvoKeepRows(
        `dalvo_41_instruction_following,completed,${day}T00:02:00,x,60,ko,0,12,0,0,0,8\r\n`,
      );
    });
    assert.deepEqual((await sessionsShown(page)).sort(), ['11 / 0', '12 / 0']);

    // Another tab of the same browser stores a session.
    const other = collectProblems(await page.context().newPage());
    await other.goto(server.url);
    for (;;) {
      if (await other.evaluate(() => typeof window.Module?.dalvoKeepRows === 'function')) {
        break;
      }
      await other.waitForTimeout(50);
    }
    await keepSession(other, { minute: 3, correct: 13 });
    await other.waitForTimeout(500);
    assert.deepEqual((await sessionsShown(page)).sort(), ['11 / 0', '12 / 0', '13 / 0']);

    // A row put into the store by a tab that tells no one.
    await page.evaluate(putRows, { count: 1, first: 30 });
    const shown = await sessionsShown(page);
    assert.equal(shown.length, 4);
    assert.ok(shown.includes('3 / 1'), shown.join(' | '));
    assert.deepEqual([...page.problems, ...other.problems], []);
    await page.context().close();
  },
);
