// The instruction of the hardest boards in the real game on the page: a four-step instruction
// at the cards' own 49 px on two lines, inside its grown panel, the shorter cards below it and
// pressed where they are shown.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, screenshot, requireDist } from './harness.mjs';
import { openGame, latest, waitFor, namedCards, foundCount } from './game_page.mjs';

// Where the page keeps a game to continue when its tab closed before the record was stored.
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

// The game continued at 단계 20, its first instruction on the board.
async function lastLevel(viewport) {
  const page = await openGame(browser, server.url, viewport);
  await page.evaluate(
    (key) =>
      localStorage.setItem(
        key,
        JSON.stringify({ key: 'player:기본', level: 20, finished: false, at: Date.now() }),
      ),
    NOTE_KEY,
  );
  await page.reload();
  await waitFor(page, (state) => state.menuVisible, 'the menu after reloading');
  await page.click('#continue-button');
  await waitFor(page, (state) => state.hudVisible, 'the board of 단계 20');
  return page;
}

function shownBoard(page) {
  return page.evaluate(() => {
    const box = (element) => element.getBoundingClientRect().toJSON();
    const instruction = document.getElementById('instruction');
    const steps = [...instruction.querySelectorAll('.step')];
    return {
      fontSize: parseFloat(getComputedStyle(instruction).fontSize),
      grown: instruction.classList.contains('grown'),
      panel: box(instruction),
      lines: new Set(steps.map((step) => Math.round(step.getBoundingClientRect().top))).size,
      stepsInside: steps.every((step) => {
        const stepBox = step.getBoundingClientRect();
        const panelBox = instruction.getBoundingClientRect();
        return stepBox.top >= panelBox.top && stepBox.bottom <= panelBox.bottom + 0.5;
      }),
      cards: [...document.querySelectorAll('#cards .card')].map((card) => ({
        text: card.textContent,
        ...box(card),
      })),
    };
  });
}

test('a four-step instruction keeps 49 px on two lines in its grown panel, at every page size', async () => {
  for (const viewport of [
    { width: 1440, height: 900 },
    { width: 1100, height: 740 },
    { width: 915, height: 412 },
  ]) {
    const label = `${viewport.width}x${viewport.height}`;
    const page = await lastLevel(viewport);
    const state = await latest(page);
    assert.equal(state.leftLines[0], '단계 20');
    assert.equal(namedCards(state.contentBlocks[0].text).length, 4, label);
    const shown = await shownBoard(page);
    await screenshot(page, `instruction-four-steps-${label}`);
    // The canvas is shown at this scale of its 1440 x 900.
    const scale = shown.panel.width / 1160;
    assert.ok(Math.abs(shown.fontSize - 49 * scale) < 0.5, `${label}: ${shown.fontSize} px`);
    assert.equal(shown.lines, 2, label);
    assert.equal(shown.grown, false, `${label}: it fits its panel`);
    assert.ok(shown.stepsInside, label);
    assert.ok(Math.abs(shown.panel.height - 172 * scale) < 1, `${label}: the panel grew`);
    assert.equal(shown.cards.length, 12);
    for (const card of shown.cards) {
      assert.ok(card.top >= shown.panel.bottom - 0.5, `${label}: ${card.text} below the panel`);
      assert.ok(Math.abs(card.height - 164 * scale) < 1, `${label}: ${card.text} is shorter`);
    }
    assert.deepEqual(page.problems, []);
    await page.context().close();
  }
});

test('the shorter cards are pressed where they are shown, by their lower edge too', async () => {
  const page = await lastLevel({ width: 1440, height: 900 });
  const state = await latest(page);
  const { cards } = await shownBoard(page);
  const [first, second] = namedCards(state.contentBlocks[0].text).map((name) =>
    cards.find((card) => card.text === name),
  );
  await page.mouse.click(first.left + first.width / 2, first.top + 3);
  await waitFor(page, (next) => foundCount(next) === 1, 'the first card found');
  await page.mouse.click(second.left + second.width / 2, second.bottom - 3);
  await waitFor(page, (next) => foundCount(next) === 2, 'the second card found');
  assert.deepEqual(page.problems, []);
  await page.context().close();
});
