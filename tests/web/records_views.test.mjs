// The records dialog's month calendar with its previous and next months, rows of players the
// device does not know, and the dialog printed to PDF: one page of A4 and one of Letter, its
// Korean words whole.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startServer, launchBrowser, requireDist, screenshot, shotDir } from './harness.mjs';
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

// Sessions `back` days ago (each with its level row), handed over as the game hands them.
async function keepDays(page, days, extraLevels = []) {
  await page.evaluate(
    ({ days, extraLevels }) => {
      const pad = (n) => String(n).padStart(2, '0');
      const day = (back) => {
        const date = new Date();
        date.setDate(date.getDate() - back);
        return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
      };
      for (const back of days) {
        window.Module.dalvoKeepRows(
          `dalvo_41_instruction_following,stopped,${day(back)}T10:00:00,x,300,ko,0,8,1,0,0,8\r\n`,
        );
        window.Module.dalvoKeepLevelRows(`${day(back)} 10:00:00,기본,2,2,8,8,1,예,300\r\n`);
      }
      for (const [back, row] of extraLevels) {
        window.Module.dalvoKeepLevelRows(`${day(back)} ${row}\r\n`);
      }
    },
    { days, extraLevels },
  );
}

async function openRecords(page) {
  await page.click('#records-button');
  await page.locator('#records-dialog[open]').waitFor();
}

const calendar = (page) =>
  page.evaluate(() => ({
    title: document.querySelector('.records-month h3').textContent,
    played: [...document.querySelectorAll('#records-calendar td.played')].map((cell) =>
      cell.innerText.replace(/\s+/g, ' '),
    ),
    previous: document.querySelector('#records-month-previous').disabled,
    next: document.querySelector('#records-month-next').disabled,
  }));

test('the month calendar goes back to the first month played', { timeout: 60000 }, async () => {
  const page = await openGame(browser, server.url, { width: 1280, height: 800 });
  // Today, and a day of the month before last.
  const now = new Date();
  const earlier = new Date(now.getFullYear(), now.getMonth() - 2, 10);
  // Days between the two midnights: from now, an afternoon would round up to a day more.
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  const back = Math.round((today - earlier) / 86400000);
  await keepDays(page, [0, back]);
  await openRecords(page);
  const title = (date) => `${date.getFullYear()}년 ${date.getMonth() + 1}월: 한 날과 한 시간`;
  assert.deepEqual(await calendar(page), {
    title: title(now),
    played: [`${now.getDate()} 5분`],
    previous: false,
    next: true,
  });
  await page.locator('.records-month').scrollIntoViewIfNeeded();
  await screenshot(page, 'records-month');
  await page.click('#records-month-previous');
  const between = new Date(now.getFullYear(), now.getMonth() - 1, 1);
  assert.deepEqual(await calendar(page), {
    title: title(between),
    played: [],
    previous: false,
    next: false,
  });
  await page.click('#records-month-previous');
  const first = await calendar(page);
  assert.equal(first.title, title(earlier));
  assert.deepEqual(first.played, [`${earlier.getDate()} 5분`]);
  assert.equal(first.previous, true);
  await page.click('#records-month-next');
  await page.click('#records-month-next');
  assert.equal((await calendar(page)).title, title(now));
  assert.deepEqual(page.problems, []);
  await page.context().close();
});

// Level rows of players by ids no list knows, one of them markup: this player's figures are as
// before, and nothing of theirs reaches the dialog.
test('rows of unknown players change nothing of this one', { timeout: 60000 }, async () => {
  const page = await openGame(browser, server.url, { width: 1280, height: 800 });
  await keepDays(page, [0, 1]);
  await openRecords(page);
  const before = await page.locator('#records-body').innerHTML();
  await page.click('#records-close');
  await keepDays(
    page,
    [],
    [
      [0, '08:00:00,<script>,5,2,8,8,0,예,30,<script>alert(1)</script>'],
      [1, '11:00:00,"a,b",20,4,12,40,0,예,30,"x\n""y"""'],
      [1, '12:00:00,gone,3,2,8,8,0,예,30,gone'],
    ],
  );
  await openRecords(page);
  assert.equal(await page.locator('#records-body').innerHTML(), before);
  assert.equal(await page.locator('#records-body script').count(), 0);
  assert.deepEqual(page.problems, []);
  await page.context().close();
});

// The whole text of a PDF by page, as poppler's pdftotext lays it out.
function pdfPages(file) {
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  const pages = Number(/^Pages:\s+(\d+)/m.exec(info)[1]);
  const size = /^Page size:\s+(.*)$/m.exec(info)[1];
  const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
  return { pages, size, text };
}

test('the dialog prints on one page of A4 and of Letter', { timeout: 90000 }, async () => {
  const page = await openGame(browser, server.url, { width: 1280, height: 800 });
  // Eight weeks of daily play: every part of the dialog as full as it gets.
  await keepDays(
    page,
    Array.from({ length: 56 }, (_, back) => back),
  );
  await openRecords(page);
  const dir = mkdtempSync(path.join(tmpdir(), 'records-print-'));
  for (const format of ['A4', 'Letter']) {
    const file = path.join(dir, `records-${format}.pdf`);
    writeFileSync(file, await page.pdf({ format, printBackground: true }));
    const printed = pdfPages(file);
    assert.equal(printed.pages, 1, `${format}: ${printed.pages} pages`);
    assert.match(printed.size, format === 'A4' ? /\(A4\)/ : /\(letter\)/);
    // The same words as the screen, each whole on its line.
    for (const words of [
      '가장 높은 단계',
      '실수 없이 한 지시',
      '맞게 누른 비율',
      '맞게 누름 / 잘못 누름',
      '걸린 시간',
      '14일 동안 한 시간',
    ]) {
      assert.ok(printed.text.includes(words), `${format}: ${words}`);
    }
    assert.ok(!printed.text.includes('인쇄하기'), 'the buttons are not printed');
    execFileSync('pdftoppm', [
      '-r',
      '80',
      '-png',
      '-singlefile',
      file,
      path.join(shotDir, `records-print-${format}`),
    ]);
  }
  assert.deepEqual(page.problems, []);
  await page.context().close();
});
