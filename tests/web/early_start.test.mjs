// The page on a slow phone: 시작하기 takes a press from the first paint on, before the game has
// arrived, and the game then starts once, on the board; the frames reach the canvas as the game
// drew them, the changed card too.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, requireDist, recordPayloads, screenshot } from './harness.mjs';
import { collectProblems, waitFor, latest, payloads, namedCards, WAIT_MS } from './game_page.mjs';

let server;
let browser;

before(async () => {
  requireDist(['index.html', 'js/main.js', 'dalvo_41.js', 'dalvo_41.wasm']);
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// The page's own polling: its policy rules out waitForFunction.
async function until(page, check, what, arg = undefined) {
  const deadline = Date.now() + WAIT_MS;
  while (!(await page.evaluate(check, arg))) {
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}`);
    }
    await page.waitForTimeout(20);
  }
}

// A page whose runtime script is held back until release() lets it through.
async function openHeld(viewport) {
  const context = await browser.newContext({ viewport });
  await context.addInitScript(recordPayloads);
  let release;
  const held = new Promise((resolve) => {
    release = resolve;
  });
  await context.route('**/dalvo_41.js', async (route) => {
    await held;
    await route.continue();
  });
  const page = collectProblems(await context.newPage());
  // The page's load waits for the runtime script, which is held.
  await page.goto(server.url, { waitUntil: 'domcontentloaded' });
  await until(page, () => !document.getElementById('start-button').disabled, 'the start button');
  return { context, page, release };
}

for (const [name, viewport] of [
  ['phone', { width: 844, height: 390 }],
  ['desktop', { width: 1440, height: 900 }],
]) {
  test(`${name}: presses on 시작하기 while the game loads start one game, on the board`, async () => {
    const { context, page, release } = await openHeld(viewport);
    const loadingText = () => document.getElementById('loading-text').textContent;
    assert.match(await page.evaluate(loadingText), /^게임을 준비하고 있습니다\. \d+%$/);
    // A player who presses again while nothing seems to happen.
    for (let press = 0; press < 3; press += 1) {
      await page.click('#start-button');
      await page.waitForTimeout(150);
    }
    // More than a moment: the loading line says so, where it stood.
    await page.waitForTimeout(400);
    assert.match(await page.evaluate(loadingText), /^잠시만요, 곧 시작합니다\. \d+%$/);
    assert.ok(await page.isVisible('#loading'));
    assert.ok(await page.isVisible('#menu'));
    await screenshot(page, `early-start-waiting-${name}`);

    release();
    const board = await waitFor(page, (state) => state.hudVisible, 'the first instruction');
    assert.deepEqual(board.leftLines, ['단계 1', '문항 1 / 4']);
    assert.equal(board.rightLines[0], '0 / 8');
    // The game opened on the board: no menu came first.
    const first = (await payloads(page))[0];
    assert.equal(first.menuVisible, false);
    assert.equal(first.hudVisible, true);
    assert.equal(await page.isVisible('#menu'), false);
    assert.equal(await page.isVisible('#instruction'), true);
    await screenshot(page, `early-start-board-${name}`);

    // Back on the menu, no press is left over to start another game.
    await page.keyboard.press('Escape');
    await waitFor(page, (state) => state.menuVisible, 'the menu after Escape');
    await page.waitForTimeout(1000);
    assert.equal((await latest(page)).menuVisible, true, 'a second game started by itself');
    assert.equal(await page.evaluate(() => window.__nuvraGameUi.consumeAction()), '');
    // A press now starts the next game at once.
    await page.click('#start-button');
    await waitFor(page, (state) => state.hudVisible, 'the second game');
    assert.deepEqual(page.problems, []);
    await context.close();
  });
}

// The canvas's pixel at (x, y) in its own pixels: red, green, blue, alpha.
function canvasPixel([x, y]) {
  const canvas = document.getElementById('canvas');
  return [...canvas.getContext('2d').getImageData(x, y, 1, 1).data];
}

const BACKGROUND = [247, 250, 252, 255];
const CARD = [255, 255, 255, 255];
const FOUND_CARD = [228, 240, 246, 255];

test('the canvas shows the board as the game drew it, and a found card as it changed', async () => {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  await context.addInitScript(recordPayloads);
  const page = collectProblems(await context.newPage());
  await page.goto(server.url);
  await waitFor(page, (state) => state.menuVisible, 'the menu');
  // Behind the menu the canvas holds only the background, opaque.
  for (const at of [
    [0, 0],
    [720, 450],
    [1439, 899],
  ]) {
    assert.deepEqual(await page.evaluate(canvasPixel, at), BACKGROUND, `menu at ${at}`);
  }
  await page.click('#start-button');
  const board = await waitFor(page, (state) => state.hudVisible, 'the board');
  const cards = board.contentBlocks.slice(1);
  const centre = (block) => [block.x + Math.floor(block.w / 2), block.y + Math.floor(block.h / 2)];
  for (const block of cards) {
    assert.deepEqual(await page.evaluate(canvasPixel, centre(block)), CARD, block.text);
  }
  assert.deepEqual(await page.evaluate(canvasPixel, [2, 2]), BACKGROUND);

  const [firstNamed] = namedCards(board.contentBlocks[0].text);
  const named = cards.find((block) => block.text === firstNamed);
  // Pressed where the player sees it: on the canvas, under its label.
  const label = await page
    .locator('#cards button')
    .filter({ hasText: new RegExp(`^${firstNamed}$`) })
    .boundingBox();
  await page.mouse.click(label.x + label.width / 2, label.y + label.height / 2);
  await waitFor(page, (state) => state.rightLines[0] === '1 / 8', 'the card found');
  await until(
    page,
    ([x, y]) => {
      const canvas = document.getElementById('canvas');
      return canvas.getContext('2d').getImageData(x, y, 1, 1).data[0] === 228;
    },
    'the found card on the canvas',
    centre(named),
  );
  assert.deepEqual(await page.evaluate(canvasPixel, centre(named)), FOUND_CARD);
  // Only that card changed.
  for (const block of cards.filter((card) => card !== named)) {
    assert.deepEqual(await page.evaluate(canvasPixel, centre(block)), CARD, block.text);
  }
  assert.deepEqual(page.problems, []);
  await context.close();
});
