// "지난 기록" on the page: the levels file kept beside the session log in the browser's shared
// store and downloaded on its own, and the records dialog read from both, with its SVG chart, its
// figures and its print stylesheet.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { startServer, launchBrowser, requireDist, recordPayloads, screenshot } from './harness.mjs';
import { collectProblems, latest, waitFor, namedCards, foundCount } from './game_page.mjs';

const LEVELS_HEADER =
  '\ufeff시작 시각,사용자,단계,지시 길이,카드 수,맞게 누름,잘못 누름,단계 마침,걸린 시간(초),사용자 ID\r\n';
const FOUND_COLOR = '#707884';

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

async function openTab(viewport = { width: 1280, height: 800 }) {
  const context = await browser.newContext({ viewport, acceptDownloads: true });
  await context.addInitScript(recordPayloads);
  const page = collectProblems(await context.newPage());
  await page.goto(server.url);
  await waitFor(page, (state) => state.menuVisible, 'the menu');
  return { context, page };
}

// A week of play ending today, handed to the store as the game hands its rows over, and a
// session of three weeks ago that the fortnight leaves out (the sessions table still lists it); a
// row of another player, by its id in a tenth field, is not counted.
async function keepWeek(page) {
  await page.evaluate(() => {
    const pad = (n) => String(n).padStart(2, '0');
    const day = (back) => {
      const date = new Date();
      date.setDate(date.getDate() - back);
      return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
    };
    const session = (back, time, seconds, correct, wrong) =>
      `dalvo_41_instruction_following,stopped,${day(back)}T${time},${day(back)}T23:59:00,${seconds},ko,0,` +
      `${correct},${wrong},0,0,${correct}\r\n`;
    const level = (back, time, player, ...rest) =>
      `${day(back)} ${time},${player},${rest.join(',')}\r\n`;
    const keep = window.Module.dalvoKeepRows;
    const keepLevels = window.Module.dalvoKeepLevelRows;
    keep(session(20, '10:00:00', 600, 24, 0));
    keepLevels(level(20, '10:00:00', '기본', 9, 3, 12, 24, 0, '예', 300));
    keep(session(6, '10:00:00', 750, 20, 2));
    keepLevels(
      level(6, '10:00:00', '기본', 1, 2, 8, 8, 1, '예', 200) +
        level(6, '10:00:00', '기본', 2, 2, 8, 8, 1, '예', 190) +
        level(6, '10:00:00', '기본', 3, 2, 8, 4, 0, '아니요', 100),
    );
    keep(session(4, '09:30:00', 1500, 40, 5));
    keepLevels(
      [0, 1, 2, 0, 2]
        .map((wrong, index) => level(4, '09:30:00', '기본', index + 1, 2, 8, 8, wrong, '예', 300))
        .join(''),
    );
    keep(session(2, '14:00:00', 45, 3, 1));
    keepLevels(level(2, '14:00:00', '기본', 1, 2, 8, 3, 1, '아니요', 45));
    keepLevels(level(1, '10:00:00', '민수', 12, 3, 12, 12, 0, '예', 100, 'p2'));
    keep(session(0, '09:05:07', 1200, 36, 4));
    keepLevels(
      level(0, '09:05:07', '기본', 6, 2, 8, 8, 1, '예', 250) +
        level(0, '09:05:07', '기본', 7, 2, 8, 8, 0, '예', 250) +
        level(0, '09:05:07', '기본', 8, 3, 12, 12, 2, '예', 400) +
        level(0, '09:05:07', '기본', 9, 3, 12, 8, 1, '아니요', 300),
    );
  });
}

