// The real game in the browser: the wasm build served from build-web/dist and played through the
// host page with the mouse, touch and keyboard, as a player would.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import {
  distDir,
  startServer,
  launchBrowser,
  screenshot,
  requireDist,
  fontCodePoints,
} from './harness.mjs';
import {
  WRONG,
  TRIAL_DONE,
  openGame as openGameAt,
  latest,
  waitFor,
  namedCards,
  foundCount,
  waitForText,
  readBoard,
} from './game_page.mjs';

const PAYLOAD_KEYS = [
  'menuVisible',
  'hudVisible',
  'modalVisible',
  'blockPointer',
  'leftLines',
  'rightLines',
  'centerLine',
  'contentBlocks',
  'toastText',
  'modalKicker',
  'modalTitle',
  'modalBody',
  'modalLines',
  'primaryAction',
  'primaryLabel',
  'secondaryAction',
  'secondaryLabel',
];
const CORRECT = '잘하셨습니다. 다음 차례입니다.';
const LEVELS = 20;
const TRIALS = 4;
const FONT_FILES = ['NotoSansCJKkr-Page-Regular.woff2', 'NotoSansCJKkr-Page-Bold.woff2'];

let server;
let browser;

before(async () => {
  requireDist([
    'index.html',
    'js/main.js',
    'dalvo_41.js',
    'dalvo_41.wasm',
    'dalvo_41.data',
    ...FONT_FILES.map((file) => `fonts/${file}`),
  ]);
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

// Presses the named cards in order with press(card, index) and waits for the next instruction
// or dialog. Returns the number of named cards.
async function playTrial(page, press) {
  const state = await latest(page);
  const [instruction, ...cards] = await readBoard(page);
  const names = namedCards(instruction.text);
  const found = foundCount(state);
  for (const [step, name] of names.entries()) {
    const index = cards.findIndex((card) => card.text === name);
    assert.ok(index >= 0, `${name} is among the cards`);
    await press(cards[index], index);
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
  return names.length;
}

function click(page) {
  return (card) => page.mouse.click(card.x, card.y);
}

async function downloadLog(page) {
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.click('#download-button'),
  ]);
  assert.equal(download.suggestedFilename(), 'dalvo_41_instruction_following_sessions.csv');
  return readFile(await download.path(), 'utf8');
}

function parseLog(csv) {
  assert.ok(csv.endsWith('\r\n'), 'lines end in CR LF');
  const [header, ...rows] = csv
    .slice(0, -2)
    .split('\r\n')
    .map((line) => line.split(','));
  return rows.map((row) => Object.fromEntries(header.map((column, index) => [column, row[index]])));
}

// What every payload the page was handed must be, and that the game never handed it the same
// text twice in a row.
async function checkPayloads(page) {
  const texts = await page.evaluate(() => window.__payloads);
  assert.ok(texts.length > 0);
  texts.forEach((text, index) => {
    assert.match(text, /^[\x20-\x7e]+$/, `payload ${index} is one line of printable ASCII`);
    const state = JSON.parse(text);
    assert.deepEqual(Object.keys(state), PAYLOAD_KEYS, `payload ${index} members`);
    if (index > 0) {
      assert.notEqual(text, texts[index - 1], `payload ${index} repeats the one before`);
    }
  });
  assert.deepEqual(await page.evaluate(() => window.__cspViolations), []);
  assert.deepEqual(page.problems, []);
  return texts.map((text) => JSON.parse(text));
}

function textsOf(state) {
  return [
    ...state.leftLines,
    ...state.rightLines,
    state.centerLine,
    state.toastText,
    ...state.contentBlocks.map((block) => block.text),
    state.modalKicker,
    state.modalTitle,
    state.modalBody,
    ...state.modalLines,
    state.primaryLabel,
    state.secondaryLabel,
  ];
}

test(
  'a whole game played through the page ends in the game-complete dialog and a completed row',
  { timeout: 240000 },
  async () => {
    const page = await openGame();
    await screenshot(page, 'game-menu');
    await page.click('#start-button');
    let state = await waitFor(page, (next) => next.hudVisible, 'the first instruction');
    assert.deepEqual(state.leftLines, ['단계 1', '문항 1 / 4']);
    assert.equal(state.centerLine, '말한 차례대로 눌러 주세요.');
    assert.deepEqual(state.rightLines, ['0 / 8']);
    await screenshot(page, 'game-level-1');

    // One card the instruction does not name: a miss, and the game goes on.
    const [instruction, ...cards] = await readBoard(page);
    const unnamed = cards.find((card) => !namedCards(instruction.text).includes(card.text));
    await page.mouse.click(unnamed.x, unnamed.y);
    state = await waitFor(page, (next) => next.toastText === WRONG, 'the wrong-press message');
    assert.equal(await page.textContent('#toast'), WRONG);
    await screenshot(page, 'game-wrong-press');

    let total = 0;
    for (let level = 1; level <= LEVELS; level += 1) {
      for (let trial = 1; trial <= TRIALS; trial += 1) {
        state = await latest(page);
        assert.deepEqual(state.leftLines, [`단계 ${level}`, `문항 ${trial} / ${TRIALS}`]);
        assert.equal(state.contentBlocks.length, 1 + (level <= 7 ? 8 : 12));
        if (level === 8 && trial === 1) {
          await screenshot(page, 'game-level-8-twelve-cards');
        }
        if (level === 15 && trial === 1) {
          await screenshot(page, 'game-level-15-four-steps');
        }
        total += await playTrial(page, click(page));
      }
      state = await waitFor(page, (next) => next.modalVisible, 'a dialog');
      if (level < LEVELS) {
        assert.equal(state.modalKicker, 'ROUND CLEAR');
        assert.equal(state.modalTitle, '단계를 마쳤습니다');
        assert.equal(state.primaryLabel, '다음 단계');
        assert.equal(state.secondaryAction, 'menu');
        const targets = TRIALS * (level <= 7 ? 2 : level <= 14 ? 3 : 4);
        assert.deepEqual(state.modalLines, [`이번 단계에서 찾은 낱말 ${targets} / ${targets}`]);
        if (level === 1) {
          await screenshot(page, 'game-level-complete');
        }
        await page.click('#dialog-primary');
        await waitFor(
          page,
          (next) => next.hudVisible && next.leftLines[0] === `단계 ${level + 1}`,
          `level ${level + 1}`,
        );
      }
    }
    assert.equal(state.modalKicker, 'COMPLETE');
    assert.equal(state.modalTitle, '모든 단계를 마쳤습니다');
    assert.deepEqual(state.modalLines, ['전체 찾은 낱말 236']);
    assert.equal(total, 236);
    assert.equal(await page.textContent('#dialog-lines'), '전체 찾은 낱말 236');
    await screenshot(page, 'game-complete');

    await page.click('#dialog-primary');
    await waitFor(page, (next) => next.menuVisible, 'the menu');
    const rows = parseLog(await downloadLog(page));
    assert.equal(rows.length, 1);
    assert.equal(rows[0].game, 'dalvo_41_instruction_following');
    assert.equal(rows[0].status, 'completed');
    assert.equal(rows[0].language, 'ko');
    assert.equal(rows[0].correct_actions, '236');
    assert.equal(rows[0].wrong_actions, '1');
    assert.equal(rows[0].score, '236');

    const payloads = await checkPayloads(page);
    // Every character the game handed over has a glyph in both of the page's fonts.
    const characters = new Set(payloads.flatMap(textsOf).join(''));
    for (const file of FONT_FILES) {
      const covered = fontCodePoints(path.join(distDir, 'fonts', file));
      const missing = [...characters].filter((character) => !covered.has(character.codePointAt(0)));
      assert.deepEqual(missing, [], `${file} lacks characters the game shows`);
    }
    await page.context().close();
  },
);

test(
  'a touch lands on the card under the finger, once per tap, through the canvas metrics',
  { timeout: 60000 },
  async () => {
    // A canvas shown smaller than its pixels and away from the viewport's corner.
    const page = await openGame({ width: 1000, height: 800 }, { hasTouch: true });
    const cdp = await page.context().newCDPSession(page);
    const tap = async (x, y) => {
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    };
    const start = await page.locator('#start-button').boundingBox();
    await tap(start.x + start.width / 2, start.y + start.height / 2);
    await waitFor(page, (next) => next.hudVisible, 'the first instruction');
    const metrics = await page.evaluate(() => ({ ...window.__nuvraCanvasMetrics }));
    assert.ok(metrics.top > 80 && metrics.width < 1440);

    const [instruction, ...cards] = await readBoard(page);
    const [first, second] = namedCards(instruction.text).map((name) =>
      cards.find((card) => card.text === name),
    );
    await tap(first.x, first.y);
    let state = await waitFor(page, (next) => foundCount(next) === 1, 'one card found');
    assert.equal(state.toastText, CORRECT);
    const firstIndex = cards.indexOf(first) + 1;
    assert.equal(
      state.contentBlocks[firstIndex].color,
      '#707884',
      'the tapped card is the found one',
    );
    assert.equal((await readBoard(page))[firstIndex].color, 'rgb(112, 120, 132)');

    const unnamed = cards.find((card) => card !== first && card !== second);
    await tap(unnamed.x, unnamed.y);
    await waitFor(page, (next) => next.toastText === WRONG, 'the wrong-press message');
    await tap(second.x, second.y);
    state = await waitFor(page, (next) => foundCount(next) === 2, 'two cards found');
    assert.equal(state.toastText, TRIAL_DONE);
    await screenshot(page, 'game-touch-1000x800');
    await checkPayloads(page);

    // Closing the tab ends the session: one miss and two finds, so each tap counted once.
    await page.reload();
    await waitFor(page, (next) => next.menuVisible, 'the menu after reloading');
    const rows = parseLog(await downloadLog(page));
    assert.deepEqual(
      rows.map((row) => [row.status, row.correct_actions, row.wrong_actions]),
      [['stopped', '2', '1']],
    );
    await page.context().close();
  },
);

test(
  'the guide button opens the guide dialog; its button and Escape lead back to the menu',
  { timeout: 60000 },
  async () => {
    const page = await openGame();
    // A press on the menu's empty background would start a game on the canvas; the page keeps it off.
    await page.mouse.click(40, 860);
    await page.waitForTimeout(300);
    assert.deepEqual(
      await page.evaluate(() => window.__payloads.map((text) => JSON.parse(text).menuVisible)),
      [true],
    );
    await page.click('#guide-button');
    let state = await waitFor(page, (next) => next.modalVisible, 'the guide');
    assert.equal(state.modalKicker, 'GUIDE');
    assert.equal(state.modalTitle, '게임 안내');
    assert.deepEqual(state.modalLines, []);
    assert.equal(state.primaryLabel, '메인으로');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'dialog-primary');
    await screenshot(page, 'game-guide');
    await page.keyboard.press('Escape');
    await waitFor(page, (next) => next.menuVisible, 'the menu after Escape');
    assert.equal(
      await page.evaluate(() => document.activeElement.id),
      'guide-button',
      'the focus is back where it was',
    );

    await page.click('#guide-button');
    await waitFor(page, (next) => next.modalVisible, 'the guide again');
    await page.click('#dialog-primary');
    state = await waitFor(page, (next) => next.menuVisible, 'the menu after its button');
    assert.equal(await page.isVisible('#start-button'), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'guide-button');
    await checkPayloads(page);
    await page.context().close();
  },
);

