// "모두 보기" on the page's records dialog: every player of the device on one table, from the
// game's figures, names of any kind shown as text; printed on one page; and the dialog's month
// buttons whole at a phone's, a tablet's and a laptop's size, over a store of many months.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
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

const WEEKDAYS = ['일', '월', '화', '수', '목', '금', '토'];

// Adds the players by name and gives back their ids, the default player's first.
async function addPlayers(page, names) {
  return page.evaluate((names) => {
    for (const [index, name] of names.entries()) {
      const answer = window.Module.dalvoPlayers('add', '', name, index + 1);
      if (answer.problem) {
        throw new Error(`${name}: ${answer.problem}`);
      }
    }
    return window.Module.dalvoPlayers().players.map((player) => player.id);
  }, names);
}

// Sessions today, each `[hour, player id or '' for the default player, level, correct, wrong,
// seconds]`, with their level rows, as the game hands them over.
async function keepToday(page, sessions) {
  await page.evaluate((sessions) => {
    const pad = (n) => String(n).padStart(2, '0');
    const now = new Date();
    const day = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
    for (const [hour, player, level, correct, wrong, seconds] of sessions) {
      const start = `${pad(hour)}:00:00`;
      window.Module.dalvoKeepRows(
        `dalvo_41_instruction_following,stopped,${day}T${start},x,${seconds},ko,0,` +
          `${correct},${wrong},0,0,${correct}\r\n`,
      );
      window.Module.dalvoKeepLevelRows(
        `${day} ${start},누구,${level},2,8,${correct},${wrong},예,${seconds}` +
          `${player ? `,${player}` : ''}\r\n`,
      );
    }
  }, sessions);
}

const tableRows = (page, id) =>
  page.evaluate(
    (id) =>
      [...document.querySelectorAll(`#${id} tr`)]
        .slice(1)
        .map((row) => [...row.cells].map((cell) => cell.textContent)),
    id,
  );

test('"모두 보기" shows every player from the game\'s figures, names as they are', async () => {
  const page = await openGame(browser, server.url, { width: 1280, height: 800 });
  const names = ['민수 "큰아들"', '<b>박,영희</b>', '<script>x</script>'];
  const [, minsu, younghee] = await addPlayers(page, names);
  await keepToday(page, [
    [8, '', 3, 8, 0, 600],
    [9, minsu, 7, 8, 2, 125],
    [10, minsu, 5, 8, 6, 60],
    // A player the device no longer knows, by its id.
    [11, 'p99', 2, 8, 0, 30],
  ]);
  await page.click('#records-button');
  await page.locator('#records-dialog[open]').waitFor();
  await page.click('#records-everyone');
  await page.locator('#records-players').waitFor();
  const now = new Date();
  const today = `${now.getMonth() + 1}월 ${now.getDate()}일 (${WEEKDAYS[now.getDay()]})`;
  const week = (rows) => rows.map((row) => row.slice(0, 5));
  assert.deepEqual(week(await tableRows(page, 'records-players')), [
    ['기본', today, '1번 · 10분', '1번 · 10분', '단계 3'],
    [names[0], today, '2번 · 3분', '2번 · 3분', '단계 7'],
    [names[1], '아직 없음', '0번 · 0초', '0번 · 0초', '아직 없음'],
    [names[2], '아직 없음', '0번 · 0초', '0번 · 0초', '아직 없음'],
    ['p99', today, '1번 · 30초', '1번 · 30초', '단계 2'],
  ]);
  // This week's trend figure is last: 100% for the default player, none for a player who has
  // not played.
  const trends = (await tableRows(page, 'records-players')).map((row) => row[5].split(' '));
  assert.ok(trends.every((weeks) => weeks.length === 8));
  assert.deepEqual(
    trends.map((weeks) => weeks[7]),
    ['100', '25', '·', '·', '100'],
  );
  assert.equal(
    await page.evaluate(
      () => document.querySelectorAll('#records-body b, #records-body script').length,
    ),
    0,
  );
  assert.equal(await page.locator('#records-everyone').getAttribute('aria-pressed'), 'true');
  await screenshot(page, 'records-everyone');
  // On a phone each player keeps one line, no word broken; the table scrolls sideways instead.
  await page.setViewportSize({ width: 390, height: 844 });
  const lines = await page.evaluate(() =>
    [...document.querySelectorAll('#records-players td')].map((cell) => {
      const range = document.createRange();
      range.selectNodeContents(cell);
      return [cell.textContent, range.getClientRects().length];
    }),
  );
  assert.ok(
    lines.every(([, count]) => count === 1),
    JSON.stringify(lines.filter(([, count]) => count !== 1)),
  );
  await screenshot(page, 'records-everyone-390x844');
  await page.setViewportSize({ width: 1280, height: 800 });

  // Printed, it is one page, the buttons left out.
  const dir = mkdtempSync(path.join(tmpdir(), 'records-everyone-'));
  const file = path.join(dir, 'everyone.pdf');
  writeFileSync(file, await page.pdf({ format: 'A4', printBackground: true }));
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  assert.equal(Number(/^Pages:\s+(\d+)/m.exec(info)[1]), 1);
  const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
  assert.ok(text.includes('모두 보기') && text.includes('박,영희'), text);
  assert.ok(!text.includes('인쇄하기'));

  // Back to the player playing now, and the same again when the dialog opens anew.
  await page.click('#records-everyone');
  await page.locator('.records-figures').waitFor();
  assert.match(await page.locator('.records-period').innerText(), /^기본님 · /);
  await page.click('#records-close');
  await page.evaluate((id) => window.Module.dalvoPlayers('choose', id), younghee);
  await page.click('#records-button');
  await page.locator('#records-dialog[open]').waitFor();
  assert.match(await page.locator('.records-period').innerText(), /^<b>박,영희<\/b>님 · /);
  assert.equal(await page.locator('#records-everyone').innerText(), '모두 보기');
  assert.deepEqual(page.problems, []);
  await page.context().close();
});

