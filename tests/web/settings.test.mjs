// The menu's "설정" in the real game: the second press that opens it, its rows (the desktop
// settings screen's, from the game's own table), a choice kept across visits and played, and
// "누를 때까지" holding a message and the next instruction until a press.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, screenshot, requireDist } from './harness.mjs';
import {
  WRONG,
  TRIAL_DONE,
  openGame as openGameAt,
  latest,
  waitFor,
  namedCards,
  foundCount,
  readBoard,
} from './game_page.mjs';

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

function rows(page) {
  return page.$$eval('#settings-rows .settings-row', (items) =>
    items.map((item) => [
      item.querySelector('.settings-label').textContent,
      item.querySelector('.settings-choice').textContent,
    ]),
  );
}

async function openSettings(page) {
  await page.click('#settings-button');
  await page.click('#settings-button');
  await page.waitForSelector('#settings-dialog[open]');
}

async function step(page, label, name, times = 1) {
  for (let i = 0; i < times; i += 1) {
    await page.click(`#settings-rows [aria-label="${label} ${name}"]`);
  }
}

test('one press only asks for another; two open the rows of the game at their defaults', async () => {
  for (const viewport of [
    { width: 1440, height: 900 },
    { width: 1100, height: 740 },
    { width: 900, height: 600 },
  ]) {
    const page = await openGame(viewport);
    await page.click('#settings-button');
    assert.equal(await page.textContent('#settings-button'), '설정: 한 번 더 누르세요');
    assert.equal(await page.isVisible('#settings-dialog'), false, 'not by one press');
    await screenshot(page, `settings-asked-${viewport.width}x${viewport.height}`);
    const deadline = Date.now() + 6000;
    while ((await page.textContent('#settings-button')) !== '설정' && Date.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    assert.equal(await page.textContent('#settings-button'), '설정', 'asks anew after a while');
    await page.click('#settings-button');
    assert.equal(await page.isVisible('#settings-dialog'), false);
    await page.click('#settings-button');
    await page.waitForSelector('#settings-dialog[open]');
    assert.deepEqual(await rows(page), [
      ['한 번에', '끝까지'],
      ['시작 단계', '이어서'],
      ['알맞게 조절', '끔'],
      ['메시지', '보통'],
    ]);
    await screenshot(page, `settings-${viewport.width}x${viewport.height}`);
    // Tab goes round the dialog's own controls: eight arrows and the close button.
    const visited = new Set();
    for (let i = 0; i < 12; i += 1) {
      await page.keyboard.press('Tab');
      visited.add(
        await page.evaluate(
          () =>
            document.activeElement.closest('#settings-dialog') !== null &&
            (document.activeElement.id || document.activeElement.getAttribute('aria-label')),
        ),
      );
    }
    assert.equal(visited.has(false), false, 'the focus stays in the dialog');
    assert.equal(visited.size, 9);
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#settings-dialog'), false);
    assert.equal((await latest(page)).menuVisible, true, 'Escape closed the dialog only');
    await page.context().close();
  }
});

test('a start level chosen is kept across visits and a new game starts there', async () => {
  const page = await openGame();
  await openSettings(page);
  await step(page, '시작 단계', '다음으로', 3);
  await step(page, '시작 단계', '앞으로');
  await step(page, '한 번에', '앞으로');
  assert.deepEqual((await rows(page)).slice(0, 2), [
    ['한 번에', '끝까지'],
    ['시작 단계', '2단계'],
  ]);
  await page.click('#settings-close');
  await page.reload();
  await waitFor(page, (next) => next.menuVisible, 'the menu after reloading');
  await openSettings(page);
  assert.deepEqual((await rows(page))[1], ['시작 단계', '2단계'], 'kept');
  await page.click('#settings-close');
  await page.click('#start-button');
  const state = await waitFor(page, (next) => next.hudVisible, 'the first instruction');
  assert.equal(state.leftLines[0], '단계 2');
  await page.context().close();
});

test('"누를 때까지" holds a message and the next instruction until the next press', async () => {
  const page = await openGame();
  await openSettings(page);
  await step(page, '메시지', '다음으로', 2);
  assert.deepEqual((await rows(page))[3], ['메시지', '누를 때까지']);
  await page.click('#settings-close');
  await page.click('#start-button');
  await waitFor(page, (next) => next.hudVisible, 'the first instruction');
  const [instruction, ...cards] = await readBoard(page);
  const named = namedCards(instruction.text);
  const wrong = cards.find((card) => !named.includes(card.text));
  await page.mouse.click(wrong.x, wrong.y);
  await waitFor(page, (next) => next.toastText === WRONG, 'the wrong-press message');
  await new Promise((resolve) => setTimeout(resolve, 5000));
  assert.equal((await latest(page)).toastText, WRONG, 'still there after five seconds');
  for (const [index, name] of named.entries()) {
    const card = cards.find((candidate) => candidate.text === name);
    await page.mouse.click(card.x, card.y);
    await waitFor(page, (next) => foundCount(next) === index + 1, `${index + 1} found`);
  }
  const done = await waitFor(page, (next) => next.toastText === TRIAL_DONE, 'the last message');
  await new Promise((resolve) => setTimeout(resolve, 4000));
  const held = await latest(page);
  assert.equal(held.toastText, TRIAL_DONE);
  assert.deepEqual(held.leftLines, done.leftLines, 'the same instruction four seconds on');
  await screenshot(page, 'until-press-held');
  await page.mouse.click(wrong.x, wrong.y);
  const next = await waitFor(
    page,
    (state) => state.leftLines.join('|') !== done.leftLines.join('|'),
    'the next instruction after the press',
  );
  assert.equal(next.toastText, '');
  assert.equal(foundCount(next), named.length, 'the press that let it go pressed nothing');
  await page.context().close();
});