test(
  'a level played with the keyboard; the dialog menu button ends the session as stopped',
  { timeout: 60000 },
  async () => {
    const page = await openGame();
    await page.keyboard.press('Enter');
    await waitFor(page, (next) => next.hudVisible, 'the first instruction');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'canvas');
    // Arrow keys move the focus ring one card at a time; it starts on the first card every trial.
    const columns = 4;
    for (let trial = 1; trial <= TRIALS; trial += 1) {
      let focus = 0;
      await playTrial(page, async (card, index) => {
        const moves = [
          [(index % columns) - (focus % columns), 'ArrowRight', 'ArrowLeft'],
          [Math.floor(index / columns) - Math.floor(focus / columns), 'ArrowDown', 'ArrowUp'],
        ];
        for (const [delta, forward, back] of moves) {
          for (let step = 0; step < Math.abs(delta); step += 1) {
            await page.keyboard.press(delta > 0 ? forward : back);
          }
        }
        focus = index;
        await page.keyboard.press('Space');
      });
    }
    const state = await waitFor(page, (next) => next.modalVisible, 'the level-complete dialog');
    assert.equal(state.modalKicker, 'ROUND CLEAR');
    await page.click('#dialog-secondary');
    await waitFor(page, (next) => next.menuVisible, 'the menu');
    const rows = parseLog(await downloadLog(page));
    assert.deepEqual(
      rows.map((row) => [row.status, row.correct_actions, row.wrong_actions]),
      [['stopped', '8', '0']],
    );
    await checkPayloads(page);
    await page.context().close();
  },
);

