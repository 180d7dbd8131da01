// The progress kept between visits and the option "메시지를 천천히", in the real game: the menu's
// "이어서 하기 (단계 N)" button, the page action it sends, and the option remembered.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, screenshot, requireDist } from './harness.mjs';
import {
  WRONG,
  openGame as openGameAt,
  latest,
  waitFor,
  namedCards,
  foundCount,
  readBoard,
} from './game_page.mjs';

const TRIALS = 4;
const NOTE_KEY = 'dalvo_41.progress.player:기본';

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

function openGame(viewport, options) {
  return openGameAt(browser, server.url, viewport, options);
}

async function playTrial(page) {
  const state = await latest(page);
  const [instruction, ...cards] = await readBoard(page);
  const found = foundCount(state);
  for (const [step, name] of namedCards(instruction.text).entries()) {
    const card = cards.find((candidate) => candidate.text === name);
    await page.mouse.click(card.x, card.y);
    await waitFor(
      page,
      (next) => next.hudVisible && foundCount(next) === found + step + 1,
      `${found + step + 1} found`,
    );
  }
  const where = state.leftLines.join('|');
  await waitFor(
    page,
    (next) =>
      next.modalVisible ||
      (next.hudVisible && next.leftLines.join('|') !== where && next.toastText === ''),
    'the next instruction',
  );
}

function continueButton(page) {
  return page.evaluate(() => {
    const button = document.getElementById('continue-button');
    return button.checkVisibility() ? button.textContent : null;
  });
}

async function menuAfterReload(page) {
  await page.reload();
  await waitFor(page, (next) => next.menuVisible, 'the menu after reloading');
}

test("nothing saved: no continue button, and the menu's payload is the one of a new profile", async () => {
  const page = await openGame();
  assert.equal(await continueButton(page), null);
  assert.equal(await page.getAttribute('#slow-switch', 'aria-checked'), 'false');
  assert.equal(await page.evaluate(() => window.Module.dalvoReadProgress()), null);
  // Space and the start button still start at 단계 1.
  await page.keyboard.press('Space');
  const state = await waitFor(page, (next) => next.hudVisible, 'the first instruction');
  assert.equal(state.leftLines[0], '단계 1');
  await page.context().close();
});

test(
  'a game stopped at 단계 7 offers "이어서 하기 (단계 7)" and starts there, a session of its own',
  { timeout: 60000 },
  async () => {
    const page = await openGame();
    // Kept by a tab that closed before IndexedDB had its record: the note in local storage.
    await page.evaluate(
      (key) =>
        localStorage.setItem(
          key,
          JSON.stringify({ key: 'player:기본', level: 7, finished: false, at: Date.now() }),
        ),
      NOTE_KEY,
    );
    await menuAfterReload(page);
    assert.equal(await continueButton(page), '이어서 하기 (단계 7)');
    await screenshot(page, 'menu-continue');
    await page.click('#continue-button');
    const state = await waitFor(page, (next) => next.hudVisible, 'the board of the continued game');
    assert.equal(state.leftLines[0], '단계 7');
    await page.click('#home-button');
    await waitFor(page, (next) => next.menuVisible, 'the menu');
    assert.equal(await continueButton(page), '이어서 하기 (단계 7)', 'still there to continue');
    const log = await page.evaluate(() => window.Module.dalvoReadLog());
    assert.equal(log.split('\r\n').filter((row) => row.includes(',stopped,')).length, 1);
    await page.context().close();
  },
);

