// "소리로 듣기" at the pace of a real voice: a stub synthesis that takes 130 ms a character, as a
// Korean voice at 0.9 of its usual rate does, and a player who presses every 1.2 s. The voice must
// keep up with the board, and "다시 듣기" reads the instruction again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, screenshot, requireDist, recordPayloads } from './harness.mjs';
import { MENU, LEVEL_COMPLETE, DARK_GRAY, board, setState } from './page_fixtures.mjs';
import { collectProblems, namedCards, waitFor } from './game_page.mjs';

const MS_PER_CHARACTER = 130;
const PRESS_EVERY_MS = 1200;
// The page hands over an utterance in the same task as the payload that asks for it.
const AT_ONCE_MS = 50;
const SMALLEST_TARGET_PX = 44;
const CORRECT = '잘하셨습니다. 다음 차례입니다.';

let server;
let browser;

before(async () => {
  requireDist(['index.html', 'page.css', 'js/main.js', 'dalvo_41.js', 'dalvo_41.wasm']);
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// One voice reading one utterance at a time, in the order given, each for its length times
// msPerCharacter. Events are reported a task later, as browsers do, so a cut utterance reports its
// error after the next one has begun. window.__voice logs each start, end and cut with its time.
// The switch starts on.
function stubTimedVoice(msPerCharacter) {
  window.__voice = [];
  window.SpeechSynthesisUtterance = class {
    constructor(text) {
      this.text = text;
      this.onend = null;
      this.onerror = null;
    }
  };
  const log = (event, text) => window.__voice.push({ at: performance.now(), event, text });
  const report = (utterance, handler, detail) => setTimeout(() => utterance[handler]?.(detail), 0);
  const queue = [];
  let current = null;
  let timer = 0;
  const next = () => {
    current = queue.shift() ?? null;
    if (current === null) {
      return;
    }
    const utterance = current;
    log('start', utterance.text);
    timer = setTimeout(() => {
      log('end', utterance.text);
      current = null;
      report(utterance, 'onend', { type: 'end' });
      next();
    }, utterance.text.length * msPerCharacter);
  };
  const synthesis = {
    getVoices: () => [{ name: 'Korean', lang: 'ko-KR' }],
    get speaking() {
      return current !== null;
    },
    get pending() {
      return queue.length > 0;
    },
    speak(utterance) {
      queue.push(utterance);
      if (current === null) {
        next();
      }
    },
    cancel() {
      clearTimeout(timer);
      if (current !== null) {
        log('cut', current.text);
        report(current, 'onerror', { error: 'interrupted' });
      }
      for (const dropped of queue.splice(0)) {
        report(dropped, 'onerror', { error: 'canceled' });
      }
      current = null;
    },
    addEventListener() {},
  };
  Object.defineProperty(window, 'speechSynthesis', { configurable: true, value: synthesis });
  window.localStorage.setItem('dalvo_41.speech', 'on');
}

// What the board showed and when: each new instruction (a new question, even with the same words)
// and each new message, from the payloads and their times.
function screenTimeline(payloads, times) {
  const instructions = [];
  const messages = [];
  let shownKey = '';
  let shownMessage = '';
  payloads.forEach((state, index) => {
    const instruction = state.hudVisible ? (state.contentBlocks[0]?.text ?? '') : '';
    const key = instruction === '' ? '' : `${state.leftLines[1]}|${instruction}`;
    if (key !== shownKey && instruction !== '') {
      instructions.push({ at: times[index], text: instruction });
    }
    shownKey = key;
    const message = state.hudVisible ? state.toastText : '';
    if (message !== '' && message !== shownMessage) {
      messages.push({ at: times[index], text: message });
    }
    shownMessage = message;
  });
  return { instructions, messages };
}

function cardsOnPage(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('#cards .card')].map((card) => {
      const box = card.getBoundingClientRect();
      return { name: card.textContent, x: box.left + box.width / 2, y: box.top + box.height / 2 };
    }),
  );
}

