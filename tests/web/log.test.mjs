// The session log in the browser: every tab of the origin, the installed app among them, adds its
// rows to one shared store, and the download gathers them all, each once, in start-time order.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, mkdtemp, rm } from 'node:fs/promises';
import { spawn } from 'node:child_process';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import {
  startServer,
  launchBrowser,
  requireDist,
  recordPayloads,
  screenshot,
  chromiumPath,
} from './harness.mjs';
import {
  collectProblems,
  latest,
  waitFor,
  waitForText,
  namedCards,
  foundCount,
} from './game_page.mjs';
import { openPage, setState, MENU } from './page_fixtures.mjs';

const HEADER =
  'game,status,started_at,ended_at,duration_seconds,language,levels_cleared,' +
  'correct_actions,wrong_actions,hints_used,restarts,score\r\n';
const FOUND_COLOR = '#707884';

let server;
let browser;

before(async () => {
  requireDist(['index.html', 'dalvo_41.js', 'dalvo_41.wasm', 'dalvo_41.data', 'sw.js']);
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

function newContext(options = {}) {
  return browser.newContext({
    viewport: { width: 1280, height: 800 },
    acceptDownloads: true,
    ...options,
  });
}

// A tab of the context on the game, waiting at the menu.
async function openTab(context) {
  await context.addInitScript(recordPayloads);
  const page = collectProblems(await context.newPage());
  await page.goto(server.url);
  await waitFor(page, (state) => state.menuVisible, 'the menu');
  return page;
}

// Presses the next named card through the page's card buttons, as many times as asked, going on
// into the next instructions when one is done.
async function pressNamedCards(page, count) {
  for (let pressed = 0; pressed < count; pressed += 1) {
    const state = await latest(page);
    const [instruction, ...cards] = state.contentBlocks;
    const names = namedCards(instruction.text);
    const foundInTrial = cards.filter((card) => card.color === FOUND_COLOR).length;
    const name = names[foundInTrial];
    // The press lands on the canvas under the card's button, as a player's would.
    const box = await page.locator('#cards .card', { hasText: name }).boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    const found = foundCount(state) + 1;
    await waitFor(page, (next) => next.hudVisible && foundCount(next) === found, `${found} found`);
    if (foundInTrial + 1 === names.length) {
      const where = state.leftLines.join('|');
      await waitFor(
        page,
        (next) => next.hudVisible && next.leftLines.join('|') !== where,
        'the next instruction',
      );
    }
  }
}

// One session with `correct` cards found, left by the top bar's way back to the menu.
async function playSession(page, correct) {
  // Only the tab in front gets animation frames, as in a browser window.
  await page.bringToFront();
  await page.click('#start-button');
  await waitFor(page, (state) => state.hudVisible, 'the first instruction');
  await pressNamedCards(page, correct);
  await page.click('#home-button');
  await waitFor(page, (state) => state.menuVisible, 'the menu again');
}

async function downloadCsv(page) {
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.click('#download-button'),
  ]);
  return readFile(await download.path(), 'utf8');
}

function rowsOf(csv) {
  assert.ok(csv.startsWith(HEADER), 'the header comes first, once');
  assert.ok(csv.endsWith('\r\n'));
  return csv
    .slice(HEADER.length, -2)
    .split('\r\n')
    .filter((line) => line !== '')
    .map((line) => {
      const fields = line.split(',');
      return {
        line,
        status: fields[1],
        startedAt: fields[2],
        correct: Number(fields[7]),
        wrong: Number(fields[8]),
      };
    });
}

function correctCounts(csv) {
  return rowsOf(csv)
    .map((row) => row.correct)
    .sort((a, b) => a - b);
}

function assertStartOrder(rows) {
  const starts = rows.map((row) => row.startedAt);
  assert.deepEqual(starts, [...starts].sort(), 'rows in start-time order');
}

// Every text the storage note shows, in window.__notes, from the page's first paint (an init
// script of the context).
function recordStorageNotes() {
  window.__notes = [];
  document.addEventListener('DOMContentLoaded', () => {
    const note = document.getElementById('storage-note');
    new MutationObserver(() => window.__notes.push(note.textContent)).observe(note, {
      childList: true,
      characterData: true,
      subtree: true,
    });
  });
}

