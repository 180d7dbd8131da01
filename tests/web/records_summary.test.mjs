// The page's "지난 기록" takes its figures from the game, which reads the rows by the desktop
// records screen's rules: where the page once read them its own way, the desktop's rule holds.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, requireDist, screenshot } from './harness.mjs';
import { openGame } from './game_page.mjs';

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

// Keeps today's rows (`{sessions, levels}`, each a list of rows after their day's date) and opens
// the dialog; what it shows, as a carer reads it, and a screenshot of it when `shot` names one.
async function shownFor(page, rows, shot) {
  await page.evaluate(({ sessions, levels }) => {
    const pad = (n) => String(n).padStart(2, '0');
    const date = new Date();
    const today = `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
    const text = (list, sep) => list.map((row) => `${today}${sep}${row}\r\n`).join('');
    window.Module.dalvoKeepRows(
      sessions.map((row) => `dalvo_41_instruction_following,stopped,${today}T${row}\r\n`).join(''),
    );
    window.Module.dalvoKeepLevelRows(text(levels, ' '));
  }, rows);
  await page.click('#records-button');
  await page.locator('#records-dialog[open]').waitFor();
  const shown = await page.evaluate(() => ({
    counts: [...document.querySelectorAll('#records-chart .count')].map((node) => node.textContent),
    figures: [...document.querySelectorAll('.records-figure')].map((node) =>
      node.innerText.replace(/\s+/g, ' '),
    ),
    rows: [...document.querySelectorAll('#records-sessions tr')]
      .slice(1)
      .map((row) => [...row.cells].map((cell) => cell.textContent).slice(1)),
  }));
  if (shot) {
    await screenshot(page, shot);
  }
  await page.click('#records-close');
  return shown;
}

const SESSION_SECOND = '09:05:07';
const session = (seconds, correct, wrong) =>
  `${SESSION_SECOND},x,${seconds},ko,0,${correct},${wrong},0,0,${correct}`;

test('two sessions that started in the same second stay two', { timeout: 60000 }, async () => {
  const page = await openGame(browser, server.url, { width: 1280, height: 800 });
  const shown = await shownFor(
    page,
    {
      sessions: [session(1200, 36, 4), session(45, 3, 1)],
      levels: [`${SESSION_SECOND},기본,6,2,8,8,1,예,250`],
    },
    'records-same-second',
  );
  assert.deepEqual(shown.rows, [
    ['45초', '단계 6', '3 / 1', '멈춤'],
    ['20분', '단계 6', '36 / 4', '멈춤'],
  ]);
  assert.deepEqual(page.problems, []);
  await page.context().close();
});

// Rows the page once counted and the desktop never did: a level past the last, a session of
// another game; and a NUL inside a row, which costs that row and not the rest of the text.
test('rows the desktop refuses count nothing on the page either', { timeout: 60000 }, async () => {
  const page = await openGame(browser, server.url, { width: 1280, height: 800 });
  const shown = await shownFor(page, {
    sessions: [session(600, 8, 0)],
    levels: [
      '08:00:00,기본,21,2,8,8,0,예,30',
      '08:00:00,기본,4,2,8\u00008,0,예,30',
      `${SESSION_SECOND},기본,3,2,8,8,2,예,250`,
    ],
  });
  await page.evaluate(() => {
    const date = new Date();
    const pad = (n) => String(n).padStart(2, '0');
    const today = `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
    window.Module.dalvoKeepRows(`other_game,completed,${today}T10:00:00,x,30,ko,0,8,0,0,0,8\r\n`);
  });
  const again = await shownFor(page, { sessions: [], levels: [] });
  for (const figures of [shown, again]) {
    assert.deepEqual(figures.counts, ['4']);
    assert.deepEqual(figures.figures, [
      '가장 높은 단계 단계 3',
      '실수 없이 한 지시 50%',
      '맞게 누른 비율 80%',
      '14일 동안 한 시간 10분',
    ]);
    assert.deepEqual(figures.rows, [['10분', '단계 3', '8 / 0', '멈춤']]);
  }
  assert.deepEqual(page.problems, []);
  await page.context().close();
});