test(
  'with presses every 1.2 s the voice reads the instruction on the board, and messages only after it',
  { timeout: 90000 },
  async () => {
    const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
    await context.addInitScript(recordPayloads);
    await context.addInitScript(stubTimedVoice, MS_PER_CHARACTER);
    const page = collectProblems(await context.newPage());
    await page.goto(server.url);
    await waitFor(page, (state) => state.menuVisible);
    assert.equal(await page.getAttribute('#speech-switch', 'aria-checked'), 'true');
    await page.click('#start-button');
    await waitFor(page, (state) => state.hudVisible, 'the first instruction');
    await screenshot(page, 'speech-game-1366x768');

    // Right and wrong presses through four instructions of two steps: the second instruction takes
    // misses, long enough for its messages to be read.
    const plan = [
      'right',
      'right',
      'wrong',
      'wrong',
      'wrong',
      'right',
      'wrong',
      'right',
      'right',
      'right',
      'right',
      'right',
    ];
    const started = Date.now();
    for (const [index, press] of plan.entries()) {
      await page.waitForTimeout(Math.max(0, started + (index + 1) * PRESS_EVERY_MS - Date.now()));
      const state = await waitFor(page, (next) => next.hudVisible);
      const names = namedCards(state.contentBlocks[0].text);
      const cards = await cardsOnPage(page);
      // The cards of this instruction found so far are drawn in the found colour.
      const found = state.contentBlocks
        .slice(1)
        .filter((block) => block.color === DARK_GRAY).length;
      const target =
        press === 'right'
          ? cards.find((card) => card.name === names[Math.min(found, names.length - 1)])
          : cards.find((card) => !names.includes(card.name));
      await page.mouse.click(target.x, target.y);
    }
    await page.waitForTimeout(1500);

    const { payloads, times, voice } = await page.evaluate(() => ({
      payloads: window.__payloads.map((text) => JSON.parse(text)),
      times: window.__payloadTimes,
      voice: window.__voice,
    }));
    const { instructions, messages } = screenTimeline(payloads, times);
    const instructionTexts = new Set(instructions.map((shown) => shown.text));
    const onBoardAt = (time) => instructions.filter((shown) => shown.at <= time).at(-1);
    const trace = JSON.stringify({ instructions, messages, voice }, null, 1);
    assert.equal(instructions.length, 4, `the four instructions of the first level: ${trace}`);

    // Each new instruction is being read at once: whatever was still being read is cut off.
    for (const shown of instructions) {
      const now = voice.filter((event) => event.at <= shown.at + AT_ONCE_MS).at(-1);
      assert.deepEqual(
        [now?.event, now?.text],
        ['start', shown.text],
        `read when shown at ${shown.at}: ${trace}`,
      );
      assert.ok(now.at >= shown.at, `not before it was shown: ${trace}`);
    }
    const cutInstructions = voice.filter(
      (event) => event.event === 'cut' && instructionTexts.has(event.text),
    );
    assert.ok(
      cutInstructions.length >= 1,
      `at this pace an instruction is cut off by the next: ${trace}`,
    );

    const starts = voice.filter((event) => event.event === 'start');
    const messageStarts = starts.filter((event) => !instructionTexts.has(event.text));
    assert.ok(messageStarts.length >= 2, `messages were read: ${trace}`);
    for (const start of starts) {
      const current = onBoardAt(start.at);
      if (instructionTexts.has(start.text)) {
        assert.equal(start.text, current.text, `never an instruction that has gone: ${trace}`);
        continue;
      }
      // A message: the newest one shown since the instruction on the board appeared, read once
      // that instruction has been read to its end.
      const shownSince = messages.filter(
        (message) => message.at >= current.at && message.at <= start.at,
      );
      assert.equal(
        shownSince.at(-1)?.text,
        start.text,
        `the newest message of this instruction: ${trace}`,
      );
      const instructionRead = voice.find(
        (event) => event.at >= current.at && event.text === current.text && event.event !== 'start',
      );
      assert.equal(
        instructionRead?.event,
        'end',
        `the instruction was read to its end first: ${trace}`,
      );
      assert.ok(instructionRead.at <= start.at, `and before the message: ${trace}`);
    }
    assert.deepEqual(page.problems, []);
    await context.close();
  },
);

async function openSpeakingPage(viewport) {
  const context = await browser.newContext({ viewport });
  await context.addInitScript(stubTimedVoice, MS_PER_CHARACTER);
  await context.route('**/dalvo_41.js', (route) =>
    route.fulfill({ contentType: 'text/javascript', body: '' }),
  );
  const page = collectProblems(await context.newPage());
  await page.goto(server.url);
  await page.evaluate(() => document.fonts.ready);
  return page;
}

const voiceSince = (page, from) =>
  page.evaluate(
    (start) => window.__voice.slice(start).map(({ event, text }) => [event, text]),
    from,
  );
const voiceCount = (page) => page.evaluate(() => window.__voice.length);