test(
  'a level played through is kept in IndexedDB, and another tab continues from the next level',
  { timeout: 90000 },
  async () => {
    const page = await openGame();
    await page.click('#start-button');
    await waitFor(page, (next) => next.hudVisible, 'the first instruction');
    for (let trial = 0; trial < TRIALS; trial += 1) {
      await playTrial(page);
    }
    await waitFor(page, (next) => next.modalVisible, 'the level-complete dialog');
    await page.click('#dialog-primary');
    await waitFor(page, (next) => next.hudVisible && next.leftLines[0] === '단계 2', 'level 2');
    // IndexedDB alone: the notes go once it holds the record.
    for (
      let wait = 0;
      wait < 100 && (await page.evaluate((key) => localStorage.getItem(key), NOTE_KEY)) !== null;
      wait += 1
    ) {
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    assert.equal(await page.evaluate((key) => localStorage.getItem(key), NOTE_KEY), null);

    const other = await page.context().newPage();
    await other.goto(server.url);
    await waitFor(other, (next) => next.menuVisible, 'the menu of the second tab');
    assert.equal(await continueButton(other), '이어서 하기 (단계 2)');
    await other.click('#continue-button');
    assert.equal(
      (await waitFor(other, (next) => next.hudVisible, 'the continued game')).leftLines[0],
      '단계 2',
    );
    // A new game that gets no further than 단계 1 keeps what the last one reached.
    await other.click('#home-button');
    await waitFor(other, (next) => next.menuVisible, 'the menu');
    await other.click('#start-button');
    await waitFor(other, (next) => next.hudVisible, 'a new game');
    await other.click('#home-button');
    await waitFor(other, (next) => next.menuVisible, 'the menu again');
    assert.equal(await continueButton(other), '이어서 하기 (단계 2)');
    await page.context().close();
  },
);

test(
  '"메시지를 천천히" is remembered across visits, its game shows messages, and it turns off again',
  { timeout: 60000 },
  async () => {
    const page = await openGame();
    await page.click('#slow-switch');
    assert.equal(await page.getAttribute('#slow-switch', 'aria-checked'), 'true');
    await menuAfterReload(page);
    assert.equal(await page.getAttribute('#slow-switch', 'aria-checked'), 'true', 'remembered');
    await screenshot(page, 'menu-slow-on');
    await page.click('#start-button');
    await waitFor(page, (next) => next.hudVisible, 'the first instruction');
    const [instruction, ...cards] = await readBoard(page);
    const wrong = cards.find((card) => !namedCards(instruction.text).includes(card.text));
    await page.mouse.click(wrong.x, wrong.y);
    await waitFor(page, (next) => next.toastText === WRONG, 'the wrong-press message');
    // How long it is held is measured on the page's clock by toast_timing.mjs.
    assert.equal(await page.textContent('#toast'), WRONG);
    // Off again, and kept so.
    await page.click('#home-button');
    await waitFor(page, (next) => next.menuVisible, 'the menu');
    await page.click('#slow-switch');
    assert.equal(await page.getAttribute('#slow-switch', 'aria-checked'), 'false');
    assert.equal(
      JSON.parse(await page.evaluate(() => window.Module.dalvoReadProgress())).options
        .slow_messages,
      false,
    );
    await page.context().close();
  },
);

async function playLevel(page, level) {
  await waitFor(
    page,
    (next) => next.hudVisible && next.leftLines[0] === `단계 ${level}`,
    `단계 ${level}`,
  );
  for (let trial = 0; trial < TRIALS; trial += 1) {
    await playTrial(page);
  }
  await waitFor(page, (next) => next.modalVisible, `the dialog after 단계 ${level}`);
}

async function storedLevel(page) {
  return page.evaluate(
    () => JSON.parse(window.Module.dalvoReadProgress() ?? 'null')?.players?.['기본']?.level ?? null,
  );
}

test(
  'a stray press on "시작하기" beside "이어서 하기 (단계 6)" keeps 단계 6 through the new game\'s levels',
  { timeout: 90000 },
  async () => {
    const page = await openGame();
    await page.evaluate(
      (key) =>
        localStorage.setItem(
          key,
          JSON.stringify({ key: 'player:기본', level: 6, finished: false, at: Date.now() }),
        ),
      NOTE_KEY,
    );
    await menuAfterReload(page);
    assert.equal(await continueButton(page), '이어서 하기 (단계 6)');
    await page.click('#start-button');
    await playLevel(page, 1);
    await page.click('#dialog-primary');
    await waitFor(page, (next) => next.hudVisible && next.leftLines[0] === '단계 2', '단계 2');
    assert.equal(await storedLevel(page), 6, 'the new game in 단계 2 has not got past 6');
    await page.click('#home-button');
    await waitFor(page, (next) => next.menuVisible, 'the menu');
    assert.equal(await continueButton(page), '이어서 하기 (단계 6)');
    await menuAfterReload(page);
    assert.equal(
      await continueButton(page),
      '이어서 하기 (단계 6)',
      "kept in the browser's storage",
    );
    await screenshot(page, 'menu-continue-kept');
    await page.context().close();
  },
);

test(
  'two tabs: a game started again in one never takes back the level the other reached',
  { timeout: 150000 },
  async () => {
    const page = await openGame();
    const other = await page.context().newPage();
    await other.goto(server.url);
    await waitFor(other, (next) => next.menuVisible, 'the menu of the second tab');
    // The first tab gets to 단계 3 while the second rests at its menu (a hidden tab has no frames).
    await page.bringToFront();
    await page.click('#start-button');
    await playLevel(page, 1);
    await page.click('#dialog-primary');
    await playLevel(page, 2);
    assert.equal(await storedLevel(page), 3);
    // The second starts at 단계 1 and reaches 단계 2.
    await other.bringToFront();
    await other.click('#start-button');
    await playLevel(other, 1);
    await other.click('#dialog-primary');
    await waitFor(
      other,
      (next) => next.hudVisible && next.leftLines[0] === '단계 2',
      '단계 2 in the second tab',
    );
    await other.click('#home-button');
    await waitFor(other, (next) => next.menuVisible, "the second tab's menu");
    assert.equal(await continueButton(other), '이어서 하기 (단계 3)');
    await page.bringToFront();
    await page.click('#dialog-secondary');
    await waitFor(page, (next) => next.menuVisible, "the first tab's menu");
    assert.equal(await continueButton(page), '이어서 하기 (단계 3)');
    // What IndexedDB holds, as a third tab opened now finds it.
    const third = await page.context().newPage();
    await third.goto(server.url);
    await waitFor(third, (next) => next.menuVisible, 'the menu of a third tab');
    assert.equal(await continueButton(third), '이어서 하기 (단계 3)');
    await page.context().close();
  },
);

test(
  'damaged progress records cost only themselves: the game starts, said once on the console',
  { timeout: 60000 },
  async () => {
    const page = await openGame();
    await page.evaluate(
      () =>
        new Promise((resolve, reject) => {
          const opening = indexedDB.open('dalvo_41.progress', 1);
          opening.onerror = () => reject(opening.error);
          opening.onsuccess = () => {
            const transaction = opening.result.transaction('records', 'readwrite');
            const records = transaction.objectStore('records');
            const cyclic = {};
            cyclic.self = cyclic;
            const at = Date.now();
            records.put({ key: 'player:기본', level: 10n, finished: false, at });
            records.put({ key: 'player:손님', level: cyclic, finished: false, at });
            records.put({ key: 'player:이웃', level: 6.5, finished: false, at });
            records.put({ key: 'options', slow_messages: true, at });
            transaction.oncomplete = () => {
              opening.result.close();
              resolve();
            };
          };
        }),
    );
    await page.evaluate((key) => {
      localStorage.setItem('dalvo_41.progress.options', '{"key":"options","slow');
      localStorage.setItem('dalvo_41.progress.player:손님', '{}');
      localStorage.setItem(
        key,
        JSON.stringify({ key: 'player:기본', level: 5, finished: false, at: 1 }),
      );
    }, NOTE_KEY);
    const warnings = [];
    page.on('console', (message) => {
      if (message.type() === 'warning' && message.text().includes('progress record')) {
        warnings.push(message.text());
      }
    });
    for (let visit = 0; visit < 2; visit += 1) {
      await menuAfterReload(page);
      assert.equal(
        await continueButton(page),
        '이어서 하기 (단계 5)',
        'the sound note for 기본 stands',
      );
      assert.equal(
        await page.getAttribute('#slow-switch', 'aria-checked'),
        'true',
        'the sound options stand',
      );
      assert.deepEqual(
        JSON.parse(await page.evaluate(() => window.Module.dalvoReadProgress())).players,
        { 기본: { level: 5, finished: false } },
      );
    }
    assert.equal(warnings.length, 2, `one warning a visit: ${warnings}`);
    await page.click('#continue-button');
    assert.equal(
      (await waitFor(page, (next) => next.hudVisible, 'the continued game')).leftLines[0],
      '단계 5',
    );
    assert.deepEqual(page.problems, []);
    await page.context().close();
  },
);