test(
  'sessions in two tabs, then in a tab open since before: a fresh tab downloads every row once',
  { timeout: 120000 },
  async () => {
    const context = await newContext();
    const early = await openTab(context);
    const first = await openTab(context);
    const second = await openTab(context);
    await playSession(first, 1);
    await playSession(second, 2);
    await playSession(first, 3);
    await playSession(second, 4);
    await playSession(early, 5);
    const fresh = await openTab(context);
    const csv = await downloadCsv(fresh);
    assert.deepEqual(correctCounts(csv), [1, 2, 3, 4, 5]);
    const rows = rowsOf(csv);
    assert.deepEqual(
      rows.map((row) => row.status),
      Array(5).fill('stopped'),
    );
    assertStartOrder(rows);
    // Every tab downloads the same file, whichever played what.
    for (const page of [early, first, second]) {
      assert.equal(await downloadCsv(page), csv);
    }
    await screenshot(fresh, 'log-fresh-tab');
    for (const page of [early, first, second, fresh]) {
      assert.deepEqual(page.problems, []);
    }
    await context.close();
  },
);

// Waits until the service worker controls the page and the game has been loaded through it, as
// the installed app is.
async function runFromServiceWorker(page) {
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();
  await waitFor(page, (state) => state.menuVisible, 'the menu from the service worker');
  assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true);
}

test(
  "sessions alternated in the service worker's app and a tab are all kept, once",
  { timeout: 120000 },
  async () => {
    const context = await newContext();
    const app = await openTab(context);
    await runFromServiceWorker(app);
    const tab = await openTab(context);
    await playSession(app, 1);
    await playSession(tab, 2);
    await playSession(app, 3);
    await playSession(tab, 4);
    const fresh = await openTab(context);
    const csv = await downloadCsv(fresh);
    assert.deepEqual(correctCounts(csv), [1, 2, 3, 4]);
    assertStartOrder(rowsOf(csv));
    assert.equal(await downloadCsv(app), csv);
    await context.close();
  },
);

test(
  'a reload and a tab closed mid-game in a second tab each leave their stopped row for the first',
  { timeout: 120000 },
  async () => {
    const context = await newContext();
    const keeper = await openTab(context);
    const other = await openTab(context);
    await other.bringToFront();
    await other.click('#start-button');
    await waitFor(other, (state) => state.hudVisible, 'the first instruction');
    await pressNamedCards(other, 1);
    await other.reload();
    await waitFor(other, (state) => state.menuVisible, 'the menu after the reload');
    await other.click('#start-button');
    await waitFor(other, (state) => state.hudVisible, 'the first instruction again');
    await pressNamedCards(other, 2);
    await other.close({ runBeforeUnload: true });
    await keeper.bringToFront();
    const csv = await downloadCsv(keeper);
    assert.deepEqual(
      rowsOf(csv).map((row) => [row.status, row.correct]),
      [
        ['stopped', 1],
        ['stopped', 2],
      ],
    );
    const fresh = await openTab(context);
    assert.equal(await downloadCsv(fresh), csv);
    await context.close();
  },
);

// IndexedDB refuses every write of this page, as when a tab goes before its write is done.
function refuseIndexedDbWrites() {
  const transaction = IDBDatabase.prototype.transaction;
  IDBDatabase.prototype.transaction = function (stores, mode, options) {
    if (mode === 'readwrite') {
      throw new DOMException('refused', 'InvalidStateError');
    }
    return transaction.call(this, stores, mode, options);
  };
}

test(
  'a row IndexedDB did not take is kept in local storage and moved into the store by the next tab',
  { timeout: 60000 },
  async () => {
    const context = await newContext();
    const refusing = await context.newPage();
    await refusing.addInitScript(refuseIndexedDbWrites);
    await refusing.addInitScript(recordPayloads);
    await refusing.goto(server.url);
    await waitFor(refusing, (state) => state.menuVisible, 'the menu');
    await playSession(refusing, 2);
    const notes = () =>
      refusing.evaluate(
        () =>
          Object.keys(localStorage).filter((key) => key.startsWith('dalvo_41.session_row.')).length,
      );
    assert.equal(await notes(), 1, 'the row waits in local storage');
    assert.deepEqual(correctCounts(await downloadCsv(refusing)), [2]);

    const next = await openTab(context);
    const csv = await downloadCsv(next);
    assert.deepEqual(correctCounts(csv), [2]);
    for (let tries = 0; tries < 100 && (await notes()) > 0; tries += 1) {
      await next.waitForTimeout(20);
    }
    assert.equal(await notes(), 0, 'moved into IndexedDB, the note goes');
    await refusing.close();
    const last = await openTab(context);
    assert.equal(await downloadCsv(last), csv, 'kept once');
    await context.close();
  },
);

