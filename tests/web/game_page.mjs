// The real game opened in a page and read through the payloads it hands over: what the browser
// tests of the running wasm build share.
import assert from 'node:assert/strict';
import { recordPayloads } from './harness.mjs';

export const PROMPT_END = ' 눌러 주세요.';
export const ORDER_WORD = /^(먼저|그다음|세 번째로|마지막으로) /;
export const WRONG = '차례가 다릅니다. 지시를 다시 읽어 보세요.';
export const TRIAL_DONE = '모두 차례대로 누르셨습니다.';
export const WAIT_MS = 15000;

// Collects the page's errors and console errors in page.problems, so a test can require that
// there were none.
export function collectProblems(page) {
  page.problems = [];
  page.on('pageerror', (error) => page.problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') {
      page.problems.push(`console: ${message.text()}`);
    }
  });
  return page;
}

// A fresh context on the served game, waiting at the menu, its problems collected.
export async function openGame(
  browser,
  url,
  viewport = { width: 1440, height: 900 },
  options = {},
) {
  const context = await browser.newContext({ viewport, acceptDownloads: true, ...options });
  await context.addInitScript(recordPayloads);
  const page = collectProblems(await context.newPage());
  await page.goto(url);
  await waitFor(page, (state) => state.menuVisible);
  return page;
}

// Every payload the page received, parsed, starting at index from.
export async function payloads(page, from = 0) {
  const texts = await page.evaluate((start) => window.__payloads.slice(start), from);
  return texts.map((text) => JSON.parse(text));
}

export async function latest(page) {
  const text = await page.evaluate(() => window.__payloads.at(-1) ?? null);
  return text === null ? null : JSON.parse(text);
}

// Polls the newest payload until the predicate holds and returns it; given a shorter withinMs than
// the usual wait, a predicate that never held gives null instead of a failure.
export async function waitFor(page, predicate, what = predicate.toString(), withinMs = WAIT_MS) {
  const deadline = Date.now() + withinMs;
  for (;;) {
    const state = await latest(page);
    if (state && predicate(state)) {
      return state;
    }
    if (Date.now() > deadline) {
      if (withinMs < WAIT_MS) {
        return null;
      }
      throw new Error(`timed out waiting for ${what}; last payload: ${JSON.stringify(state)}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

// The cards an instruction names, in the order it names them.
export function namedCards(instruction) {
  assert.ok(instruction.endsWith(PROMPT_END), instruction);
  return instruction
    .slice(0, -PROMPT_END.length)
    .split(', ')
    .map((part) => {
      assert.match(part, ORDER_WORD);
      return part.replace(ORDER_WORD, '');
    });
}

export function foundCount(state) {
  return Number(state.rightLines[0].split(' / ')[0]);
}

// Polls the text of the element until it matches and returns it (the page's CSP rules out
// waitForFunction).
export async function waitForText(page, selector, pattern, withinMs = WAIT_MS) {
  const deadline = Date.now() + withinMs;
  for (;;) {
    const text = await page.textContent(selector);
    if (pattern.test(text)) {
      return text;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${selector} to match ${pattern}; it says "${text}"`);
    }
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

// The board as the page shows it: the instruction's block first, then one block per card, each
// with the centre of its box in client coordinates.
export function readBoard(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('#blocks .block')].map((element) => {
      const box = element.getBoundingClientRect();
      return {
        text: element.textContent,
        x: box.left + box.width / 2,
        y: box.top + box.height / 2,
        color: getComputedStyle(element).color,
      };
    }),
  );
}
