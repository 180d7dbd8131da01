// The page as every player meets it: by keyboard alone, by touch, with a screen reader, on a phone
// or a tablet, zoomed to 200 % and read aloud. Most tests hand the page its payloads themselves;
// those that need the game's answers play the real wasm build.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { distDir, startServer, launchBrowser, screenshot, requireDist } from './harness.mjs';
import {
  MENU,
  LEVEL_COMPLETE,
  GAME_COMPLETE,
  GUIDE,
  LONGEST_PROMPT,
  board,
  openPage as openPageAt,
  setState,
  stopClock,
  consumeAll,
} from './page_fixtures.mjs';
import {
  WRONG,
  TRIAL_DONE,
  openGame as openGameAt,
  latest,
  waitFor,
  namedCards,
  foundCount,
} from './game_page.mjs';

const CORRECT = '잘하셨습니다. 다음 차례입니다.';
const RESEARCH_NOTES = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  '../../RESEARCH_BASIS.md',
);
const RECORDS_FOR_CARERS = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  '../../docs/RECORDS_FOR_CARERS.md',
);
const SMALLEST_TEXT_PX = 16;
const SMALLEST_TARGET_PX = 44;
const TOAST_HOLD_MS = 2500;
const TOAST_FADE_MS = 600;

let server;
let browser;
let axeSource;

before(async () => {
  requireDist([
    'index.html',
    'page.css',
    'js/main.js',
    'guide.txt',
    'dalvo_41.js',
    'dalvo_41.wasm',
  ]);
  server = await startServer();
  browser = await launchBrowser();
  axeSource = await readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
});

after(async () => {
  await browser?.close();
  await server?.close();
});

function openPage(viewport, options) {
  return openPageAt(browser, server.url, viewport, options);
}

function openGame(viewport, options) {
  return openGameAt(browser, server.url, viewport, options);
}

// The guide text arrives by its own request after the page has loaded.
async function showGuide(page) {
  await setState(page, GUIDE);
  for (let tries = 0; tries < 100; tries += 1) {
    if (
      await page.evaluate(() => document.getElementById('dialog-guide-text').textContent !== '')
    ) {
      return;
    }
    await page.waitForTimeout(20);
  }
  throw new Error('the guide text never arrived');
}

// Where the keyboard focus is and whether the player can see it: the element is shown inside the
// viewport, within the screen it belongs to, and drawn with an outline or a ring.
function focusNow(page) {
  return page.evaluate(() => {
    const element = document.activeElement;
    const style = getComputedStyle(element);
    const box = element.getBoundingClientRect();
    const outline = style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 3;
    return {
      name:
        element.id ||
        (element.classList.contains('card') ? `card ${element.textContent}` : null) ||
        (element.tagName === 'A' ? `link ${element.getAttribute('href')}` : element.tagName),
      screen: element.closest('dialog')
        ? 'dialog'
        : element.closest('#menu')
          ? 'menu'
          : element.closest('#stage')
            ? 'board'
            : 'none',
      shown:
        element.checkVisibility({ visibilityProperty: true }) &&
        box.width > 0 &&
        box.height > 0 &&
        box.left >= -1 &&
        box.top >= -1 &&
        box.right <= innerWidth + 1 &&
        box.bottom <= innerHeight + 1,
      marked: outline || style.boxShadow !== 'none',
    };
  });
}