test(
  'Escape and Space in one task: the ended session is saved though the next has started in the same frame',
  { timeout: 60000 },
  async () => {
    const context = await newContext();
    const page = await openTab(context);
    await page.click('#start-button');
    await waitFor(page, (state) => state.hudVisible, 'the first instruction');
    await pressNamedCards(page, 1);
    await page.evaluate(() => {
      const canvas = document.getElementById('canvas');
      for (const [key, code, keyCode] of [
        ['Escape', 'Escape', 27],
        [' ', 'Space', 32],
      ]) {
        for (const type of ['keydown', 'keyup']) {
          const event = new KeyboardEvent(type, { key, code, bubbles: true, cancelable: true });
          Object.defineProperty(event, 'keyCode', { value: keyCode });
          canvas.dispatchEvent(event);
        }
      }
    });
    await waitFor(page, (state) => state.hudVisible && foundCount(state) === 0, 'a new game');
    const seen = await page.evaluate(() =>
      window.__payloads.map((text) => JSON.parse(text).menuVisible),
    );
    assert.equal(seen.includes(true, 1), false, 'the menu never showed between the two games');
    // Another tab reads the shared store while the new session still runs.
    const other = await openTab(context);
    assert.deepEqual(
      rowsOf(await downloadCsv(other)).map((row) => [row.status, row.correct]),
      [['stopped', 1]],
    );
    await context.close();
  },
);

// The log as the earlier build kept it: the whole file in IDBFS's database, named after its mount
// point, and a copy of it in local storage.
function writeOldLog({ file, mirror }) {
  localStorage.setItem('dalvo_41.sessions.csv', mirror);
  return new Promise((resolve, reject) => {
    const opening = indexedDB.open('/dalvo_data', 21);
    opening.onupgradeneeded = () => {
      opening.result
        .createObjectStore('FILE_DATA')
        .createIndex('timestamp', 'timestamp', { unique: false });
    };
    opening.onerror = () => reject(opening.error);
    opening.onsuccess = () => {
      const transaction = opening.result.transaction('FILE_DATA', 'readwrite');
      const files = transaction.objectStore('FILE_DATA');
      files.put({ timestamp: new Date(), mode: 16895 }, '/dalvo_data/session_logs');
      files.put(
        { timestamp: new Date(), mode: 33206, contents: new TextEncoder().encode(file) },
        '/dalvo_data/session_logs/dalvo_41_instruction_following_sessions.csv',
      );
      transaction.oncomplete = () => {
        opening.result.close();
        resolve();
      };
    };
  });
}

test(
  'a log saved by the earlier whole-file build is brought over once, its two copies merged',
  { timeout: 60000 },
  async () => {
    const row = (status, start, end, seconds, correct) =>
      `dalvo_41_instruction_following,${status},${start},${end},${seconds},ko,0,${correct},0,0,0,${correct}\r\n`;
    const first = row('stopped', '2025-03-14T09:05:07', '2025-03-14T09:12:31', 444, 17);
    const evening = row('stopped', '2025-03-14T20:00:00', '2025-03-14T20:00:30', 30, 2);
    // Two sessions left at once after no press give the same row; both were played.
    const quick = row('stopped', '2025-03-15T10:00:00', '2025-03-15T10:00:00', 0, 0);
    // The IndexedDB copy is behind the local-storage one, which a tab closing had written last.
    const file = HEADER + first + quick + quick;
    const mirror = HEADER + first + quick + quick + evening;

    const context = await newContext();
    const setup = await context.newPage();
    await setup.goto(server.url + 'guide.txt');
    await setup.evaluate(writeOldLog, { file, mirror });
    await setup.close();

    const page = await openTab(context);
    assert.equal(await downloadCsv(page), HEADER + first + evening + quick + quick);
    assert.equal(
      await page.evaluate(() => localStorage.getItem('dalvo_41.sessions.csv')),
      null,
      'the local-storage copy goes once its rows are in',
    );
    await playSession(page, 1);
    const csv = await downloadCsv(page);
    const rows = rowsOf(csv);
    assert.equal(rows.length, 5);
    assert.equal(csv.startsWith(HEADER + first + evening + quick + quick), true);
    assert.deepEqual([rows[4].status, rows[4].correct], ['stopped', 1]);

    await page.reload();
    await waitFor(page, (state) => state.menuVisible, 'the menu after the reload');
    assert.equal(await downloadCsv(page), csv, 'brought over once');
    const fresh = await openTab(context);
    assert.equal(await downloadCsv(fresh), csv);
    await context.close();
  },
);

