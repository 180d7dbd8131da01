// A whole game on a host page written from the page protocol alone, as a stranger would write one:
// its canvas has an id of its own, its page object arrives late and is replaced once mid-game, and
// every page action it sends is queued from a timer, never with input. Nothing of our page's code
// is on it and it calls nothing of ours; the cards are pressed on its canvas, where the payload
// puts them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, requireDist, screenshot } from './harness.mjs';
import { collectProblems, namedCards, WAIT_MS } from './game_page.mjs';

let server;
let browser;

before(async () => {
  requireDist(['dalvo_41.js', 'dalvo_41.wasm', 'dalvo_41.data']);
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const INSTALL_AFTER_MS = 2500;
const ACTION_DELAY_MS = 300;
// After this many level-complete dialogs the page puts a new object in place of its first, once
// the game has come to rest on the dialog; only the new object sends "next".
const REPLACE_AT_LEVEL = 10;
const REPLACE_AFTER_MS = 600;

// The host's own script. It keeps every payload it is handed, with the name of the object that
// took it and when (window.host.states), and counts consumeAction() calls (window.host.asked).
// It answers the menu with "start" and each level's dialog with "next", each from a timer.
const HOST_SCRIPT = `
var surface = document.getElementById('game-surface');
var Module = {
  canvas: surface,
  onAbort: function (what) { host.aborted = String(what); },
};
var host = { states: [], asked: 0, queue: [], dialogs: 0, wasDialog: false, started: false, installedAt: null, replacedAt: null };

function later(action, ms) {
  setTimeout(function () { host.queue.push(action); }, ms);
}

function pageObject(name) {
  var seen = false;
  var ui = {
    focusCanvas: function () { surface.focus(); },
    consumeAction: function () {
      host.asked += 1;
      return host.queue.length > 0 ? host.queue.shift() : '';
    },
    setState: function (text) {
      var state = JSON.parse(text);
      host.states.push({ by: name, at: performance.now(), state: state });
      var firstSeen = !seen;
      seen = true;
      var dialog = state.modalVisible && state.primaryAction === 'next';
      if (state.menuVisible && !host.started) {
        host.started = true;
        later('start', ${ACTION_DELAY_MS});
      } else if (dialog && !host.wasDialog) {
        host.dialogs += 1;
        if (host.dialogs === ${REPLACE_AT_LEVEL}) {
          setTimeout(function () {
            host.replacedAt = performance.now();
            window.__nuvraGameUi = pageObject('second');
          }, ${REPLACE_AFTER_MS});
        } else {
          later('next', ${ACTION_DELAY_MS});
        }
      } else if (dialog && firstSeen) {
        // The object put in place of the first answers the dialog it came in on.
        later('next', ${ACTION_DELAY_MS});
      }
      host.wasDialog = dialog;
    },
  };
  return ui;
}

setTimeout(function () {
  host.installedAt = performance.now();
  window.__nuvraGameUi = pageObject('first');
}, ${INSTALL_AFTER_MS});

window.__nuvraCanvasMetrics = {
  left: 0, top: 0, width: 1440, height: 900, viewportWidth: 1440, viewportHeight: 900,
};
addEventListener('pointerdown', function (event) {
  window.__nuvraCanvasMetrics.clientX = event.clientX;
  window.__nuvraCanvasMetrics.clientY = event.clientY;
}, true);
`;

function hostPage(script) {
  return `<!doctype html>
<html lang="ko"><head><meta charset="utf-8"><title>host</title>
<style>html, body { margin: 0; } canvas { display: block; width: 1440px; height: 900px; }</style>
</head><body>
<canvas id="game-surface" width="1440" height="900" tabindex="0"></canvas>
<script>${script}</script>
<script src="dalvo_41.js"></script>
</body></html>`;
}

async function openHost(script) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  await context.route('**/host.html', (route) =>
    route.fulfill({ contentType: 'text/html; charset=utf-8', body: hostPage(script) }),
  );
  const page = collectProblems(await context.newPage());
  await page.goto(server.url + 'host.html');
  return page;
}

// Polls the host's newest payload (the page's policy would allow waitForFunction, but the other
// browser tests poll too) until the predicate holds.
async function hostWaitFor(page, predicate, what) {
  const deadline = Date.now() + WAIT_MS;
  for (;;) {
    const state = await page.evaluate(() => window.host.states.at(-1)?.state ?? null);
    if (state && predicate(state)) {
      return state;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}; last payload: ${JSON.stringify(state)}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

const trialOf = (state) => JSON.stringify([state.leftLines, state.centerLine]);
const foundOf = (state) => Number(state.rightLines[0].split(' / ')[0]);

// Presses the instruction's cards in order on the canvas, each once the one before is answered,
// and gives the state that follows the instruction (the next one, or a dialog).
async function playInstruction(page, board) {
  const [instruction, ...cards] = board.contentBlocks;
  let state = board;
  for (const name of namedCards(instruction.text)) {
    const card = cards.find((block) => block.text === name);
    assert.ok(card, `${name} is on the board`);
    const found = foundOf(state);
    await page.mouse.click(card.x + card.w / 2, card.y + card.h / 2);
    state = await hostWaitFor(
      page,
      (next) =>
        next.modalVisible || trialOf(next) !== trialOf(board) || foundOf(next) === found + 1,
      `${name} pressed`,
    );
  }
  return hostWaitFor(
    page,
    (next) =>
      next.modalVisible ||
      (next.hudVisible && trialOf(next) !== trialOf(board) && next.toastText === ''),
    'the next instruction',
  );
}

test(
  'a host page of its own plays a whole game: late and replaced page object, actions from timers, a canvas with another id',
  { timeout: 300000 },
  async () => {
    const page = await openHost(HOST_SCRIPT);

    // The object installed late gets the menu's payload with no input at all, and the "start" it
    // queues from a timer starts the game.
    let state = await hostWaitFor(page, (next) => next.hudVisible, 'the first instruction');
    const opening = await page.evaluate(() => ({
      installedAt: window.host.installedAt,
      first: window.host.states[0],
      byFirst: window.host.states.every((entry) => entry.by === 'first'),
    }));
    assert.equal(opening.first.state.menuVisible, true);
    assert.ok(opening.byFirst);
    assert.ok(
      opening.first.at - opening.installedAt < 1000,
      `the late object had the menu ${Math.round(opening.first.at - opening.installedAt)} ms after it came`,
    );
    await screenshot(page, 'host-page-board');

    for (let level = 1; level <= 20; level += 1) {
      assert.deepEqual(state.leftLines[0], `단계 ${level}`);
      for (let trial = 1; trial <= 4; trial += 1) {
        assert.equal(state.hudVisible, true, `level ${level}, instruction ${trial}`);
        state = await playInstruction(page, state);
      }
      assert.equal(state.modalVisible, true, `level ${level} ends in a dialog`);
      if (level < 20) {
        assert.equal(state.primaryAction, 'next');
        state = await hostWaitFor(
          page,
          (next) => next.hudVisible && next.leftLines[0] === `단계 ${level + 1}`,
          `level ${level + 1}, started by the page's "next"`,
        );
      }
    }
    assert.equal(state.primaryAction, 'menu', 'the game-complete dialog');
    assert.equal(state.secondaryAction, '');
    await screenshot(page, 'host-page-game-complete');

    // The replacing object was handed the dialog it came in on, at rest and with no input.
    const replaced = await page.evaluate(() => {
      const first = window.host.states.find((entry) => entry.by === 'second');
      return { replacedAt: window.host.replacedAt, first };
    });
    assert.ok(replaced.replacedAt !== null, 'the page replaced its object');
    assert.equal(replaced.first.state.modalVisible, true);
    assert.equal(replaced.first.state.primaryAction, 'next');
    assert.ok(
      replaced.first.at - replaced.replacedAt < 1000,
      `the new object had the payload ${Math.round(replaced.first.at - replaced.replacedAt)} ms after it came`,
    );

    const [header, ...lines] = (await page.evaluate(() => window.Module.dalvoReadLog()))
      .trimEnd()
      .split('\r\n')
      .map((line) => line.split(','));
    const rows = lines.map((line) =>
      Object.fromEntries(header.map((column, index) => [column, line[index]])),
    );
    assert.deepEqual(
      rows.map((row) => [row.status, row.correct_actions, row.wrong_actions]),
      [['completed', '236', '0']],
    );
    assert.equal(await page.evaluate(() => window.host.aborted ?? null), null);
    assert.deepEqual(page.problems, []);
    await page.context().close();
  },
);

test(
  'a host page that gives no canvas is told through its onAbort, and the game does not start',
  { timeout: 30000 },
  async () => {
    const page = await openHost(`
var Module = { onAbort: function (what) { window.aborted = String(what); } };
var states = [];
window.__nuvraGameUi = {
  focusCanvas: function () {},
  consumeAction: function () { return 'start'; },
  setState: function (text) { states.push(text); },
};`);
    const deadline = Date.now() + WAIT_MS;
    while (Date.now() < deadline && (await page.evaluate(() => window.aborted === undefined))) {
      await page.waitForTimeout(20);
    }
    assert.match(await page.evaluate(() => window.aborted ?? ''), /the page gave no canvas/);
    await page.waitForTimeout(500);
    assert.equal(await page.evaluate(() => states.length), 0, 'no game ran');
    assert.deepEqual(
      page.problems.filter((problem) => !/Aborted\(/.test(problem)),
      ['console: 지시 따르기: the game could not start: the page gave no canvas (Module.canvas)'],
    );
    await page.context().close();
  },
);

test('keys typed on a host canvas of another id reach the game', { timeout: 30000 }, async () => {
  const page = await openHost(`
var Module = { canvas: document.getElementById('game-surface') };
var host = { states: [] };
window.__nuvraGameUi = {
  focusCanvas: function () { Module.canvas.focus(); },
  consumeAction: function () { return ''; },
  setState: function (text) { host.states.push({ state: JSON.parse(text) }); },
};`);
  await hostWaitFor(page, (state) => state.menuVisible, 'the menu');
  await page.focus('#game-surface');
  // I opens the guide, Escape leaves it.
  await page.keyboard.press('i');
  const guide = await hostWaitFor(page, (state) => state.modalVisible, 'the guide');
  assert.equal(guide.primaryAction, 'menu');
  await page.keyboard.press('Escape');
  await hostWaitFor(page, (state) => state.menuVisible, 'the menu again');
  // Space starts a game.
  await page.keyboard.press('Space');
  const board = await hostWaitFor(page, (state) => state.hudVisible, 'the first instruction');
  assert.equal(foundOf(board), 0);
  assert.deepEqual(page.problems, []);
  await page.context().close();
});
