// The page on a cheap tablet: at rest the game asks the browser for no animation frames, and a
// press wakes it within a frame; the menu's title is on the first paint, before the game has
// arrived, and the game takes it over without moving it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, requireDist, recordPayloads, screenshot } from './harness.mjs';
import { collectProblems, waitFor, latest, namedCards, WRONG } from './game_page.mjs';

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

// Installed before any page script: counts every animation frame asked for, and keeps, for each
// animation-frame callback, its frame's timestamp and the moment it ran (window.__frameRuns), and
// the moment of each press (window.__pressTimes), all on the page's clock.
function countFrames() {
  window.__frameRequests = 0;
  window.__frameRuns = [];
  window.__pressTimes = [];
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => {
    window.__frameRequests += 1;
    return request((time) => {
      window.__frameRuns.push([time, performance.now()]);
      callback(time);
    });
  };
  window.addEventListener('pointerdown', () => window.__pressTimes.push(performance.now()), true);
}

async function openCounted(viewport = { width: 1440, height: 900 }) {
  const context = await browser.newContext({ viewport });
  await context.addInitScript(countFrames);
  await context.addInitScript(recordPayloads);
  const page = collectProblems(await context.newPage());
  await page.goto(server.url);
  await waitFor(page, (state) => state.menuVisible, 'the menu');
  return page;
}

// The animation frames asked for over a while in which nothing happens.
async function framesAskedWhileIdle(page, ms) {
  const before = await page.evaluate(() => window.__frameRequests);
  await page.waitForTimeout(ms);
  return (await page.evaluate(() => window.__frameRequests)) - before;
}

// Waits until the page asks for no frames, as a resting game does.
async function untilResting(page) {
  for (let tries = 0; tries < 50; tries += 1) {
    if ((await framesAskedWhileIdle(page, 100)) === 0) {
      return;
    }
  }
  assert.fail('the game never came to rest');
}

// Clicks the canvas at a card and gives the number of animation frames from the press to the
// payload that answered it (1: the first frame after the press).
async function pressCard(page, state, name) {
  const canvas = await page.evaluate(() =>
    document.getElementById('canvas').getBoundingClientRect().toJSON(),
  );
  const scale = canvas.width / 1440;
  const card = state.contentBlocks.slice(1).find((block) => block.text === name);
  const shown = await page.evaluate(() => window.__payloads.length);
  await page.mouse.click(
    canvas.left + (card.x + card.w / 2) * scale,
    canvas.top + (card.y + card.h / 2) * scale,
  );
  const answer = await waitFor(
    page,
    (next) => next.toastText !== '',
    `the press on ${name} answered`,
  );
  const frames = await page.evaluate((from) => {
    const pressed = window.__pressTimes.at(-1);
    const answered = window.__payloadTimes[from];
    const frames = window.__frameRuns.filter(([, ran]) => ran > pressed && ran <= answered);
    return new Set(frames.map(([time]) => time)).size;
  }, shown);
  return { answer, frames };
}

test(
  'at rest on the menu and on a board no frame is asked for; a press wakes the game within a frame',
  { timeout: 60000 },
  async () => {
    const page = await openCounted();
    await untilResting(page);
    assert.equal(await framesAskedWhileIdle(page, 1000), 0, 'the menu asks for no frames');

    // A page button's action wakes the game from its rest.
    await page.click('#start-button');
    const board = await waitFor(page, (state) => state.hudVisible, 'the first instruction');
    await untilResting(page);
    assert.equal(await framesAskedWhileIdle(page, 1000), 0, 'a board at rest asks for no frames');

    // The first named card: answered in the first frame after the press, then the message runs its
    // 30 frames and the game rests again with the message gone.
    const named = namedCards(board.contentBlocks[0].text);
    const right = await pressCard(page, board, named[0]);
    assert.equal(right.frames, 1, 'the press answered in the frame after it');
    assert.notEqual(right.answer.toastText, WRONG);
    const cleared = await waitFor(
      page,
      (state) => state.hudVisible && state.toastText === '',
      'the message run out',
    );
    await untilResting(page);
    assert.equal(await framesAskedWhileIdle(page, 500), 0);

    // A wrong card (one not named now) is answered as promptly from rest.
    const wrongName = cleared.contentBlocks
      .slice(1)
      .map((block) => block.text)
      .find((text) => !named.includes(text));
    const wrong = await pressCard(page, await latest(page), wrongName);
    assert.equal(wrong.frames, 1);
    assert.equal(wrong.answer.toastText, WRONG);

    // A key on the canvas wakes it too: Escape leaves the board for the menu.
    await waitFor(page, (state) => state.toastText === '', 'the message run out');
    await untilResting(page);
    await page.focus('#canvas');
    await page.keyboard.press('Escape');
    await waitFor(page, (state) => state.menuVisible, 'the menu after Escape');
    assert.deepEqual(page.problems, []);
    await page.context().close();
  },
);