function withoutIndexedDb() {
  Object.defineProperty(window, 'indexedDB', { configurable: true, value: undefined });
}

function withoutLocalStorage() {
  Object.defineProperty(window, 'localStorage', {
    configurable: true,
    get: () => {
      throw new DOMException('The operation is insecure.', 'SecurityError');
    },
  });
}

const NOT_KEPT =
  /^이 브라우저에서는 기록을 남겨 둘 수 없습니다\. 게임은 그대로 하실 수 있고, 기록은 이 창을 닫기 전까지 내려받을 수 있습니다\.$/;

test(
  'without IndexedDB the game plays and local storage keeps the rows; with neither it says once that nothing lasts',
  { timeout: 90000 },
  async () => {
    const context = await newContext();
    await context.addInitScript(withoutIndexedDb);
    const page = await openTab(context);
    await playSession(page, 1);
    await page.reload();
    await waitFor(page, (state) => state.menuVisible, 'the menu after the reload');
    await playSession(page, 2);
    const other = await openTab(context);
    assert.deepEqual(correctCounts(await downloadCsv(other)), [1, 2]);
    assert.equal(await page.textContent('#storage-note'), '', 'the rows last, nothing to say');
    assert.deepEqual(page.problems, []);
    await context.close();

    const bare = await newContext();
    await bare.addInitScript(withoutIndexedDb);
    await bare.addInitScript(withoutLocalStorage);
    await bare.addInitScript(recordStorageNotes);
    const lone = await openTab(bare);
    await waitForText(lone, '#storage-note', NOT_KEPT);
    assert.equal(await lone.getAttribute('#storage-note', 'role'), 'status');
    await playSession(lone, 1);
    await playSession(lone, 2);
    assert.deepEqual(
      correctCounts(await downloadCsv(lone)),
      [1, 2],
      "this visit's rows still download",
    );
    const notes = await lone.evaluate(() => window.__notes);
    assert.equal(notes.length, 1, `said once: ${JSON.stringify(notes)}`);
    assert.equal(await lone.isVisible('#storage-note'), true);
    await screenshot(lone, 'log-nothing-kept');
    assert.deepEqual(lone.problems, []);
    await bare.close();
  },
);