// Presses the next named card through the page's card buttons, going on into the next
// instruction when one is done.
async function pressNamedCards(page, count) {
  for (let pressed = 0; pressed < count; pressed += 1) {
    const state = await latest(page);
    const [instruction, ...cards] = state.contentBlocks;
    const names = namedCards(instruction.text);
    const foundInTrial = cards.filter((card) => card.color === FOUND_COLOR).length;
    const box = await page.locator('#cards .card', { hasText: names[foundInTrial] }).boundingBox();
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

async function openRecords(page) {
  await page.click('#records-button');
  await page.locator('#records-dialog[open]').waitFor();
}

// What the dialog shows, as a carer reads it.
async function shownRecords(page) {
  return page.evaluate(() => ({
    bars: [...document.querySelectorAll('#records-chart .bar')].length,
    counts: [...document.querySelectorAll('#records-chart .count')].map((node) => node.textContent),
    days: [...document.querySelectorAll('#records-chart .day')].map((node) => node.textContent),
    figures: [...document.querySelectorAll('.records-figure')].map((node) =>
      node.innerText.replace(/\s+/g, ' '),
    ),
    period: document.querySelector('.records-period')?.textContent ?? null,
    explain: document.querySelector('.records-explain')?.innerText ?? null,
    weeks: [...document.querySelectorAll('#records-weeks tr')]
      .slice(1)
      .map((row) => [...row.cells].map((cell) => cell.textContent)),
    weekdays: [...document.querySelectorAll('#records-chart .weekday')].map(
      (node) => node.textContent,
    ),
    rows: [...document.querySelectorAll('#records-sessions tr')]
      .slice(1)
      .map((row) => [...row.cells].map((cell) => cell.textContent)),
    none: document.querySelector('.records-none')?.textContent ?? null,
    focused: document.activeElement?.id,
  }));
}

test(
  'the records dialog shows the week of both files, and prints on its own',
  { timeout: 60000 },
  async () => {
    const { context, page } = await openTab();
    await keepWeek(page);
    await openRecords(page);
    const shown = await shownRecords(page);
    assert.equal(shown.bars, 4);
    assert.deepEqual(shown.counts, ['10', '20', '1', '14']);
    assert.equal(shown.days.length, 14);
    assert.deepEqual(shown.figures, [
      '가장 높은 단계 단계 9',
      '실수 없이 한 지시 73%',
      '맞게 누른 비율 89%',
      '14일 동안 한 시간 58분',
    ]);
    // Whose records and which days, with the year and the weekdays, as the game words them.
    assert.match(
      shown.period,
      /^기본님 · \d{4}년 \d+월 \d+일\([일월화수목금토]\) – (\d{4}년 )?\d+월 \d+일\([일월화수목금토]\)$/,
    );
    assert.equal(shown.weekdays.length, 14);
    const weekday = '일월화수목금토'[new Date().getDay()];
    assert.equal(shown.weekdays[13], weekday);
    assert.equal(
      shown.explain,
      '실수 없이 한 지시: 끝낸 지시 가운데 한 번도 잘못 누르지 않은 지시의 비율입니다.\n' +
        '맞게 누른 비율: 누른 카드 가운데 맞게 누른 카드의 비율입니다.',
    );
    // The eight weeks, this one last; weeks without play say so in words.
    assert.equal(shown.weeks.length, 8);
    assert.ok(shown.weeks.some((week) => week[3] === '아직 없음'));
    assert.ok(shown.weeks.every((week) => /^\d+월 \d+일 주$/.test(week[0])));
    assert.equal(shown.rows.length, 5);
    assert.deepEqual(shown.rows[0].slice(1), ['20분', '단계 9', '36 / 4', '멈춤']);
    assert.deepEqual(shown.rows[1].slice(1), ['45초', '단계 1', '3 / 1', '멈춤']);
    assert.deepEqual(shown.rows[3].slice(1), ['12분', '단계 3', '20 / 2', '멈춤']);
    assert.match(shown.rows[0][0], /^\d+월 \d+일 09:05$/);
    assert.equal(shown.none, null);
    assert.equal(shown.focused, 'records-close');
    // The chart is described for a screen reader.
    assert.match(
      await page.getAttribute('#records-chart', 'aria-label'),
      /^최근 14일 날마다 한 지시 수: .*14개$/,
    );
    await screenshot(page, 'records-dialog');

    // Printed: the records alone, without the buttons or the game behind them.
    const printButton = page.locator('#records-print');
    assert.equal(await printButton.count(), 1);
    await page.emulateMedia({ media: 'print' });
    assert.equal(await printButton.isVisible(), false);
    assert.equal(await page.locator('#menu').isVisible(), false);
    assert.equal(await page.locator('#records-chart').isVisible(), true);
    await page.screenshot({
      path: `${process.env.DALVO_SHOT_DIR || '/tmp/page-shots'}/records-print.png`,
      fullPage: true,
    });
    await page.emulateMedia({ media: 'screen' });

    // Tab goes round the dialog's own buttons only.
    const tabbed = [];
    for (let step = 0; step < 3; step += 1) {
      await page.keyboard.press('Tab');
      tabbed.push(await page.evaluate(() => document.activeElement.id));
    }
    // The month's buttons that can be pressed come first.
    const steps = await page.$$eval('#records-dialog .records-step:not([disabled])', (buttons) =>
      buttons.map((button) => button.id),
    );
    assert.deepEqual(
      tabbed,
      [...steps, 'records-print', 'records-download', 'records-close'].slice(0, 3),
    );

    // Closed by its button or by Escape, the focus back on the menu's button.
    await page.click('#records-close');
    assert.equal(await page.locator('#records-dialog').evaluate((dialog) => dialog.open), false);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'records-button');
    await openRecords(page);
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#records-dialog').evaluate((dialog) => dialog.open), false);
    assert.equal((await latest(page)).menuVisible, true);
    assert.deepEqual(page.problems, []);
    await context.close();
  },
);

// Rows no build of the game writes, among the week's: a start of one digit for the day, a day the
// calendar lacks, counts with a sign, a space or a fraction, a level beyond any safe integer.
async function keepOddRows(page) {
  await page.evaluate(() => {
    const date = new Date();
    const month = String(date.getMonth() + 1).padStart(2, '0');
    const today = `${date.getFullYear()}-${month}-${String(date.getDate()).padStart(2, '0')}`;
    const levels = [
      `${date.getFullYear()}-${month}-1 10:00:00,기본,5,2,8,8,0,예,30`,
      `${date.getFullYear()}-02-30 10:00:00,기본,5,2,8,8,0,예,30`,
      `${today} 08:00:00,기본,+4,2,8,8,0,예,30`,
      `${today} 08:00:00,기본,4,2,8, 9,0,예,30`,
      `${today} 08:00:00,기본,4,2,8,8,-1,예,30`,
      `${today} 08:00:00,기본,4,2,8,8.5,0,예,30`,
      `${today} 08:00:00,기본,99999999999999999999,2,8,8,0,예,30`,
      `${today}T08:00:00Z,기본,4,2,8,8,0,예,30`,
    ];
    window.Module.dalvoKeepLevelRows(levels.map((row) => `${row}\r\n`).join(''));
    window.Module.dalvoKeepRows(
      `dalvo_41_instruction_following,stopped,${date.getFullYear()}-${month}-1T10:00:00,x,30,ko,0,8,0,0,0,8\r\n` +
        `dalvo_41_instruction_following,stopped,${today}T25:00,x,30,ko,0,8,0,0,0,8\r\n`,
    );
  });
}

test('odd rows among the records cost only themselves', { timeout: 60000 }, async () => {
  const { context, page } = await openTab();
  await keepWeek(page);
  await openRecords(page);
  const week = await shownRecords(page);
  await page.click('#records-close');
  await keepOddRows(page);
  await openRecords(page);
  assert.deepEqual(await shownRecords(page), week);
  assert.equal(week.rows.length, 5);
  assert.deepEqual(week.counts, ['10', '20', '1', '14']);
  assert.deepEqual(page.problems, []);
  await context.close();
});

test(
  'on a phone held sideways the dialog fits its width and scrolls',
  { timeout: 60000 },
  async () => {
    const { context, page } = await openTab({ width: 844, height: 390 });
    await keepWeek(page);
    await openRecords(page);
    const box = await page.locator('#records-dialog').boundingBox();
    assert.ok(
      box.x >= 0 && box.x + box.width <= 844,
      `the dialog lies within the width: ${JSON.stringify(box)}`,
    );
    assert.equal(await page.locator('#records-print').isVisible(), true);
    await screenshot(page, 'records-dialog-phone');
    await context.close();
  },
);

test('with no records yet the dialog says so in one line', { timeout: 60000 }, async () => {
  const { context, page } = await openTab();
  await openRecords(page);
  const shown = await shownRecords(page);
  assert.equal(shown.none, '아직 기록이 없습니다. 게임을 한 번 하시면 여기에 보입니다.');
  assert.equal(await page.locator('#records-chart').count(), 0);
  await page.click('#records-download');
  assert.equal(await page.textContent('#records-note'), '아직 내려받을 단계별 기록이 없습니다.');
  await screenshot(page, 'records-empty');
  await context.close();
});

// A game played on the page: its level row is kept beside its session row and downloaded as the
// levels file, and the session log's download is as it was.
test('a played level reaches the levels file and the dialog', { timeout: 60000 }, async () => {
  const { context, page } = await openTab();
  await page.click('#start-button');
  await waitFor(page, (state) => state.hudVisible, 'the first instruction');
  await pressNamedCards(page, 3);
  await page.click('#home-button');
  await waitFor(page, (state) => state.menuVisible, 'the menu again');

  await openRecords(page);
  const shown = await shownRecords(page);
  assert.deepEqual(shown.counts, ['1']);
  assert.equal(shown.rows.length, 1);
  assert.deepEqual(shown.rows[0].slice(2), ['단계 1', '3 / 0', '멈춤']);
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.click('#records-download'),
  ]);
  assert.equal(download.suggestedFilename(), 'dalvo_41_levels.csv');
  const csv = await readFile(await download.path(), 'utf8');
  assert.ok(csv.startsWith(LEVELS_HEADER), csv);
  const rows = csv
    .slice(LEVELS_HEADER.length)
    .split('\r\n')
    .filter((line) => line !== '');
  assert.equal(rows.length, 1);
  assert.match(rows[0], /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,기본,1,2,8,3,0,아니요,\d+$/);
  assert.equal(await page.textContent('#records-note'), '단계별 기록 파일을 내려받았습니다.');
  await page.click('#records-close');

  // The session log holds the session's row alone: no level row among them.
  const [sessions] = await Promise.all([
    page.waitForEvent('download'),
    page.click('#download-button'),
  ]);
  const log = await readFile(await sessions.path(), 'utf8');
  assert.equal(log.split('\r\n').filter((line) => line !== '').length, 2);
  assert.match(log.split('\r\n')[1], /^dalvo_41_instruction_following,stopped,.*,ko,0,3,0,0,0,3$/);
  assert.deepEqual(page.problems, []);
  await context.close();
});

