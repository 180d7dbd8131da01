// Several players on one browser: the menu's "사람 바꾸기" dialog, a Korean name typed into its
// field, names the game refuses, two players taking turns with their own continue level, option
// and level rows, rename and remove, and twelve players on a tablet's screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, screenshot, requireDist } from './harness.mjs';
import { openGame as openGameAt, latest, waitFor, readBoard, namedCards } from './game_page.mjs';

let server;
let browser;

before(async () => {
  requireDist(['index.html', 'js/main.js', 'dalvo_41.js', 'dalvo_41.wasm', 'dalvo_41.data']);
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

function openGame(viewport) {
  return openGameAt(browser, server.url, viewport);
}

async function openPlayers(page) {
  await page.click('#players-button');
  await page.waitForSelector('#players-dialog[open]');
}

// Adds a player by typing into the dialog's field; the problem line the game gave, if any.
async function addPlayer(page, name) {
  await page.click('.player-card.new-player');
  await page.fill('#player-name', name);
  await page.click('#player-save');
  return page.evaluate(() =>
    document.getElementById('player-form').hidden
      ? ''
      : document.getElementById('player-problem').textContent,
  );
}

async function choose(page, name) {
  await openPlayers(page);
  const cards = page.locator('.player-card', { hasText: name });
  await cards.first().click();
  assert.equal(await page.evaluate(() => document.getElementById('players-dialog').open), false);
}

function band(page) {
  return page.evaluate(() => {
    const shown = document.getElementById('player-band');
    return shown.hidden ? null : document.getElementById('player-band-name').textContent;
  });
}

// Plays the first level's first instruction with the mouse, then leaves by "처음으로".
async function playAnInstructionAndLeave(page) {
  await page.click('#start-button');
  await waitFor(page, (next) => next.hudVisible, 'the first instruction');
  const [instruction, ...cards] = await readBoard(page);
  for (const name of namedCards(instruction.text)) {
    await page.mouse.click(
      cards.find((c) => c.text === name).x,
      cards.find((c) => c.text === name).y,
    );
  }
  await waitFor(page, (next) => next.leftLines[1] === '문항 2 / 4', 'the second instruction');
  await page.click('#home-button');
  await waitFor(page, (next) => next.menuVisible, 'the menu again');
}

test('one player: no band, and the dialog offers only the default player and "새 사람"', async () => {
  const page = await openGame();
  assert.equal(await band(page), null);
  await openPlayers(page);
  const cards = await page.locator('.player-card').allTextContents();
  assert.deepEqual(cards, ['기본', '+ 새 사람']);
  assert.equal(await page.evaluate(() => window.Module.dalvoReadProgress()), null);
  assert.deepEqual(page.problems, []);
  await page.context().close();
});

test('a Korean name typed into the field is stored and shown exactly; refused ones say why', async () => {
  const page = await openGame();
  await openPlayers(page);
  // The input method's composition events reach an ordinary field, which the page only reads.
  await page.click('.player-card.new-player');
  await page.focus('#player-name');
  await page.keyboard.insertText('김순');
  await page.keyboard.insertText('자');
  await page.click('#player-save');
  assert.equal(await page.isHidden('#player-form'), true);
  for (const [name, problem] of [
    ['기본', '같은 이름이 벌써 있습니다.'],
    ['탭\t', '이름에 쓸 수 없는 글자가 있습니다.'],
    ['\ud800', '이름에 쓸 수 없는 글자가 있습니다.'],
    ['가'.repeat(200), '이름은 20자까지 쓸 수 있습니다.'],
  ]) {
    await page.click('.player-card.new-player');
    await page.evaluate((text) => {
      document.getElementById('player-name').value = text;
    }, name);
    await page.click('#player-save');
    assert.equal(await page.textContent('#player-problem'), problem, JSON.stringify(name));
    await page.click('#player-cancel');
  }
  // The field drops a line break itself; given straight to the game, it is refused there too.
  const answer = await page.evaluate(() => window.Module.dalvoPlayers('add', '', '첫줄\n둘째', 0));
  assert.equal(answer.problem, '이름에 쓸 수 없는 글자가 있습니다.');
  const nul = await page.evaluate(() => window.Module.dalvoPlayers('add', '', '앞\u0000뒤', 0));
  assert.equal(nul.problem, '이름에 쓸 수 없는 글자가 있습니다.', 'a NUL cuts nothing');
  const hostile = '"할머니", <script>';
  assert.equal(await addPlayer(page, hostile), '');
  const cards = await page.locator('.player-card .player-name').allTextContents();
  assert.deepEqual(cards, ['기본', '김순자', hostile, '+ 새 사람']);
  assert.equal(
    await page.locator('#players-cards script').count(),
    0,
    'a name is text, never HTML',
  );
  await page.locator('.player-card', { hasText: '김순자' }).click();
  assert.equal(await band(page), '김순자님');
  const kept = JSON.parse(await page.evaluate(() => window.Module.dalvoReadProgress()));
  assert.deepEqual(
    Object.values(kept.people).map((person) => person.name),
    ['기본', '김순자', hostile],
  );
  await screenshot(page, 'players-menu-band');
  assert.deepEqual(page.problems, []);
  await page.context().close();
});

test('two players take turns: their own option, continue level and level rows', async () => {
  const page = await openGame();
  await openPlayers(page);
  assert.equal(await addPlayer(page, '이영희'), '');
  await page.click('#players-close');
  await choose(page, '이영희');
  await page.click('#slow-switch');
  assert.equal(await page.getAttribute('#slow-switch', 'aria-checked'), 'true');
  await playAnInstructionAndLeave(page);
  await choose(page, '기본');
  assert.equal(await page.getAttribute('#slow-switch', 'aria-checked'), 'false', 'hers alone');
  await playAnInstructionAndLeave(page);
  await choose(page, '이영희');
  assert.equal(await page.getAttribute('#slow-switch', 'aria-checked'), 'true');

  const levels = await page.evaluate(() => window.Module.dalvoReadLog('levels'));
  const rows = levels
    .split('\r\n')
    .slice(1)
    .filter((line) => line !== '')
    .map((line) => line.split(','));
  assert.equal(rows.length, 2);
  const herId = JSON.parse(await page.evaluate(() => window.Module.dalvoReadProgress())).chosen;
  assert.deepEqual(
    rows.map((row) => [row[1], row.length, row[9]]),
    [
      ['이영희', 10, herId],
      ['기본', 9, undefined],
    ],
  );

  // A reload reads both back: the player chosen last, and her option.
  await page.reload();
  await waitFor(page, (next) => next.menuVisible, 'the menu after reloading');
  assert.equal(await band(page), '이영희님');
  assert.equal(await page.getAttribute('#slow-switch', 'aria-checked'), 'true');
  assert.equal((await latest(page)).menuVisible, true);
  assert.deepEqual(page.problems, []);
  await page.context().close();
});

test('rename keeps the player, remove asks once; twelve fit a tablet', async () => {
  const page = await openGame({ width: 1280, height: 800 });
  await openPlayers(page);
  for (let n = 1; n < 12; n += 1) {
    assert.equal(await addPlayer(page, `사람${n}`), '');
  }
  const cards = page.locator('.player-card');
  assert.equal(await cards.count(), 13);
  for (const box of await Promise.all((await cards.all()).map((card) => card.boundingBox()))) {
    assert.ok(box.y >= 0 && box.y + box.height <= 800, `a card inside the screen: ${box.y}`);
    assert.ok(box.height >= 48, 'large enough to press');
  }
  await screenshot(page, 'players-twelve-1280x800');

  await page.click('#players-rename');
  await page.locator('.player-card', { hasText: '사람3' }).click();
  await page.fill('#player-name', '박정숙');
  await page.click('#player-save');
  const names = await page.locator('.player-card .player-name').allTextContents();
  assert.ok(names.includes('박정숙') && !names.includes('사람3'));

  await page.click('#players-remove');
  await page.locator('.player-card', { hasText: '박정숙' }).click();
  assert.equal(await page.textContent('#player-question'), '박정숙님을 목록에서 지울까요?');
  await page.click('#player-remove-no');
  assert.equal(await page.locator('.player-card').count(), 13);
  assert.equal(await page.getAttribute('#players-remove', 'aria-pressed'), 'true');
  await page.locator('.player-card', { hasText: '박정숙' }).click();
  await page.click('#player-remove-yes');
  assert.equal(await page.locator('.player-card').count(), 12);
  const kept = JSON.parse(await page.evaluate(() => window.Module.dalvoReadProgress()));
  assert.equal(Object.keys(kept.people).length, 11);
  assert.deepEqual(page.problems, []);
  await page.context().close();
});