// Ten months of daily play, so that the month view has months to step back through.
async function keepMonths(page) {
  await page.evaluate(() => {
    const pad = (n) => String(n).padStart(2, '0');
    let sessions = '';
    let levels = '';
    for (let back = 0; back < 300; back += 1) {
      const date = new Date();
      date.setDate(date.getDate() - back);
      const day = `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
      sessions +=
        `dalvo_41_instruction_following,completed,${day}T10:00:00,x,${300 + back},ko,0,8,1,0,0,8` +
        '\r\n';
      levels += `${day} 10:00:00,기본,${1 + (back % 9)},2,8,8,1,예,300\r\n`;
    }
    window.Module.dalvoKeepRows(sessions);
    window.Module.dalvoKeepLevelRows(levels);
  });
}

for (const [width, height] of [
  [390, 844],
  [768, 1024],
  [1100, 740],
]) {
  test(`the month's buttons are whole at ${width}×${height}`, async () => {
    const page = await openGame(browser, server.url, { width, height });
    await keepMonths(page);
    await page.click('#records-button');
    await page.locator('#records-dialog[open]').waitFor();
    await page.click('#records-month-previous');
    await page.locator('#records-month-previous').scrollIntoViewIfNeeded();
    const parts = await page.evaluate(() => {
      const box = (selector) => {
        const made = document.querySelector(selector);
        const rect = made.getBoundingClientRect();
        return {
          left: rect.left,
          right: rect.right,
          top: rect.top,
          bottom: rect.bottom,
          clipped: made.scrollWidth > made.clientWidth,
          text: made.textContent,
        };
      };
      return {
        dialog: box('#records-dialog'),
        month: box('.records-month'),
        previous: box('#records-month-previous'),
        next: box('#records-month-next'),
        title: box('.records-month-bar h3'),
      };
    });
    for (const name of ['previous', 'next']) {
      const button = parts[name];
      assert.equal(button.clipped, false, `${name} clipped: ${JSON.stringify(button)}`);
      assert.ok(
        button.left >= parts.month.left && button.right <= parts.month.right,
        `${name} outside its box: ${JSON.stringify(parts)}`,
      );
    }
    assert.deepEqual([parts.previous.text, parts.next.text], ['이전 달', '다음 달']);
    // The title beside or below the buttons, never over them.
    const over = (a, b) =>
      a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    assert.ok(
      !over(parts.title, parts.previous) && !over(parts.title, parts.next),
      JSON.stringify(parts),
    );
    assert.equal(parts.title.clipped, false);
    await screenshot(page, `records-month-${width}x${height}`);
    assert.deepEqual(page.problems, []);
    await page.context().close();
  });
}

// A store of more records than the page reads at a time, put there by an earlier visit: every
// one of them counts, whichever order their ids come in.
test('records of a store read in slices all count', { timeout: 90000 }, async () => {
  const page = await openGame(browser, server.url, { width: 1280, height: 800 });
  const days = 1500;
  await page.evaluate(
    (days) =>
      new Promise((resolve, reject) => {
        const pad = (n) => String(n).padStart(2, '0');
        const opening = indexedDB.open('dalvo_41.session_log', 1);
        opening.onupgradeneeded = () => opening.result.createObjectStore('rows', { keyPath: 'id' });
        opening.onerror = () => reject(opening.error);
        opening.onsuccess = () => {
          const database = opening.result;
          const transaction = database.transaction('rows', 'readwrite');
          const now = new Date();
          for (let back = 0; back < days; back += 1) {
            const date = new Date(now.getFullYear(), now.getMonth(), now.getDate() - back);
            const day = `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
            const started = `${day}T10:00:00`;
            // Ids whose order is not the days' order.
            const id = `${(back * 7919) % 100003} ${started}`;
            transaction.objectStore('rows').put({
              id,
              startedAt: started,
              endedAt: started,
              order: back,
              row: `dalvo_41_instruction_following,completed,${started},${started},300,ko,0,8,1,0,0,8\r\n`,
            });
            transaction.objectStore('rows').put({
              id: `${id} levels 0`,
              kind: 'levels',
              startedAt: started,
              endedAt: '',
              order: back,
              row: `${day} 10:00:00,기본,${1 + (back % 20)},2,8,8,1,예,300\r\n`,
            });
          }
          transaction.oncomplete = () => {
            database.close();
            resolve();
          };
          transaction.onerror = () => reject(transaction.error);
        };
      }),
    days,
  );
  await page.reload();
  await page.locator('#records-button').waitFor();
  while (!(await page.evaluate(() => Boolean(window.Module?.dalvoPlayers?.())))) {
    await page.waitForTimeout(50);
  }
  await page.click('#records-button');
  await page.locator('.records-figures').waitFor();
  const shown = await page.evaluate(() => ({
    counts: [...document.querySelectorAll('#records-chart .count')].map((node) => node.textContent),
    figures: [...document.querySelectorAll('.records-figure')].map((node) =>
      node.innerText.replace(/\s+/g, ' '),
    ),
    sessions: document.querySelectorAll('#records-sessions tr').length - 1,
    played: document.querySelectorAll('#records-calendar td.played').length,
  }));
  // Each day four instructions done, one of them spoiled; 14 days of 5 minutes.
  assert.deepEqual(shown.counts, Array(14).fill('4'));
  assert.deepEqual(shown.figures, [
    '가장 높은 단계 단계 14',
    '실수 없이 한 지시 75%',
    '맞게 누른 비율 88%',
    '14일 동안 한 시간 70분',
  ]);
  assert.equal(shown.sessions, 20);
  assert.equal(shown.played, new Date().getDate());
  // The first month played is four years back: every month in between can be stepped to.
  let months = 0;
  while (!(await page.locator('#records-month-previous').isDisabled())) {
    await page.click('#records-month-previous');
    months += 1;
  }
  const first = new Date();
  first.setDate(first.getDate() - (days - 1));
  const now = new Date();
  assert.equal(
    months,
    (now.getFullYear() - first.getFullYear()) * 12 + now.getMonth() - first.getMonth(),
  );
  assert.deepEqual(page.problems, []);
  await page.context().close();
});