test('Tab and Shift+Tab go round the controls of the screen shown, each with a visible focus', async () => {
  const cases = [
    {
      name: 'menu',
      payload: MENU,
      screen: 'menu',
      controls: [
        'start-button',
        'guide-button',
        'download-button',
        'records-button',
        'settings-button',
        'speech-switch',
      ],
    },
    {
      name: 'board',
      payload: board(),
      screen: 'board',
      controls: [
        'home-button',
        'canvas',
        ...board()
          .contentBlocks.slice(1)
          .map((block) => `card ${block.text}`),
      ],
    },
    {
      name: 'level complete',
      payload: LEVEL_COMPLETE,
      screen: 'dialog',
      controls: ['dialog-secondary', 'dialog-primary'],
    },
    {
      name: 'game complete',
      payload: GAME_COMPLETE,
      screen: 'dialog',
      controls: ['dialog-primary'],
    },
    {
      name: 'guide',
      payload: GUIDE,
      screen: 'dialog',
      controls: ['link RESEARCH_BASIS.md', 'link RECORDS_FOR_CARERS.md', 'dialog-primary'],
    },
  ];
  const page = await openPage({ width: 1366, height: 768 });
  await page.evaluate(() => {
    window.__canvasKeys = [];
    document
      .getElementById('canvas')
      .addEventListener('keydown', (event) => window.__canvasKeys.push(event.key));
  });
  for (const { name, payload, screen, controls } of cases) {
    await (payload === GUIDE ? showGuide(page) : setState(page, payload));
    for (const key of ['Tab', 'Shift+Tab']) {
      const visited = [];
      for (let step = 0; step < 10; step += 1) {
        await page.keyboard.press(key);
        const focus = await focusNow(page);
        assert.equal(
          focus.screen,
          screen,
          `${name}, ${key} ${step + 1}: ${focus.name} is on the screen shown`,
        );
        assert.ok(focus.shown, `${name}: ${focus.name} is in view`);
        assert.ok(focus.marked, `${name}: ${focus.name} shows its focus`);
        visited.push(focus.name);
      }
      // Ten presses go round every control, one after the other, in order or backwards.
      const order = key === 'Tab' ? controls : [...controls].reverse();
      const start = order.indexOf(visited[0]);
      assert.ok(start >= 0, `${name}: ${visited[0]} is one of its controls`);
      assert.deepEqual(
        visited,
        visited.map((_, index) => order[(start + index) % order.length]),
        `${name} ${key}`,
      );
    }
  }
  assert.deepEqual(
    await page.evaluate(() => window.__canvasKeys.filter((key) => key === 'Tab')),
    [],
    'the game never hears Tab',
  );
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("a dialog gives the focus back where it was; the game's request for the canvas waits for the board", async () => {
  const page = await openPage();
  await setState(page, MENU);
  await page.keyboard.press('Tab');
  assert.equal((await focusNow(page)).name, 'guide-button');
  await showGuide(page);
  assert.equal((await focusNow(page)).name, 'dialog-primary');
  await setState(page, MENU);
  assert.equal(
    (await focusNow(page)).name,
    'guide-button',
    'back on the button that opened the guide',
  );

  // The game asks for the canvas in the frame of "start", while the page still shows the menu.
  await page.evaluate(() => window.__nuvraGameUi.focusCanvas());
  assert.equal(
    (await focusNow(page)).name,
    'guide-button',
    'the canvas behind the menu is out of reach',
  );
  await setState(page, board());
  assert.equal((await focusNow(page)).name, 'canvas');

  // A card button pressed last; the level-complete dialog; "next" with the game asking for the canvas.
  await page.keyboard.press('Tab');
  assert.equal((await focusNow(page)).name, 'card 빨간 컵');
  await setState(page, LEVEL_COMPLETE);
  assert.equal((await focusNow(page)).name, 'dialog-primary');
  await page.evaluate(() => window.__nuvraGameUi.focusCanvas());
  await setState(page, board({ question: 1, prompt: '먼저 노란 꽃, 그다음 초록 책 눌러 주세요.' }));
  assert.equal((await focusNow(page)).name, 'canvas');
  await setState(page, GAME_COMPLETE);
  await page.keyboard.press('Enter');
  assert.deepEqual(await consumeAll(page), ['menu']);
  await page.context().close();
});

test('the accessibility tree: landmarks, card buttons marked when found, a labelled score, Korean kickers', async () => {
  const page = await openPage();
  await stopClock(page);
  await setState(page, board({ found: 2, toast: CORRECT }));
  await page.clock.runFor(5000);
  const tree = await page.locator('body').ariaSnapshot();
  const expected = [
    '- main:',
    '  - button "처음으로"',
    '  - paragraph: 단계 1',
    '  - paragraph: 문항 1 / 4',
    '  - paragraph: 찾은 낱말 2 / 8',
    '  - \'application "게임 화면: 방향키로 낱말 칸을 고르고 스페이스바나 엔터로 누릅니다."\'',
    '  - text: 먼저 빨간 컵, 그다음 파란 책 눌러 주세요.',
    '  - region "낱말 카드":',
    '    - button "빨간 컵" [pressed]',
    '    - button "파란 책" [pressed]',
    '    - button "노란 꽃"',
    '    - button "초록 책"',
  ];
  const lines = tree.split('\n');
  let at = -1;
  for (const line of expected) {
    const found = lines.indexOf(line, at + 1);
    assert.ok(found > at, `${line} follows in\n${tree}`);
    at = found;
  }
  assert.equal(
    tree.split('먼저 빨간 컵, 그다음 파란 책').length - 1,
    1,
    'the instruction is there once',
  );

  for (const [payload, kicker, label] of [
    [LEVEL_COMPLETE, 'ROUND CLEAR', '단계 완료'],
    [GAME_COMPLETE, 'COMPLETE', '게임 완료'],
    [GUIDE, 'GUIDE', '안내'],
  ]) {
    await setState(page, payload);
    const dialog = await page.locator('body').ariaSnapshot();
    assert.match(
      dialog,
      new RegExp(`- dialog "${payload.modalTitle}":\\n    - paragraph: ${label}\\n`),
      dialog,
    );
    assert.ok(!dialog.includes(kicker), `${kicker} is not read out`);
    assert.equal(await page.textContent('#dialog-kicker-shown'), kicker, 'but it is shown');
  }
  await page.context().close();
});

test('axe-core finds no violation on the menu, the guide, a board and both dialogs', async () => {
  const page = await openPage({ width: 1366, height: 768 });
  // Evaluated through the browser's debugging channel, which the page's own policy does not govern.
  await page.evaluate(axeSource);
  const screens = [
    ['menu', () => setState(page, MENU)],
    ['guide', () => showGuide(page)],
    ['board', () => setState(page, board({ found: 1, toast: WRONG }))],
    ['level complete', () => setState(page, LEVEL_COMPLETE)],
    ['game complete', () => setState(page, GAME_COMPLETE)],
  ];
  for (const [name, show] of screens) {
    await show();
    const result = await page.evaluate(async () => {
      const { violations, passes } = await window.axe.run(document);
      return {
        violations: violations.map(
          (rule) => `${rule.id}: ${rule.nodes.map((node) => node.target.join(' ')).join(', ')}`,
        ),
        passes: passes.length,
      };
    });
    assert.deepEqual(result.violations, [], name);
    assert.ok(result.passes > 10, `${name}: axe ran its rules`);
  }
  await page.context().close();
});

test('a feedback message stays at least 2.5 s, fades out, and gives way to a newer one at once', async () => {
  const page = await openPage();
  await stopClock(page);
  const toastState = () =>
    page.evaluate(() => {
      const toast = document.getElementById('toast');
      return toast.hidden
        ? 'hidden'
        : `${toast.classList.contains('fading') ? 'fading' : 'shown'} ${toast.textContent}`;
    });
  await setState(page, board());
  await setState(page, board({ toast: CORRECT }));
  // The game takes its message away after 30 frames.
  await page.clock.runFor(500);
  await setState(page, board({ found: 1 }));
  assert.equal(await toastState(), `shown ${CORRECT}`);
  await page.clock.runFor(TOAST_HOLD_MS - 500 - 10);
  assert.equal(await toastState(), `shown ${CORRECT}`, 'still there just before 2.5 s');
  await page.clock.runFor(20);
  assert.equal(await toastState(), `fading ${CORRECT}`);
  await page.clock.runFor(TOAST_FADE_MS);
  assert.equal(await toastState(), 'hidden');

  // A message the game still shows after 2.5 s stays until the game takes it away.
  await setState(page, board({ found: 1, toast: WRONG }));
  await page.clock.runFor(TOAST_HOLD_MS + 100);
  assert.equal(await toastState(), `shown ${WRONG}`);
  await setState(page, board({ found: 1 }));
  assert.equal(await toastState(), `fading ${WRONG}`);
  await page.clock.runFor(TOAST_FADE_MS);

  // A newer message replaces the one showing and is held for its own 2.5 s.
  await setState(page, board({ found: 1, toast: WRONG }));
  await setState(page, board({ found: 1 }));
  await page.clock.runFor(1000);
  await setState(page, board({ found: 2, toast: TRIAL_DONE }));
  await setState(page, board({ found: 2 }));
  assert.equal(await toastState(), `shown ${TRIAL_DONE}`);
  await page.clock.runFor(TOAST_HOLD_MS - 10);
  assert.equal(await toastState(), `shown ${TRIAL_DONE}`);
  await page.clock.runFor(20 + TOAST_FADE_MS);
  assert.equal(await toastState(), 'hidden');

  // A dialog takes the board and its message away at once.
  await setState(page, board({ found: 2, toast: TRIAL_DONE }));
  await setState(page, LEVEL_COMPLETE);
  assert.equal(await toastState(), 'hidden');
  await page.context().close();
});

// Every text of the board the player reads, its size and whether it is shown inside the viewport
// and inside its own box.
function boardTexts(page) {
  return page.evaluate(() => {
    const texts = [
      ...document.querySelectorAll('#hud p, #home-button, #toast, #blocks .block-text, #rotate'),
    ];
    return texts
      .filter(
        (element) =>
          element.checkVisibility({ visibilityProperty: true }) && element.textContent !== '',
      )
      .map((element) => {
        const box = element.getBoundingClientRect();
        // A block's box has the game's height; the other texts are single lines of their own width.
        const block = element.closest('.block');
        const holder = block || element;
        return {
          name: element.id || element.textContent,
          size: parseFloat(getComputedStyle(element).fontSize),
          inView:
            box.left >= -0.5 &&
            box.top >= -0.5 &&
            box.right <= innerWidth + 0.5 &&
            box.bottom <= innerHeight + 0.5,
          fits:
            holder.scrollWidth <= holder.clientWidth + 1 &&
            (!block || block.scrollHeight <= block.clientHeight + 1),
        };
      });
  });
}

function boxOf(page, selector) {
  return page.evaluate((query) => {
    const element = document.querySelector(query);
    return element.checkVisibility({ visibilityProperty: true })
      ? element.getBoundingClientRect().toJSON()
      : null;
  }, selector);
}

test('phones and tablets: a prompt to turn an upright phone, and board texts of 16 px at least', async () => {
  const cases = [
    { width: 390, height: 844, upright: true },
    { width: 844, height: 390, upright: false },
    { width: 768, height: 1024, upright: false },
    { width: 1366, height: 768, upright: false },
  ];
  for (const { width, height, upright } of cases) {
    const label = `${width}x${height}`;
    const page = await openPage({ width, height }, { hasTouch: true, isMobile: width < 1000 });
    await setState(page, board({ cells: 12, prompt: LONGEST_PROMPT, found: 3, toast: WRONG }));
    await screenshot(page, `access-board-${label}`);
    const home = await boxOf(page, '#home-button');
    assert.ok(
      home && home.width >= SMALLEST_TARGET_PX && home.height >= SMALLEST_TARGET_PX,
      `${label}: the way back is large`,
    );
    const texts = await boardTexts(page);
    for (const shown of texts) {
      assert.ok(shown.size >= SMALLEST_TEXT_PX, `${label}: ${shown.name} is ${shown.size} px`);
      assert.ok(shown.inView, `${label}: ${shown.name} is inside the viewport`);
      assert.ok(shown.fits, `${label}: ${shown.name} fits its box`);
    }
    const rotate = await boxOf(page, '#rotate');
    if (upright) {
      assert.ok(rotate, `${label}: the prompt is shown`);
      assert.equal(await page.textContent('#rotate'), '화면을 가로로 돌려 주세요');
      assert.ok(rotate.width >= width - 1 && rotate.height >= height - 1, 'it covers the board');
      assert.ok(
        home.top >= 0 && home.bottom < height / 4,
        `${label}: the way back sits at the top`,
      );
      assert.equal(await boxOf(page, '#cards .card'), null, 'the cards are not shown under it');
      assert.equal(await boxOf(page, '#canvas'), null);
      // The way back stays above the prompt.
      assert.equal(
        await page.evaluate(({ x, y }) => document.elementFromPoint(x, y).id, {
          x: home.left + home.width / 2,
          y: home.top + home.height / 2,
        }),
        'home-button',
      );
    } else {
      assert.equal(rotate, null, `${label}: no prompt`);
      assert.equal(
        texts.length,
        4 + 1 + 1 + 13,
        `${label}: top bar, button, toast, instruction and twelve cards`,
      );
      // Nothing grown over its neighbour: the top bar above the instruction above the cards.
      const [hud, instruction, card] = await Promise.all(
        ['#hud', '#instruction', '#cards .card'].map((query) => boxOf(page, query)),
      );
      assert.ok(hud.bottom <= instruction.top + 0.5 && instruction.bottom <= card.top + 0.5, label);
      assert.ok(
        home.top >= hud.top && home.bottom <= hud.bottom,
        `${label}: the way back sits in the top bar`,
      );
      // The instruction wraps between its steps only, never between a card's two words.
      const steps = await page.evaluate(() =>
        [...document.querySelectorAll('#instruction .step')].map((step) => ({
          text: step.textContent,
          lines: new Set([...step.getClientRects()].map((rect) => Math.round(rect.top))).size,
        })),
      );
      assert.equal(steps.map((step) => step.text).join(' '), LONGEST_PROMPT);
      assert.ok(
        steps.every((step) => step.lines === 1),
        `${label}: ${JSON.stringify(steps)}`,
      );
      assert.ok(
        new Set(
          await page.evaluate(() =>
            [...document.querySelectorAll('#instruction .step')].map((step) =>
              Math.round(step.getBoundingClientRect().top),
            ),
          ),
        ).size > 1,
        `${label}: on more than one line`,
      );
    }
    // Turning the phone brings the board back.
    if (upright) {
      await page.setViewportSize({ width: height, height: width });
      assert.equal(await boxOf(page, '#rotate'), null, 'turned: no prompt');
      assert.ok(await boxOf(page, '#cards .card'), 'turned: the cards are back');
    }
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});

test('at 200 % zoom each dialog fits the viewport and scrolls as one piece, its buttons in view', async () => {
  const page = await openPage({ width: 683, height: 384 }, { deviceScaleFactor: 2 });
  await setState(page, MENU);
  await screenshot(page, 'access-zoom-menu');
  const menu = await page.evaluate(() => {
    const element = document.getElementById('menu');
    const title = document.getElementById('menu-title').getBoundingClientRect();
    element.scrollTop = element.scrollHeight;
    const last = document.getElementById('speech-switch').getBoundingClientRect();
    return { titleTop: title.top, lastBottom: last.bottom };
  });
  assert.ok(menu.titleTop >= 0, 'the menu starts at its title');
  assert.ok(menu.lastBottom <= 384, 'and scrolls to its last button');

  for (const [name, payload] of [
    ['level-complete', LEVEL_COMPLETE],
    ['game-complete', GAME_COMPLETE],
    ['guide', GUIDE],
  ]) {
    await (payload === GUIDE ? showGuide(page) : setState(page, payload));
    await screenshot(page, `access-zoom-${name}`);
    const measure = () =>
      page.evaluate(() => {
        const dialog = document.getElementById('dialog');
        const box = dialog.getBoundingClientRect();
        const inside = (element) => {
          const rect = element.getBoundingClientRect();
          return rect.top >= box.top - 0.5 && rect.bottom <= box.bottom + 0.5;
        };
        const scrollers = [...dialog.querySelectorAll('*')].filter((element) => {
          const overflow = getComputedStyle(element).overflowY;
          return (
            (overflow === 'auto' || overflow === 'scroll') &&
            element.scrollHeight > element.clientHeight + 1
          );
        });
        return {
          box: box.toJSON(),
          scrolls: dialog.scrollHeight > dialog.clientHeight,
          titleShown: inside(document.getElementById('dialog-title')),
          buttonShown: inside(document.getElementById('dialog-primary')),
          scrollers: scrollers.map((element) => element.id || element.tagName),
        };
      });
    const top = await measure();
    assert.ok(
      top.box.top >= 0 && top.box.bottom <= 384 && top.box.left >= 0 && top.box.right <= 683,
      `${name} fits`,
    );
    assert.deepEqual(top.scrollers, [], `${name}: nothing inside scrolls on its own`);
    assert.ok(
      top.titleShown && top.buttonShown,
      `${name}: opened at its title, its button in view`,
    );
    if (payload === GUIDE) {
      assert.ok(top.scrolls, 'the guide is longer than the zoomed viewport');
      await page.evaluate(() => {
        const dialog = document.getElementById('dialog');
        dialog.scrollTop = dialog.scrollHeight;
      });
      const end = await measure();
      assert.ok(
        end.buttonShown && !end.titleShown,
        'scrolled to its end, the button still in view',
      );
      // The keyboard reaches the link at the end and the focus brings it into view.
      await page.keyboard.press('Shift+Tab');
      const focus = await focusNow(page);
      assert.equal(focus.name, 'link RECORDS_FOR_CARERS.md');
      assert.ok(focus.shown);
      await screenshot(page, 'access-zoom-guide-end');
    }
  }
  await page.context().close();
});

test('the guide links to the research notes, shipped beside the page and opened in a new tab', async () => {
  const page = await openPage();
  await showGuide(page);
  const link = page.locator('#dialog-guide-more a');
  assert.equal(await link.getAttribute('href'), 'RESEARCH_BASIS.md');
  assert.equal(await link.getAttribute('target'), '_blank');
  assert.match(await link.getAttribute('rel'), /noopener/);
  assert.match(
    await page.textContent('#dialog-guide-text'),
    /RESEARCH_BASIS\.md/,
    'the guide text names it too',
  );
  const shipped = existsSync(path.join(distDir, 'RESEARCH_BASIS.md'));
  assert.equal(
    shipped,
    existsSync(RESEARCH_NOTES),
    'the bundle carries the notes whenever the repository has them',
  );
  if (shipped) {
    const [notes] = await Promise.all([page.context().waitForEvent('page'), link.click()]);
    await notes.waitForLoadState();
    const [firstLine] = (await readFile(RESEARCH_NOTES, 'utf8')).split('\n');
    assert.equal(
      (await notes.textContent('body')).split('\n')[0],
      firstLine,
      'shown as Korean text',
    );
    assert.equal(
      await page.evaluate(() => document.getElementById('dialog').open),
      true,
      'the game stays open',
    );
  }
  await page.context().close();
});

test("the guide links to the carers' guide to the records, shipped beside the page in Korean", async () => {
  const page = await openPage();
  await showGuide(page);
  const link = page.locator('#dialog-guide-records a');
  assert.equal(await link.getAttribute('href'), 'RECORDS_FOR_CARERS.md');
  assert.equal(await link.getAttribute('target'), '_blank');
  assert.match(await link.getAttribute('rel'), /noopener/);
  assert.match(await link.textContent(), /기록 보는 법/);
  assert.doesNotMatch(await link.textContent(), /[A-Z]/, 'read out in Korean alone');
  assert.ok(
    existsSync(path.join(distDir, 'RECORDS_FOR_CARERS.md')),
    'the bundle carries the guide',
  );
  const [guide] = await Promise.all([page.context().waitForEvent('page'), link.click()]);
  await guide.waitForLoadState();
  const shown = await guide.textContent('body');
  assert.equal(shown, await readFile(RECORDS_FOR_CARERS, 'utf8'), 'shown whole, as Korean text');
  assert.match(shown, /^# 기록 보는 법\n/);
  assert.equal(
    await page.evaluate(() => document.getElementById('dialog').open),
    true,
    'the game stays open',
  );
  await page.context().close();
});

// A speechSynthesis that records what it is asked to say, as a voice that is done at once; its
// voices are set by the test. __speechLog has the cancels too, in their place.
function stubSpeech(voices) {
  window.__spoken = [];
  window.__speechLog = [];
  window.SpeechSynthesisUtterance = class {
    constructor(text) {
      this.text = text;
    }
  };
  const listeners = [];
  const synthesis = {
    getVoices: () => voices,
    speaking: false,
    pending: false,
    speak: (utterance) => {
      window.__speechLog.push(utterance.text);
      window.__spoken.push({
        text: utterance.text,
        lang: utterance.lang,
        rate: utterance.rate,
        voice: utterance.voice?.name ?? null,
      });
    },
    cancel: () => window.__speechLog.push('(cancel)'),
    addEventListener: (type, listener) => listeners.push(listener),
  };
  Object.defineProperty(window, 'speechSynthesis', { configurable: true, value: synthesis });
}

test('"소리로 듣기" reads each new instruction and each message once, in Korean, when it is on', async () => {
  const voices = [
    { name: 'English', lang: 'en-US' },
    { name: 'Korean', lang: 'ko-KR' },
  ];
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
  await context.addInitScript(stubSpeech, voices);
  await context.route('**/dalvo_41.js', (route) =>
    route.fulfill({ contentType: 'text/javascript', body: '' }),
  );
  const page = await context.newPage();
  await page.goto(server.url);
  const speechSwitch = page.locator('#speech-switch');
  await setState(page, MENU);
  assert.equal(await speechSwitch.getAttribute('aria-checked'), 'false', 'off at first');
  await setState(page, board());
  assert.deepEqual(await page.evaluate(() => window.__spoken), [], 'off, it says nothing');

  await setState(page, MENU);
  await speechSwitch.click();
  assert.equal(await speechSwitch.getAttribute('aria-checked'), 'true');
  await page.reload();
  await setState(page, MENU);
  assert.equal(await speechSwitch.getAttribute('aria-checked'), 'true', 'remembered');

  const first = '먼저 빨간 컵, 그다음 파란 책 눌러 주세요.';
  const second = '먼저 노란 꽃, 그다음 초록 책 눌러 주세요.';
  const sequence = [
    board({ prompt: first }),
    board({ prompt: first, found: 1, toast: CORRECT }),
    board({ prompt: first, found: 1 }),
    board({ prompt: first, found: 1, toast: WRONG }),
    board({ prompt: first, found: 1 }),
    board({ prompt: first, found: 2, toast: TRIAL_DONE }),
    // The same words again make a new instruction when they belong to the next question.
    board({ prompt: first, question: 2 }),
    board({ prompt: second, question: 3 }),
    MENU,
  ];
  await page.evaluate(() => {
    window.__speechLog = [];
  });
  for (const payload of sequence) {
    await setState(page, payload);
  }
  const said = (text) => ({ text, lang: 'ko-KR', rate: 0.9, voice: 'Korean' });
  assert.deepEqual(await page.evaluate(() => window.__spoken), [
    said(first),
    said(CORRECT),
    said(WRONG),
    said(TRIAL_DONE),
    said(first),
    said(second),
  ]);
  // Each new instruction cuts off what is still being read; back at the menu it stops reading.
  assert.deepEqual(await page.evaluate(() => window.__speechLog), [
    '(cancel)',
    first,
    CORRECT,
    WRONG,
    TRIAL_DONE,
    '(cancel)',
    first,
    '(cancel)',
    second,
    '(cancel)',
  ]);

  await speechSwitch.click();
  assert.equal(await speechSwitch.getAttribute('aria-checked'), 'false');
  await setState(page, board({ prompt: second, question: 4 }));
  assert.equal(
    await page.evaluate(
      (text) => window.__spoken.filter((entry) => entry.text === text).length,
      second,
    ),
    1,
    'switched off, nothing more is said',
  );
  await context.close();
});

test('the same message again for another press is shown, announced and read out again, and held anew', async () => {
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
  await context.addInitScript(stubSpeech, [{ name: 'Korean', lang: 'ko-KR' }]);
  await context.addInitScript(() => localStorage.setItem('dalvo_41.speech', 'on'));
  await context.route('**/dalvo_41.js', (route) =>
    route.fulfill({ contentType: 'text/javascript', body: '' }),
  );
  const page = await context.newPage();
  await page.goto(server.url);
  await stopClock(page);
  await page.evaluate(() => {
    window.__announced = [];
    new MutationObserver((records) =>
      records.forEach((record) =>
        record.addedNodes.forEach((node) => window.__announced.push(node.textContent)),
      ),
    ).observe(document.getElementById('live'), { childList: true });
  });
  const prompt = '먼저 빨간 컵, 그다음 파란 책, 세 번째로 노란 꽃 눌러 주세요.';
  const toastState = () =>
    page.evaluate(() => {
      const toast = document.getElementById('toast');
      return toast.hidden
        ? 'hidden'
        : `${toast.classList.contains('fading') ? 'fading' : 'shown'} ${toast.textContent}`;
    });
  await setState(page, board({ prompt }));
  // Two finds within the game's half second: the message never leaves the payload between them.
  await setState(page, board({ prompt, found: 1, toast: CORRECT }));
  await page.clock.runFor(300);
  await setState(page, board({ prompt, found: 2, toast: CORRECT }));
  await page.clock.runFor(500);
  await setState(page, board({ prompt, found: 2 }));
  // Then a miss, and the same miss again after the game's half second, within the page's hold.
  await page.clock.runFor(1000);
  await setState(page, board({ prompt, found: 2, toast: WRONG }));
  await page.clock.runFor(500);
  await setState(page, board({ prompt, found: 2 }));
  await page.clock.runFor(1000);
  await setState(page, board({ prompt, found: 2, toast: WRONG }));
  await page.clock.runFor(500);
  await setState(page, board({ prompt, found: 2 }));
  assert.deepEqual(await page.evaluate(() => window.__spoken.map((entry) => entry.text)), [
    prompt,
    CORRECT,
    CORRECT,
    WRONG,
    WRONG,
  ]);
  assert.deepEqual(await page.evaluate(() => window.__announced), [
    prompt,
    CORRECT,
    CORRECT,
    WRONG,
    WRONG,
  ]);
  // Held 2.5 s from the second miss, not from the first.
  await page.clock.runFor(TOAST_HOLD_MS - 500 - 20);
  assert.equal(await toastState(), `shown ${WRONG}`);
  await page.clock.runFor(40);
  assert.equal(await toastState(), `fading ${WRONG}`);
  await context.close();
});

test('without a Korean voice the switch says so and stays off', async () => {
  for (const [name, voices] of [
    ['English only', [{ name: 'English', lang: 'en-US' }]],
    ['no voices', []],
  ]) {
    const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
    await context.addInitScript(stubSpeech, voices);
    await context.route('**/dalvo_41.js', (route) =>
      route.fulfill({ contentType: 'text/javascript', body: '' }),
    );
    const page = await context.newPage();
    await page.goto(server.url);
    await setState(page, MENU);
    await page.click('#speech-switch');
    assert.equal(await page.getAttribute('#speech-switch', 'aria-checked'), 'false', name);
    const note = await page.textContent('#speech-note');
    assert.match(note, /한국어 음성이 없어/, name);
    assert.equal(
      await page.evaluate(() => {
        const switchElement = document.getElementById('speech-switch');
        return document.getElementById(switchElement.getAttribute('aria-describedby')).textContent;
      }),
      note,
      'the switch is described by the note',
    );
    await setState(page, board());
    assert.deepEqual(await page.evaluate(() => window.__spoken), [], name);
    await context.close();
  }
});

// The real game from here on.

// The board as the page shows it: the instruction, then each card button with its name, whether
// it is marked found and the centre of its box.
function readCards(page) {
  return page.evaluate(() => ({
    instruction: document.getElementById('instruction').textContent,
    cards: [...document.querySelectorAll('#cards .card')].map((card) => {
      const box = card.getBoundingClientRect();
      return {
        name: card.textContent,
        pressed: card.getAttribute('aria-pressed'),
        x: box.left + box.width / 2,
        y: box.top + box.height / 2,
      };
    }),
  }));
}

test(
  'by keyboard alone: Tab never stays on the canvas, and an instruction is played on the card buttons',
  { timeout: 60000 },
  async () => {
    const page = await openGame({ width: 1366, height: 768 });
    await page.evaluate(() => {
      window.__announced = [];
      new MutationObserver((records) => {
        for (const record of records) {
          record.addedNodes.forEach((node) => window.__announced.push(node.textContent));
        }
      }).observe(document.getElementById('live'), { childList: true });
    });
    const menuVisits = new Set();
    for (let step = 0; step < 10; step += 1) {
      await page.keyboard.press('Tab');
      const focus = await focusNow(page);
      assert.ok(focus.screen === 'menu' && focus.shown && focus.marked, JSON.stringify(focus));
      menuVisits.add(focus.name);
    }
    // Start, guide, download, the records, the players, the settings and the two switches.
    assert.equal(menuVisits.size, 8);
    await page.focus('#start-button');
    await page.keyboard.press('Enter');
    let state = await waitFor(page, (next) => next.hudVisible, 'the first instruction');
    assert.equal((await focusNow(page)).name, 'canvas', 'the game took the focus for its keys');
    assert.ok((await focusNow(page)).marked, 'and the canvas shows it');
    await page.keyboard.press('Tab');
    assert.match((await focusNow(page)).name, /^card /, 'Tab leaves the canvas');

    // One miss by Enter, then the named cards by Space, moving between card buttons with Tab alone.
    const { instruction, cards } = await readCards(page);
    const names = namedCards(instruction);
    const moveTo = async (name) => {
      for (let step = 0; step < 20 && (await focusNow(page)).name !== `card ${name}`; step += 1) {
        await page.keyboard.press('Tab');
      }
      assert.equal((await focusNow(page)).name, `card ${name}`);
    };
    const miss = cards.find((card) => !names.includes(card.name));
    await moveTo(miss.name);
    await page.keyboard.press('Enter');
    state = await waitFor(page, (next) => next.toastText === WRONG, 'the miss answered');
    assert.equal(foundCount(state), 0);
    for (const [step, name] of names.entries()) {
      await moveTo(name);
      await page.keyboard.press('Space');
      state = await waitFor(page, (next) => foundCount(next) === step + 1, `${name} found`);
      const index = cards.findIndex((card) => card.name === name);
      assert.equal(
        state.contentBlocks[index + 1].color,
        '#707884',
        `the game found ${name}, the card pressed`,
      );
      assert.equal((await readCards(page)).cards[index].pressed, 'true');
    }
    assert.equal(state.toastText, TRIAL_DONE);
    state = await waitFor(
      page,
      (next) => next.leftLines[1] === '문항 2 / 4',
      'the next instruction',
    );
    const next = state.contentBlocks[0].text;
    await page.waitForTimeout(300);
    const announced = await page.evaluate(() => window.__announced);
    assert.deepEqual(
      announced.filter((line) => line === instruction),
      [instruction],
      'the instruction is read out once',
    );
    assert.deepEqual(
      announced.filter((line) => line === next),
      [next],
      'and the next one once',
    );
    assert.deepEqual(
      announced.filter((line) => line !== instruction && line !== next),
      [WRONG, ...names.slice(1).map(() => CORRECT), TRIAL_DONE],
    );
    assert.match((await focusNow(page)).name, /^card /, 'the focus stayed on the card buttons');
    assert.deepEqual(page.problems, []);
    await page.context().close();
  },
);

async function downloadLog(page) {
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.click('#download-button'),
  ]);
  const csv = await readFile(await download.path(), 'utf8');
  const [header, ...rows] = csv
    .trim()
    .split('\r\n')
    .map((line) => line.split(','));
  return rows.map((row) => Object.fromEntries(header.map((column, index) => [column, row[index]])));
}

test(
  'by touch: "처음으로" during play leads back to the menu and ends the session as stopped',
  { timeout: 60000 },
  async () => {
    const page = await openGame({ width: 844, height: 390 }, { hasTouch: true, isMobile: true });
    const tap = async (selectorOrPoint) => {
      const point =
        typeof selectorOrPoint === 'string'
          ? await page
              .locator(selectorOrPoint)
              .boundingBox()
              .then((box) => ({ x: box.x + box.width / 2, y: box.y + box.height / 2 }))
          : selectorOrPoint;
      await page.touchscreen.tap(point.x, point.y);
    };
    await tap('#start-button');
    await waitFor(page, (next) => next.hudVisible, 'the first instruction');
    const { instruction, cards } = await readCards(page);
    await tap(cards.find((card) => card.name === namedCards(instruction)[0]));
    await waitFor(page, (next) => foundCount(next) === 1, 'one card found');
    await screenshot(page, 'access-game-844x390');
    await tap('#home-button');
    await waitFor(page, (next) => next.menuVisible, 'the menu');
    const rows = await downloadLog(page);
    assert.deepEqual(
      rows.map((row) => [row.status, row.correct_actions, row.wrong_actions]),
      [['stopped', '1', '0']],
    );
    assert.deepEqual(page.problems, []);
    await page.context().close();
  },
);