test(
  'a reload in the middle of a level leaves a stopped row, kept by the browser',
  { timeout: 60000 },
  async () => {
    const page = await openGame();
    assert.equal(
      await page.evaluate(() => window.Module.dalvoReadLog()),
      null,
      'a new profile has no log',
    );
    await page.click('#download-button');
    await waitForText(page, '#menu-note', /기록이 없습니다/);
    await page.click('#start-button');
    await waitFor(page, (next) => next.hudVisible, 'the first instruction');
    const [instruction, ...cards] = await readBoard(page);
    const first = cards.find((card) => card.text === namedCards(instruction.text)[0]);
    await page.mouse.click(first.x, first.y);
    await waitFor(page, (next) => foundCount(next) === 1, 'one card found');
    await checkPayloads(page);

    await page.reload();
    await waitFor(page, (next) => next.menuVisible, 'the menu after reloading');
    const csv = await downloadLog(page);
    assert.deepEqual(
      parseLog(csv).map((row) => [row.status, row.correct_actions]),
      [['stopped', '1']],
    );

    // IndexedDB alone keeps it too, and the download is the file the game wrote, byte for byte.
    await page.evaluate(() => localStorage.clear());
    await page.reload();
    await waitFor(page, (next) => next.menuVisible, 'the menu after the second reload');
    assert.equal(await downloadLog(page), csv);
    await page.click('#start-button');
    await waitFor(page, (next) => next.hudVisible, 'a second game');
    await page.click('#home-button');
    await waitFor(page, (next) => next.menuVisible, 'the menu after the second game');
    const written = await page.evaluate(() =>
      new TextDecoder().decode(
        window.Module.FS.readFile(
          '/dalvo_data/session_logs/dalvo_41_instruction_following_sessions.csv',
        ),
      ),
    );
    assert.equal(await downloadLog(page), csv + written.split('\r\n').slice(1).join('\r\n'));
    await page.context().close();
  },
);