// A level is timed by the clock, not by the game's frames: the page rests between presses and
// runs none then.
test(
  'a level left resting for seconds is written with the seconds it took, and so is its session',
  { timeout: 60000 },
  async () => {
    const { context, page } = await openTab();
    await page.click('#start-button');
    await waitFor(page, (state) => state.hudVisible, 'the first instruction');
    await pressNamedCards(page, 1);
    await page.waitForTimeout(7000);
    await page.click('#home-button');
    await waitFor(page, (state) => state.menuVisible, 'the menu again');
    const [states, times] = await page.evaluate(() => [
      window.__payloads.map((text) => JSON.parse(text)),
      window.__payloadTimes,
    ]);
    const started = states.findIndex((state) => state.hudVisible);
    const ended = states.findIndex((state, index) => index > started && state.menuVisible);
    const elapsed = (times[ended] - times[started]) / 1000;
    const levels = await page.evaluate(() => window.Module.dalvoReadLog('levels'));
    const rows = levels
      .split('\r\n')
      .slice(1)
      .filter((line) => line !== '');
    assert.equal(rows.length, 1);
    const seconds = Number(rows[0].split(',')[8]);
    assert.ok(elapsed >= 7, `the level lasted ${elapsed} s`);
    assert.ok(Math.abs(seconds - elapsed) <= 1, `written ${seconds} s for ${elapsed.toFixed(2)} s`);
    // The session, all of it that one level, is as long.
    const session = (await page.evaluate(() => window.Module.dalvoReadLog()))
      .split('\r\n')[1]
      .split(',');
    assert.ok(
      Math.abs(Number(session[4]) - elapsed) <= 1,
      `the session written as ${session[4]} s`,
    );
    assert.deepEqual(page.problems, []);
    await context.close();
  },
);
