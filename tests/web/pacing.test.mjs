// The game's clock in the browser: durations counted in frames last as long on any display, since
// the game runs 60 frames a second whatever the refresh rate, and a stall (a hidden tab) is not
// made up for by a burst. The display is played by a stand-in requestAnimationFrame at each rate;
// the yardstick is the feedback toast, 30 frames long.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, requireDist, recordPayloads } from './harness.mjs';
import { WRONG, waitFor, namedCards } from './game_page.mjs';

const TOAST_MS = 500;
// Measured on the display's own clock: 30 frames at 60 a second, give or take the display's
// frames around the first and the last.
const EARLY_MS = 30;
const LATE_MS = 40;

let server;
let browser;

before(async () => {
  requireDist(['index.html', 'dalvo_41.js', 'dalvo_41.wasm']);
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// Installed before any page script: animation frames at the given rate with their own timestamps,
// and a switch that holds them back (window.__stallFrames); the payloads and their times are kept
// by the harness's recorder, installed after it.
// The page's clock reads the display's time: each animation frame's timestamp, as a real display
// would give it, so that a busy machine, whose timers come late, moves the frames and the clock
// together and the durations stay those of the display.
function displayAt(rate) {
  const period = 1000 / rate;
  const realNow = performance.now.bind(performance);
  let next = realNow();
  let displayNow = next;
  performance.now = () => displayNow;
  window.__realNow = realNow;
  window.__stallFrames = false;
  window.requestAnimationFrame = (callback) => {
    const schedule = () => {
      next += period;
      setTimeout(
        () => {
          if (window.__stallFrames) {
            next = realNow();
            schedule();
          } else {
            displayNow = next;
            callback(next);
          }
        },
        Math.max(0, next - realNow()),
      );
    };
    schedule();
    return 1;
  };
}

async function openAt(rate) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  await context.addInitScript(displayAt, rate);
  await context.addInitScript(recordPayloads);
  const page = await context.newPage();
  await page.goto(server.url);
  await waitFor(page, (state) => state.menuVisible, 'the menu');
  await page.click('#start-button');
  await waitFor(page, (state) => state.hudVisible, 'the first instruction');
  return page;
}

// Presses a card the instruction does not name first, so the wrong-turn toast shows; optionally
// holds the animation frames back for stallMs right after it appears. Gives the milliseconds
// from the payload that showed the toast to the one that cleared it, and from the end of the
// stall to that clearing.
async function toastTiming(page, stallMs = 0) {
  const from = await page.evaluate(() => window.__payloads.length);
  const state = JSON.parse(await page.evaluate(() => window.__payloads.at(-1)));
  const [instruction, ...cards] = state.contentBlocks;
  const index = cards.findIndex((card) => card.text !== namedCards(instruction.text)[0]);
  const box = await page
    .locator('#blocks .block')
    .nth(index + 1)
    .boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await waitFor(page, (next) => next.toastText === WRONG, 'the wrong-turn toast');
  let resumed = null;
  if (stallMs > 0) {
    await page.evaluate(() => {
      window.__stallFrames = true;
    });
    await page.waitForTimeout(stallMs);
    resumed = await page.evaluate(() => {
      window.__stallFrames = false;
      return window.__realNow();
    });
  }
  await waitFor(page, (next) => next.toastText === '', 'the toast cleared');
  return page.evaluate(
    ({ start, resumedAt }) => {
      const texts = window.__payloads.slice(start).map((text) => JSON.parse(text).toastText);
      const times = window.__payloadTimes.slice(start);
      const shown = times[texts.indexOf(texts.find((text) => text !== ''))];
      const cleared = times[texts.lastIndexOf('')];
      return {
        lasted: cleared - shown,
        afterStall: resumedAt === null ? null : cleared - resumedAt,
      };
    },
    { start: from, resumedAt: resumed },
  );
}

test(
  'the feedback toast lasts its 30 frames, half a second, on a 60, 75, 90, 120, 144, 165 or 240 Hz display',
  { timeout: 120000 },
  async () => {
    for (const rate of [60, 75, 90, 120, 144, 165, 240]) {
      const page = await openAt(rate);
      const { lasted } = await toastTiming(page);
      assert.ok(
        lasted >= TOAST_MS - EARLY_MS && lasted <= TOAST_MS + LATE_MS,
        `${rate} Hz: the toast lasted ${lasted.toFixed(0)} ms`,
      );
      await page.context().close();
    }
  },
);

test(
  'after a stall the frames start again at 60 a second instead of racing to catch up',
  { timeout: 60000 },
  async () => {
    const page = await openAt(144);
    const { afterStall } = await toastTiming(page, 1000);
    // Only a few of the toast's frames ran before the stall; the rest take their own time after it.
    assert.ok(
      afterStall >= TOAST_MS - 150,
      `the toast cleared ${afterStall.toFixed(0)} ms after the stall`,
    );
    await page.context().close();
  },
);