test('"다시 듣기" reads the instruction again, by press, keyboard or screen reader, only while speech is on and the board shows', async () => {
  const page = await openSpeakingPage({ width: 1366, height: 768 });
  const replay = page.locator('#replay-button');
  const instruction = '먼저 빨간 컵, 그다음 파란 책 눌러 주세요.';
  await setState(page, MENU);
  assert.equal(await replay.isVisible(), false, 'not on the menu');
  await setState(page, board({ prompt: instruction }));
  assert.equal(await replay.isVisible(), true, 'on the board');
  assert.equal(await replay.textContent(), '다시 듣기');
  const tree = await page.locator('#hud').ariaSnapshot();
  assert.match(tree, /- button "처음으로"\n\s*- button "다시 듣기"/, tree);

  // Pressed while the instruction is being read and a message waits: the instruction again from
  // its start, and the waiting message dropped with what it followed.
  await setState(page, board({ prompt: instruction, found: 1, toast: CORRECT }));
  let from = await voiceCount(page);
  await replay.click();
  assert.deepEqual(await voiceSince(page, from), [
    ['cut', instruction],
    ['start', instruction],
  ]);
  await page.waitForTimeout(instruction.length * MS_PER_CHARACTER + 300);
  assert.deepEqual(
    (await voiceSince(page, from)).slice(2),
    [['end', instruction]],
    'and nothing after it',
  );

  // By keyboard: Tab from "처음으로" reaches it, Enter and Space press it.
  await page.focus('#home-button');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'replay-button');
  for (const key of ['Enter', 'Space']) {
    from = await voiceCount(page);
    await page.keyboard.press(key);
    assert.deepEqual(await voiceSince(page, from), [['start', instruction]], key);
    await page.waitForTimeout(instruction.length * MS_PER_CHARACTER + 100);
  }
  await screenshot(page, 'speech-replay-1366x768');

  await setState(page, LEVEL_COMPLETE);
  assert.equal(await replay.isVisible(), false, 'not over a dialog');
  await setState(page, MENU);
  await page.click('#speech-switch');
  assert.equal(await page.getAttribute('#speech-switch', 'aria-checked'), 'false');
  await setState(page, board({ prompt: instruction, question: 2 }));
  assert.equal(await replay.isVisible(), false, 'not with speech off');
  assert.deepEqual(page.problems, []);
  await page.context().close();
});

test('"다시 듣기" sits in the top bar beside "처음으로" on a laptop, a tablet and a phone', async () => {
  for (const viewport of [
    { width: 1366, height: 768 },
    { width: 1024, height: 768 },
    { width: 844, height: 390 },
    { width: 390, height: 844 },
  ]) {
    const name = `${viewport.width}x${viewport.height}`;
    const page = await openSpeakingPage(viewport);
    await setState(page, board());
    const boxes = await page.evaluate(() =>
      Object.fromEntries(
        ['hud', 'home-button', 'replay-button', 'hud-left', 'hud-center', 'hud-right'].map((id) => {
          const element = document.getElementById(id);
          const box = element.getBoundingClientRect();
          const shown = element.checkVisibility() && box.width > 0;
          return [
            id,
            shown ? { left: box.left, top: box.top, right: box.right, bottom: box.bottom } : null,
          ];
        }),
      ),
    );
    const replay = boxes['replay-button'];
    assert.ok(replay, `${name}: shown`);
    const hud = boxes.hud;
    assert.ok(
      replay.left >= hud.left &&
        replay.right <= hud.right &&
        replay.top >= hud.top &&
        replay.bottom <= hud.bottom,
      `${name}: inside the top bar ${JSON.stringify(boxes)}`,
    );
    assert.ok(
      replay.bottom - replay.top >= SMALLEST_TARGET_PX &&
        replay.right - replay.left >= SMALLEST_TARGET_PX,
      `${name}: large enough to press ${JSON.stringify(replay)}`,
    );
    assert.ok(replay.left >= boxes['home-button'].right, `${name}: after "처음으로"`);
    for (const other of ['home-button', 'hud-left', 'hud-center', 'hud-right']) {
      const box = boxes[other];
      if (box) {
        const apart =
          box.right <= replay.left ||
          box.left >= replay.right ||
          box.bottom <= replay.top ||
          box.top >= replay.bottom;
        assert.ok(apart, `${name}: clear of ${other} ${JSON.stringify(boxes)}`);
      }
    }
    // The top bar's lines still fit on one line each beside it.
    const wrapped = await page.evaluate(() =>
      [...document.querySelectorAll('#hud p')]
        .filter((line) => line.scrollWidth > line.clientWidth + 1)
        .map((line) => line.textContent),
    );
    assert.deepEqual(wrapped, [], `${name}: no line of the top bar overflows`);
    await screenshot(page, `speech-replay-${name}`);
    assert.deepEqual(page.problems, []);
    await page.context().close();
  }
});
