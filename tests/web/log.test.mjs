// The session log in the browser: every tab of the origin, the installed app among them, adds its
// rows to one shared store, and the download gathers them all, each once, in start-time order.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { startServer, launchBrowser, requireDist, recordPayloads, screenshot } from './harness.mjs';
import { collectProblems, latest, waitFor, namedCards, foundCount } from './game_page.mjs';

const HEADER = 'game,status,started_at,ended_at,duration_seconds,language,levels_cleared,' +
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
  return browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true, ...options });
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
      await waitFor(page, (next) => next.hudVisible && next.leftLines.join('|') !== where, 'the next instruction');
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
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-button')]);
  return readFile(await download.path(), 'utf8');
}

function rowsOf(csv) {
  assert.ok(csv.startsWith(HEADER), 'the header comes first, once');
  assert.ok(csv.endsWith('\r\n'));
  return csv.slice(HEADER.length, -2).split('\r\n').filter((line) => line !== '').map((line) => {
    const fields = line.split(',');
    return { line, status: fields[1], startedAt: fields[2], correct: Number(fields[7]), wrong: Number(fields[8]) };
  });
}

function correctCounts(csv) {
  return rowsOf(csv).map((row) => row.correct).sort((a, b) => a - b);
}

function assertStartOrder(rows) {
  const starts = rows.map((row) => row.startedAt);
  assert.deepEqual(starts, [...starts].sort(), 'rows in start-time order');
}

test('sessions in two tabs, then in a tab open since before: a fresh tab downloads every row once', { timeout: 120000 }, async () => {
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
  assert.deepEqual(rows.map((row) => row.status), Array(5).fill('stopped'));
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
});