test(
  'the download note says the file was handed over only when it was, and says a repeat again',
  { timeout: 60000 },
  async () => {
    const csv =
      HEADER +
      'dalvo_41_instruction_following,stopped,2025-03-14T09:05:07,2025-03-14T09:12:31,444,ko,0,17,3,0,0,17\r\n';
    const page = await openPage(
      browser,
      server.url,
      { width: 1280, height: 800 },
      { acceptDownloads: true },
    );
    await page.evaluate(() => {
      window.__notes = [];
      const note = document.getElementById('menu-note');
      new MutationObserver(() => window.__notes.push(note.textContent)).observe(note, {
        childList: true,
        characterData: true,
        subtree: true,
      });
    });
    await setState(page, MENU);
    const setReader = (how) =>
      page.evaluate(
        ({ how, csv }) => {
          window.Module.dalvoReadLog = {
            rows: () => Promise.resolve(csv),
            none: () => Promise.resolve(null),
            unreadable: () => Promise.reject(new Error('the session log could not be read')),
          }[how];
        },
        { how, csv },
      );
    const downloads = [];
    page.on('download', (download) => downloads.push(download));
    const press = async () => {
      const before = await page.evaluate(() => window.__notes.length);
      await page.click('#download-button');
      for (let tries = 0; tries < 200; tries += 1) {
        const notes = await page.evaluate(() => window.__notes);
        if (notes.length > before && notes.at(-1) !== '') {
          return notes.slice(before);
        }
        await page.waitForTimeout(10);
      }
      throw new Error('no note');
    };
    const cases = [
      { name: 'a log', reader: 'rows', note: '기록 파일을 내려받았습니다.', downloaded: true },
      {
        name: 'the same again',
        reader: 'rows',
        note: '기록 파일을 내려받았습니다.',
        downloaded: true,
      },
      {
        name: 'no rows yet',
        reader: 'none',
        note: '아직 남은 기록이 없습니다. 게임을 한 번 하고 나면 내려받을 수 있습니다.',
        downloaded: false,
      },
      {
        name: 'a store that cannot be read',
        reader: 'unreadable',
        note: '기록 파일을 내려받지 못했습니다. 잠시 뒤에 다시 눌러 주세요.',
        downloaded: false,
      },
      {
        name: 'no file can be made',
        reader: 'rows',
        fault: () => {
          window.__createObjectURL = URL.createObjectURL;
          URL.createObjectURL = () => {
            throw new DOMException('denied', 'SecurityError');
          };
        },
        note: '기록 파일을 내려받지 못했습니다. 잠시 뒤에 다시 눌러 주세요.',
        downloaded: false,
      },
      {
        name: "the link's click is stopped",
        reader: 'rows',
        fault: () => {
          URL.createObjectURL = window.__createObjectURL;
          document.addEventListener(
            'click',
            (event) => event.target.matches('a[download]') && event.preventDefault(),
            true,
          );
        },
        note: '기록 파일을 내려받지 못했습니다. 잠시 뒤에 다시 눌러 주세요.',
        downloaded: false,
      },
    ];
    for (const [index, { name, reader, fault, note, downloaded }] of cases.entries()) {
      await setReader(reader);
      if (fault) {
        await page.evaluate(fault);
      }
      const count = downloads.length;
      const shown = await press();
      // A note is taken away before the next is shown, so one in the same words is seen and read
      // out again.
      assert.deepEqual(shown, index === 0 ? [note] : ['', note], name);
      assert.equal(await page.textContent('#menu-note'), note, name);
      await page.waitForTimeout(downloaded ? 0 : 300);
      assert.equal(downloads.length, count + (downloaded ? 1 : 0), `${name}: downloads`);
      if (downloaded) {
        assert.equal(
          downloads.at(-1).suggestedFilename(),
          'dalvo_41_instruction_following_sessions.csv',
        );
        assert.equal(await readFile(await downloads.at(-1).path(), 'utf8'), csv, name);
      }
    }
    assert.deepEqual(page.errors, []);
    await page.context().close();
  },
);

// The page is hidden, as when the tablet's home button is pressed or another app comes in front.
// Headless Chromium never hides a page of its own accord, so the page is made to say so.
async function hidePage(page) {
  await page.evaluate(() => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    document.dispatchEvent(new Event('visibilitychange'));
  });
}

async function showPage(page) {
  await page.evaluate(() => {
    delete document.visibilityState;
    delete document.hidden;
    document.dispatchEvent(new Event('visibilitychange'));
  });
}

// The records of the shared store as they stand, without the page's code.
function storedRecords(page) {
  return page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const opening = indexedDB.open('dalvo_41.session_log');
        opening.onerror = () => reject(opening.error);
        opening.onsuccess = () => {
          const request = opening.result
            .transaction('rows', 'readonly')
            .objectStore('rows')
            .getAll();
          request.onsuccess = () => {
            opening.result.close();
            resolve(request.result);
          };
          request.onerror = () => reject(request.error);
        };
      }),
  );
}

async function readBoth(page) {
  return page.evaluate(async () => [
    await window.Module.dalvoReadLog(),
    await window.Module.dalvoReadLog('levels'),
  ]);
}

const LEVELS_HEADER =
  '\ufeff시작 시각,사용자,단계,지시 길이,카드 수,맞게 누름,잘못 누름,단계 마침,걸린 시간(초),사용자 ID\r\n';

function levelRowsOf(csv) {
  assert.ok(csv.startsWith(LEVELS_HEADER), 'the levels header comes first, once');
  return csv
    .slice(LEVELS_HEADER.length)
    .split('\r\n')
    .filter((line) => line !== '')
    .map((line) => line.split(','));
}

