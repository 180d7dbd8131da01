// How long the page holds a feedback message in the real game: at least 2.5 s, 4 s with
// "메시지를 천천히", measured on the page's own clock. A busy machine makes the page's timers late
// as it makes its animation frames late, so the hold may run over by what the slowest frames seen
// meanwhile took, and by no more. The suite's `timing` tests (ctest -L timing); the name keeps it
// out of the directory run of the other page tests.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, requireDist } from './harness.mjs';
import { WRONG, openGame as openGameAt, waitFor, namedCards, readBoard } from './game_page.mjs';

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

// From here on the page notes each change of the toast and the gaps between its animation frames,
// both on performance.now().
function watchToastAndFrames(page) {
  return page.evaluate(() => {
    window.__toastLog = [];
    window.__frameTimes = [];
    if (window.__watching) {
      return;
    }
    window.__watching = true;
    const toast = document.getElementById('toast');
    // The moment it is shown, within the task that starts its hold (an observer would hear of it
    // only once that task, however long on a busy machine, has ended); its fading, from then on.
    const hidden = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'hidden');
    Object.defineProperty(toast, 'hidden', {
      configurable: true,
      get() {
        return hidden.get.call(this);
      },
      set(value) {
        if (!value) {
          window.__toastLog.push({ at: performance.now(), state: 'shown', text: this.textContent });
        }
        hidden.set.call(this, value);
      },
    });
    new MutationObserver(() => {
      if (toast.hidden || toast.classList.contains('fading')) {
        window.__toastLog.push({
          at: performance.now(),
          state: toast.hidden ? 'hidden' : 'fading',
          text: toast.textContent,
        });
      }
    }).observe(toast, { attributes: true, attributeFilter: ['class', 'hidden'] });
    const frame = (now) => {
      window.__frameTimes.push(now);
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
}

// Polls until the wrong-press message has begun to fade; its hold and the longest frame gap seen
// while it was shown.
async function holdOfWrongMessage(page, withinMs) {
  const deadline = Date.now() + withinMs;
  for (;;) {
    const measured = await page.evaluate((wrong) => {
      const log = window.__toastLog;
      const first = log.find((entry) => entry.state === 'shown' && entry.text === wrong);
      const faded = first && log.find((entry) => entry.at > first.at && entry.state !== 'shown');
      if (!faded) {
        return null;
      }
      // The same message shown again starts its hold again.
      const shown = log.filter((entry) => entry.state === 'shown' && entry.at < faded.at).at(-1);
      const times = window.__frameTimes.filter(
        (at) => at >= shown.at - 100 && at <= faded.at + 100,
      );
      const gaps = times.slice(1).map((at, index) => at - times[index]);
      return {
        holdMs: faded.at - shown.at,
        fadedTo: faded.state,
        longestGapMs: Math.max(0, ...gaps),
        frames: times.length,
      };
    }, WRONG);
    if (measured) {
      return measured;
    }
    assert.ok(Date.now() < deadline, 'the wrong-press message never faded');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

test(
  'a feedback message is held 2.5 s, or 4 s with "메시지를 천천히", on the page\'s clock',
  { timeout: 120000 },
  async () => {
    const page = await openGameAt(browser, server.url);
    for (const [slow, expectedMs] of [
      [false, 2500],
      [true, 4000],
    ]) {
      if (slow) {
        await page.click('#home-button');
        await waitFor(page, (next) => next.menuVisible, 'the menu');
        await page.click('#slow-switch');
        assert.equal(await page.getAttribute('#slow-switch', 'aria-checked'), 'true');
      }
      await page.click('#start-button');
      await waitFor(
        page,
        (next) => next.hudVisible && next.toastText === '',
        'the first instruction',
      );
      await watchToastAndFrames(page);
      const [instruction, ...cards] = await readBoard(page);
      const wrong = cards.find((card) => !namedCards(instruction.text).includes(card.text));
      await page.mouse.click(wrong.x, wrong.y);
      const { holdMs, fadedTo, longestGapMs, frames } = await holdOfWrongMessage(
        page,
        expectedMs + 20000,
      );
      const what = `${slow ? 'slow' : 'usual'} messages: held ${holdMs.toFixed(0)} ms, ${frames} frames, the longest ${longestGapMs.toFixed(0)} ms apart`;
      console.log(what);
      assert.equal(fadedTo, 'fading', what);
      // A timer never fires early; a late one is late by about what a frame was late.
      assert.ok(holdMs >= expectedMs - 2, what);
      assert.ok(holdMs <= expectedMs + 2 * longestGapMs + 50, what);
    }
    await page.context().close();
  },
);