test(
  'at rest the game still looks at the page: an action queued from a timer is taken with no input at all',
  { timeout: 30000 },
  async () => {
    const page = await openCounted();
    await untilResting(page);
    // The page's consumeAction(), counted, handing out what the host queues.
    await page.evaluate(() => {
      const ui = window.__nuvraGameUi;
      const consumeAction = ui.consumeAction;
      window.__hostQueue = [];
      window.__asked = [];
      ui.consumeAction = () => {
        window.__asked.push(performance.now());
        return window.__hostQueue.shift() || consumeAction();
      };
    });
    const looks = await page.evaluate(async () => {
      const from = window.__asked.length;
      const framesFrom = window.__frameRequests;
      await new Promise((resolve) => setTimeout(resolve, 1000));
      const times = window.__asked.slice(from);
      const gaps = times
        .slice(1)
        .map((time, index) => time - times[index])
        .sort((a, b) => a - b);
      return {
        count: times.length,
        frames: window.__frameRequests - framesFrom,
        median: gaps[gaps.length >> 1],
      };
    });
    assert.equal(looks.frames, 0, 'resting: no frame asked for');
    // Looks are 200 ms apart; a busy machine runs a timer late now and then, not every time.
    assert.ok(looks.count >= 3, `asked ${looks.count} times in 1 s`);
    assert.ok(looks.median <= 250, `looks ${Math.round(looks.median)} ms apart`);

    await page.evaluate(() => setTimeout(() => window.__hostQueue.push('start'), 300));
    await waitFor(page, (state) => state.hudVisible, 'the game started by the queued action');
    assert.deepEqual(await page.evaluate(() => window.__hostQueue), []);
    await untilResting(page);
    assert.deepEqual(page.problems, []);
    await page.context().close();
  },
);

// Polls the page (its policy allows no waitForFunction) until check() holds there.
async function until(page, check, what) {
  for (let tries = 0; tries < 300; tries += 1) {
    if (await page.evaluate(check)) {
      return;
    }
    await page.waitForTimeout(20);
  }
  assert.fail(`${what}: not within 6 s`);
}

// The layout of the menu's texts and the start button, in CSS pixels.
function menuBoxes() {
  const box = (id) => {
    const rect = document.getElementById(id).getBoundingClientRect();
    return [rect.x, rect.y, rect.width, rect.height].map((value) => Math.round(value * 10) / 10);
  };
  return {
    title: box('menu-title'),
    subtitle: box('menu-subtitle'),
    start: box('start-button'),
    guide: box('guide-button'),
  };
}

for (const [name, viewport] of [
  ['phone', { width: 844, height: 390 }],
  ['tablet', { width: 1024, height: 768 }],
  ['upright-tablet', { width: 768, height: 1024 }],
]) {
  test(
    `the first paint on a ${name} (${viewport.width}x${viewport.height}) shows the title and the loading line; the game takes over without a shift`,
    { timeout: 30000 },
    async () => {
      const context = await browser.newContext({ viewport, hasTouch: true });
      await context.addInitScript(recordPayloads);
      await context.addInitScript(() => {
        window.__shifts = [];
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) {
            window.__shifts.push(entry.value);
          }
        }).observe({ type: 'layout-shift', buffered: true });
      });
      // The runtime is held back until the test lets it through.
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
      await until(
        page,
        () => document.fonts.check('700 20px "Dalvo Noto Sans KR"'),
        'the page font',
      );
      const first = await page.evaluate(() => ({
        title: document.getElementById('menu-title').textContent,
        subtitle: document.getElementById('menu-subtitle').textContent,
        loading: document.getElementById('loading-text').textContent,
        startDisabled: document.getElementById('start-button').disabled,
        guideDisabled: document.getElementById('guide-button').disabled,
        titleFont: getComputedStyle(document.getElementById('menu-title')).fontFamily,
      }));
      assert.deepEqual(first, {
        title: '지시 따르기',
        subtitle: '말한 차례대로 눌러 보세요.',
        loading: '게임을 준비하고 있습니다. 0%',
        startDisabled: false,
        guideDisabled: true,
        titleFont: '"Dalvo Noto Sans KR", sans-serif',
      });
      assert.ok((await page.isVisible('#menu-title')) && (await page.isVisible('#loading')));
      await screenshot(page, `first-paint-${name}`);
      const before = await page.evaluate(menuBoxes);

      release();
      await waitFor(page, (state) => state.menuVisible, "the game's menu");
      await until(
        page,
        () => document.activeElement.id === 'start-button',
        'the start button focused',
      );
      await screenshot(page, `first-paint-${name}-game`);
      assert.deepEqual(
        await page.evaluate(menuBoxes),
        before,
        'nothing moved when the game took over',
      );
      assert.equal(await page.isVisible('#loading'), false);
      assert.equal(
        await page.evaluate(() => document.getElementById('start-button').disabled),
        false,
      );
      assert.deepEqual(await page.evaluate(() => window.__shifts), [], 'no layout shift at all');
      assert.equal((await latest(page)).menuVisible, true);
      await page.click('#start-button');
      await waitFor(page, (state) => state.hudVisible, 'the first instruction');
      assert.deepEqual(page.problems, []);
      await context.close();
    },
  );
}