test(
  'a session hidden, shown again and then ended leaves its rows once, as they ended',
  { timeout: 90000 },
  async () => {
    const context = await newContext();
    const page = await openTab(context);
    await page.click('#start-button');
    await waitFor(page, (state) => state.hudVisible, 'the first instruction');
    await pressNamedCards(page, 1);
    await hidePage(page);
    // Another tab sees the session so far while this one is hidden.
    const other = await openTab(context);
    assert.deepEqual(
      rowsOf(await downloadCsv(other)).map((row) => [row.status, row.correct]),
      [['stopped', 1]],
    );
    await showPage(page);
    await page.bringToFront();
    await pressNamedCards(page, 2);
    // Hidden once more, its rows as they stand then replace the first ones.
    await hidePage(page);
    await showPage(page);
    await pressNamedCards(page, 2);
    await page.click('#home-button');
    await waitFor(page, (state) => state.menuVisible, 'the menu again');

    for (const tab of [page, other, await openTab(context)]) {
      const [sessions, levels] = await readBoth(tab);
      assert.deepEqual(
        rowsOf(sessions).map((row) => [row.status, row.correct]),
        [['stopped', 5]],
      );
      // Two instructions of two cards: level 1 still being played, five found.
      assert.deepEqual(
        levelRowsOf(levels).map((row) => row.slice(2, 8)),
        [['1', '2', '8', '5', '0', '아니요']],
      );
    }
    const stored = await storedRecords(page);
    assert.equal(stored.length, 2, 'one session record, one level record');
    assert.equal(
      stored.some((entry) => entry.provisional),
      false,
      'the real rows replaced the provisional ones',
    );

    // A session hidden and then closed with its tab: the row pagehide writes replaces the kept one.
    await page.bringToFront();
    await page.click('#start-button');
    await waitFor(page, (state) => state.hudVisible, 'the next game');
    await pressNamedCards(page, 3);
    await hidePage(page);
    await page.close({ runBeforeUnload: true });
    const [sessions, levels] = await readBoth(other);
    assert.deepEqual(
      rowsOf(sessions).map((row) => row.correct),
      [5, 3],
    );
    assert.equal(levelRowsOf(levels).length, 2);
    assert.deepEqual(page.problems, []);
    await context.close();
  },
);

// A browser of its own on a profile of its own, started as a tablet would, so that it can be
// killed as a tablet kills it: at once, without a pagehide or a word to its pages.
async function launchKillable(profile) {
  const args = [
    '--headless',
    `--user-data-dir=${profile}`,
    '--remote-debugging-port=0',
    '--no-first-run',
    '--disable-gpu',
    '--disable-quic',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ];
  if (process.getuid?.() === 0) {
    args.push('--no-sandbox');
  }
  const child = spawn(chromiumPath(), args, {
    stdio: ['ignore', 'ignore', 'pipe'],
    detached: true,
  });
  const address = await new Promise((resolve, reject) => {
    let said = '';
    const timer = setTimeout(() => reject(new Error(`no DevTools address: ${said}`)), 20000);
    child.stderr.on('data', (text) => {
      said += text;
      const found = /DevTools listening on (ws:\S+)/.exec(said);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    });
  });
  const killable = await chromium.connectOverCDP(address);
  const exited = new Promise((resolve) => child.on('exit', resolve));
  return {
    context: killable.contexts()[0],
    kill: async () => {
      process.kill(-child.pid, 'SIGKILL');
      await exited;
    },
  };
}

// How many times the browser below is killed; DALVO_KILLED_RUNS=20 or more for a longer trial.
const KILLED_RUNS = Number(process.env.DALVO_KILLED_RUNS || 10);

test(
  'a browser killed while its page is hidden mid-game keeps the session and its levels, run after run',
  { timeout: 60000 + KILLED_RUNS * 15000 },
  async () => {
    const profile = await mkdtemp(path.join(os.tmpdir(), 'dalvo-killed-'));
    const played = [];
    try {
      for (let run = 0; run <= KILLED_RUNS; run += 1) {
        const { context, kill } = await launchKillable(profile);
        try {
          await context.addInitScript(recordPayloads);
          const page = collectProblems(await context.newPage());
          await page.goto(server.url);
          await waitFor(page, (state) => state.menuVisible, 'the menu');
          // What the runs before left behind, each once.
          const [sessions, levels] = await readBoth(page);
          if (run === 0) {
            assert.equal(sessions, null);
          } else {
            assert.ok(
              sessions !== null && levels !== null,
              `run ${run}: the killed browser's rows are there`,
            );
            assert.deepEqual(
              rowsOf(sessions).map((row) => [row.status, row.correct]),
              played.map((n) => ['stopped', n]),
              `run ${run}`,
            );
            assert.deepEqual(
              levelRowsOf(levels).map((row) => [row[2], row[5], row[7]]),
              played.map((n) => ['1', String(n), '아니요']),
              `run ${run}`,
            );
          }
          if (run === KILLED_RUNS) {
            assert.deepEqual(page.problems, []);
            break;
          }
          const correct = 1 + (run % 3);
          await page.click('#start-button');
          await waitFor(page, (state) => state.hudVisible, 'the first instruction');
          await pressNamedCards(page, correct);
          await hidePage(page);
          // Killed once the store has this run's rows too (a tablet does it seconds or minutes
          // later); a killed session's rows stay provisional.
          for (let tries = 0; tries < 500; tries += 1) {
            if (
              (await storedRecords(page)).filter((entry) => entry.provisional).length ===
              2 * (run + 1)
            ) {
              break;
            }
            await page.waitForTimeout(10);
          }
          played.push(correct);
          assert.deepEqual(page.problems, []);
        } finally {
          await kill();
        }
      }
    } finally {
      await rm(profile, { recursive: true, force: true });
    }
  },
);

test(
  'one note in local storage that cannot be read costs only itself',
  { timeout: 60000 },
  async () => {
    const row = (correct) =>
      `dalvo_41_instruction_following,stopped,2025-03-14T09:0${correct}:00,2025-03-14T09:10:00,60,ko,0,${correct},0,0,0,${correct}\r\n`;
    const context = await newContext();
    const setup = await context.newPage();
    await setup.goto(server.url + 'guide.txt');
    await setup.evaluate((rows) => {
      rows.forEach((text, index) => {
        const id = `2025-03-14T09:0${index + 1}:00 note-${index}`;
        localStorage.setItem(
          `dalvo_41.session_row.${id}`,
          JSON.stringify({
            id,
            startedAt: `2025-03-14T09:0${index + 1}:00`,
            endedAt: '',
            order: index,
            row: text,
          }),
        );
      });
      // Cut off by a tab that closed while it wrote, or written by something else altogether.
      localStorage.setItem(
        'dalvo_41.session_row.2025-03-14T09:02:30 cut',
        '{"id":"2025-03-14T09:02:30 cut","row":"dal',
      );
      localStorage.setItem('dalvo_41.session_row.2025-03-14T09:04:30 odd', 'not json at all');
      localStorage.setItem('dalvo_41.session_row.2025-03-14T09:00:30 empty', '');
    }, [1, 2, 3, 4, 5].map(row));
    await setup.close();
    const page = await openTab(context);
    assert.deepEqual(correctCounts(await downloadCsv(page)), [1, 2, 3, 4, 5]);
    await playSession(page, 1);
    assert.deepEqual(correctCounts(await downloadCsv(await openTab(context))), [1, 1, 2, 3, 4, 5]);
    assert.deepEqual(page.problems, []);
    await context.close();
  },
);

// Local storage full and IndexedDB refusing every write: no row outlives the visit.
function fillLocalStorage() {
  Storage.prototype.setItem = function () {
    throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
  };
}

test(
  'when no storage takes a row the page says once, calmly, that records are not kept',
  { timeout: 90000 },
  async () => {
    const context = await newContext();
    await context.addInitScript(refuseIndexedDbWrites);
    await context.addInitScript(fillLocalStorage);
    await context.addInitScript(recordStorageNotes);
    const page = await openTab(context);
    assert.equal(
      await page.textContent('#storage-note'),
      '',
      'nothing to say before a row is lost',
    );
    await playSession(page, 1);
    await waitForText(page, '#storage-note', NOT_KEPT);
    await playSession(page, 2);
    assert.deepEqual(
      correctCounts(await downloadCsv(page)),
      [1, 2],
      "this visit's rows still download",
    );
    assert.equal((await page.evaluate(() => window.__notes)).length, 1, 'said once');
    assert.equal(await page.isVisible('#storage-note'), true);
    // The download's note and this one both stand, one below the other.
    await waitForText(page, '#menu-note', /^기록 파일을 내려받았습니다\.$/);
    const [download, storage] = await Promise.all(
      ['#menu-note', '#storage-note'].map((id) => page.locator(id).boundingBox()),
    );
    assert.ok(
      download.y + download.height <= storage.y,
      `apart: ${JSON.stringify([download, storage])}`,
    );
    await screenshot(page, 'log-storage-full');
    assert.deepEqual(page.problems, []);
    await context.close();
  },
);
