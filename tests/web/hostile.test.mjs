// The real game behind a page that misbehaves: whatever the page's objects hand back or throw, the
// game keeps running, takes no action it was not given plainly, and the page never turns a text
// into markup or runs a script it did not ship.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, requireDist } from './harness.mjs';
import {
  WRONG,
  TRIAL_DONE,
  openGame as openGameAt,
  payloads,
  waitFor,
  namedCards,
  foundCount,
} from './game_page.mjs';

const FOUND_COLOR = '#707884';
// Frames the game must go on drawing after the page's last misdeed.
const FRAMES_AFTER = 30;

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

function openGame(viewport, options) {
  return openGameAt(browser, server.url, viewport, options);
}

// The next card the instruction asks for, with the centre of its block in client coordinates;
// a level-complete dialog on the way is answered with its main button.
async function nextTarget(page) {
  for (;;) {
    const state = await waitFor(
      page,
      (next) => next.modalVisible || (next.hudVisible && next.toastText !== TRIAL_DONE),
      'a board to play',
    );
    if (state.modalVisible) {
      await page.click('#dialog-primary');
      await waitFor(page, (next) => next.hudVisible, 'the next level');
      continue;
    }
    const cards = state.contentBlocks.slice(1);
    const name = namedCards(state.contentBlocks[0].text).find((word) =>
      cards.some((card) => card.text === word && card.color !== FOUND_COLOR),
    );
    const index = cards.findIndex((card) => card.text === name);
    const box = await page
      .locator('#blocks .block')
      .nth(index + 1)
      .boundingBox();
    return { index, found: foundCount(state), x: box.x + box.width / 2, y: box.y + box.height / 2 };
  }
}

// The game rests while nothing happens and so stops asking the page object; these tests watch it
// over many frames, so the page keeps waking it, one animation frame after another.
function keepAwake(page) {
  return page.evaluate(() => {
    const wake = () => {
      window.Module.dalvoWake();
      requestAnimationFrame(wake);
    };
    wake();
  });
}

test("a hostile page object neither stops the game nor acts; the page's own one works again after", async () => {
  const page = await openGame();
  await keepAwake(page);
  const shown = (await payloads(page)).length;
  const replies = await page.evaluate(() => {
    const trap = new Proxy(
      {},
      {
        get() {
          throw new Error('no primitive');
        },
      },
    );
    const replies = [
      () => 42,
      () => NaN,
      () => Infinity,
      () => ({}),
      () => ['menu'],
      () => new String('start'),
      () => 5n,
      () => Symbol('start'),
      () => 'x'.repeat(10 * 1024 * 1024),
      () => trap,
      // Whole texts are compared: an action with anything after a NUL is no action.
      () => 'start\u0000junk',
      () => 'start\u0000',
      () => '\u0000start',
      () => 'start\u0000start',
      () => {
        throw new Error('broken');
      },
      () => {
        throw 'start';
      },
      () => {
        throw trap;
      },
    ];
    const hostile = { consumed: 0, setStates: [], focuses: 0, getterCalls: 0 };
    window.__hostile = hostile;
    window.__pageUi = window.__nuvraGameUi;
    const ui = {
      consumeAction() {
        const reply = replies[hostile.consumed];
        hostile.consumed += 1;
        return reply ? reply() : '';
      },
      setState(text) {
        hostile.setStates.push(text);
        throw new Error('setState');
      },
      focusCanvas() {
        hostile.focuses += 1;
        throw new Error('focusCanvas');
      },
    };
    Object.defineProperty(window, '__nuvraGameUi', { configurable: true, get: () => ui });
    return replies.length;
  });
  await page.waitForFunction((count) => window.__hostile.consumed >= count, replies + FRAMES_AFTER);
  // The object put in place of the page's is handed the menu it came in on, once; any action
  // taken would have changed the state and so handed it a new payload.
  const hostile = await page.evaluate(() => window.__hostile);
  const menu = await page.evaluate(() => window.__payloads.at(-1));
  assert.deepEqual(hostile.setStates, [menu]);
  assert.equal(hostile.focuses, 0);

  await page.evaluate(() =>
    Object.defineProperty(window, '__nuvraGameUi', {
      configurable: true,
      get() {
        window.__hostile.getterCalls += 1;
        throw new Error('getter');
      },
    }),
  );
  await page.waitForFunction((count) => window.__hostile.getterCalls >= count, FRAMES_AFTER);

  await page.evaluate(() =>
    Object.defineProperty(window, '__nuvraGameUi', {
      configurable: true,
      writable: true,
      value: window.__pageUi,
    }),
  );
  await page.waitForTimeout(300);
  // The page's own object, back in place of another, is handed the same menu once more.
  assert.deepEqual(
    await page.evaluate((from) => window.__payloads.slice(from), shown - 1),
    await page.evaluate(() => [window.__payloads.at(-1), window.__payloads.at(-1)]),
    'the game still shows the menu it last handed over',
  );
  await page.click('#start-button');
  const state = await waitFor(page, (next) => next.hudVisible, 'the first instruction');
  assert.deepEqual(state.leftLines, ['단계 1', '문항 1 / 4']);
  assert.deepEqual(page.problems, []);
  await page.context().close();
});

test("an action is taken even when the page's setState and focusCanvas throw, and play goes on", async () => {
  const page = await openGame();
  await keepAwake(page);
  await page.evaluate(() => {
    const hostile = { consumed: 0, handed: [], focuses: 0 };
    window.__hostile = hostile;
    window.__pageUi = window.__nuvraGameUi;
    const ui = {
      consumeAction() {
        hostile.consumed += 1;
        return hostile.consumed === 1 ? 'start' : '';
      },
      setState(text) {
        hostile.handed.push(text);
        throw new Error('setState');
      },
      focusCanvas() {
        hostile.focuses += 1;
        throw new Error('focusCanvas');
      },
    };
    Object.defineProperty(window, '__nuvraGameUi', { configurable: true, get: () => ui });
  });
  await page.waitForFunction((count) => window.__hostile.consumed >= count, FRAMES_AFTER);
  const hostile = await page.evaluate(() => window.__hostile);
  assert.equal(hostile.focuses, 1);
  assert.ok(hostile.handed.length >= 1);
  assert.equal(JSON.parse(hostile.handed[0]).hudVisible, true, 'the start action was applied');

  // Back on the page's own object, a press on the canvas reaches the running game.
  const shown = (await payloads(page)).length;
  await page.evaluate(() =>
    Object.defineProperty(window, '__nuvraGameUi', {
      configurable: true,
      writable: true,
      value: window.__pageUi,
    }),
  );
  // The page still shows the menu it drew last, which keeps the canvas out of the player's reach;
  // the key goes to the canvas itself.
  await page.evaluate(() => {
    for (const type of ['keydown', 'keyup']) {
      const event = new KeyboardEvent(type, { key: ' ', code: 'Space', bubbles: true });
      Object.defineProperty(event, 'keyCode', { value: 32 });
      document.getElementById('canvas').dispatchEvent(event);
    }
  });
  const state = await waitFor(
    page,
    (next) => next.hudVisible && next.toastText !== '',
    'the press answered',
  );
  assert.ok((await payloads(page)).length > shown);
  assert.deepEqual(state.leftLines, ['단계 1', '문항 1 / 4']);
  assert.deepEqual(page.problems, []);
  await page.context().close();
});

const BAD_METRICS = [
  'texts',
  'NaN',
  'negative',
  'Infinity',
  'missing',
  'throwing getters',
  'null',
  'throwing global',
];

function installMetrics(page, kind) {
  return page.evaluate((which) => {
    window.__pageMetrics ??= window.__nuvraCanvasMetrics;
    const names = [
      'left',
      'top',
      'width',
      'height',
      'clientX',
      'clientY',
      'viewportWidth',
      'viewportHeight',
    ];
    const all = (value) => Object.fromEntries(names.map((name) => [name, value]));
    const throwing = Object.defineProperties(
      {},
      Object.fromEntries(
        names.map((name) => [
          name,
          {
            enumerable: true,
            get() {
              throw new Error(name);
            },
          },
        ]),
      ),
    );
    const objects = {
      texts: all('100'),
      NaN: all(NaN),
      negative: { ...all(-300), clientX: -10, clientY: -10 },
      Infinity: all(Infinity),
      missing: { left: 50, top: 50, clientX: 300, clientY: 300 },
      'throwing getters': throwing,
      null: null,
    };
    const property =
      which === 'throwing global'
        ? {
            get() {
              throw new Error('metrics');
            },
          }
        : { writable: true, value: objects[which] };
    Object.defineProperty(window, '__nuvraCanvasMetrics', { configurable: true, ...property });
  }, kind);
}

function restoreMetrics(page) {
  return page.evaluate(() =>
    Object.defineProperty(window, '__nuvraCanvasMetrics', {
      configurable: true,
      writable: true,
      value: window.__pageMetrics,
    }),
  );
}

test(
  'broken canvas metrics put a touch under the finger or nowhere, and the next press works',
  { timeout: 60000 },
  async (t) => {
    // A canvas shown smaller than its pixels and away from the corner, so wrong numbers would show.
    const page = await openGame({ width: 1000, height: 800 }, { hasTouch: true });
    const cdp = await page.context().newCDPSession(page);
    const tap = async ({ x, y }) => {
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    };
    await page.click('#start-button');
    await waitFor(page, (next) => next.hudVisible, 'the first instruction');
    const pressed = async (target) =>
      waitFor(
        page,
        (next) => next.hudVisible && foundCount(next) === target.found + 1,
        `${target.found + 1} found`,
      );

    for (const kind of BAD_METRICS) {
      const target = await nextTarget(page);
      const from = (await payloads(page)).length;
      await installMetrics(page, kind);
      await tap(target);
      const landed = await waitFor(
        page,
        (next) => next.hudVisible && foundCount(next) === target.found + 1,
        'the tapped card found',
        700,
      );
      const since = await payloads(page, from);
      assert.ok(
        since.every((state) => state.toastText !== WRONG),
        `${kind}: the tap hit no other card`,
      );
      if (landed) {
        assert.equal(
          landed.contentBlocks[target.index + 1].color,
          FOUND_COLOR,
          `${kind}: the tapped card`,
        );
      } else {
        assert.ok(
          since.every((state) => foundCount(state) === target.found),
          `${kind}: nothing found`,
        );
      }
      t.diagnostic(`${kind}: ${landed ? 'under the finger' : 'nowhere'}`);

      await restoreMetrics(page);
      const next = await nextTarget(page);
      await tap(next);
      const state = await pressed(next);
      assert.equal(
        state.contentBlocks[next.index + 1].color,
        FOUND_COLOR,
        `after ${kind}: the tapped card`,
      );
    }
    assert.deepEqual(page.problems, []);
    await page.context().close();
  },
);

test("markup in the game's lines, dialog and blocks stays text and never runs", async () => {
  const page = await openGame();
  const texts = {
    modalLine: '<img src=x onerror=window.__pwned=1>',
    leftLine: '<script>window.__pwned=2</script>',
    block: '<b>x</b>',
  };
  const payload = {
    menuVisible: false,
    hudVisible: true,
    modalVisible: true,
    blockPointer: true,
    leftLines: [texts.leftLine],
    rightLines: ['0 / 8'],
    centerLine: '',
    contentBlocks: [
      {
        x: 140,
        y: 126,
        w: 1160,
        h: 93,
        text: texts.block,
        fontSize: 49,
        fontWeight: 800,
        color: '#30343c',
        paddingX: 18,
        paddingY: 8,
        lineHeight: 1.2,
      },
    ],
    toastText: '',
    modalKicker: 'ROUND CLEAR',
    modalTitle: '단계를 마쳤습니다',
    modalBody: '',
    modalLines: [texts.modalLine],
    primaryAction: 'next',
    primaryLabel: '다음 단계',
    secondaryAction: 'menu',
    secondaryLabel: '메인으로',
  };
  await page.evaluate((text) => window.__nuvraGameUi.setState(text), JSON.stringify(payload));
  // An image that had been made would have failed to load and fired its handler by now.
  await page.waitForTimeout(300);
  const shown = await page.evaluate(() => ({
    elements: document.querySelectorAll('#app img, #app script, #app b').length,
    pwned: window.__pwned,
    leftLine: [...document.querySelectorAll('#hud-left p')].map((element) => element.textContent),
    modalLine: [...document.querySelectorAll('#dialog-lines li')].map(
      (element) => element.textContent,
    ),
    block: [...document.querySelectorAll('#blocks .block-text')].map(
      (element) => element.textContent,
    ),
    announced: document.querySelector('#live').lastElementChild?.textContent,
    violations: window.__cspViolations,
  }));
  assert.equal(shown.elements, 0);
  assert.equal(shown.pwned, undefined);
  assert.deepEqual(shown.leftLine, [texts.leftLine]);
  assert.deepEqual(shown.modalLine, [texts.modalLine]);
  assert.deepEqual(shown.block, [texts.block]);
  assert.equal(shown.announced, texts.block);
  assert.deepEqual(shown.violations, []);
  assert.deepEqual(page.problems, []);
  await page.context().close();
});

test("the page's policy runs only its own scripts and wasm, and the game loads under it", async () => {
  const page = await openGame();
  const policy = await page.getAttribute('meta[http-equiv="Content-Security-Policy"]', 'content');
  const directives = new Map(
    policy
      .split(';')
      .map((part) => part.trim().split(/\s+/))
      .map(([name, ...sources]) => [name, sources]),
  );
  const scripts = directives.get('script-src');
  assert.ok(scripts.includes("'self'") && scripts.includes("'wasm-unsafe-eval'"), policy);
  for (const loose of ["'unsafe-inline'", "'unsafe-eval'", '*', 'data:', 'blob:']) {
    assert.ok(!scripts.includes(loose), `script-src lacks ${loose}`);
  }
  assert.ok(!directives.has('script-src-elem') && !directives.has('script-src-attr'), policy);

  const blocked = await page.evaluate(async () => {
    const violation = new Promise((resolve) =>
      document.addEventListener(
        'securitypolicyviolation',
        (event) => resolve(`${event.effectiveDirective} ${event.blockedURI}`),
        { once: true },
      ),
    );
    const script = document.createElement('script');
    script.textContent = 'window.__inlineRan = true;';
    document.body.append(script);
    // Code run by the test driver itself may eval; a timer's callback is the page's own code.
    const evaluated = await new Promise((resolve) =>
      setTimeout(() => {
        try {
          resolve(new Function('return "ran"')());
        } catch (error) {
          resolve(error.name);
        }
      }),
    );
    return { violation: await violation, ran: window.__inlineRan, evaluated };
  });
  assert.deepEqual(blocked, {
    violation: 'script-src-elem inline',
    ran: undefined,
    evaluated: 'EvalError',
  });
  const violations = await page.evaluate(() => window.__cspViolations);
  assert.ok(
    violations.length === 2 &&
      violations.every((entry) => /^script-src(-elem)? (inline|eval)$/.test(entry)),
    `only the injected script and eval were refused: ${violations}`,
  );

  const loaded = await page.evaluate(async () => {
    await document.fonts.load('400 20px "Dalvo Noto Sans KR"', '지시');
    await document.fonts.load('800 20px "Dalvo Noto Sans KR"', '지시');
    return {
      resources: performance
        .getEntriesByType('resource')
        .map((entry) => entry.name.split('/').pop()),
      fonts: [...document.fonts]
        .filter((face) => face.family.includes('Dalvo Noto Sans KR'))
        .map((face) => `${face.weight} ${face.status}`)
        .sort(),
    };
  });
  for (const file of [
    'dalvo_41.wasm',
    'dalvo_41.data',
    'NotoSansCJKkr-Page-Regular.woff2',
    'NotoSansCJKkr-Page-Bold.woff2',
  ]) {
    assert.ok(loaded.resources.includes(file), `${file} was fetched`);
  }
  assert.deepEqual(loaded.fonts, ['400 loaded', '700 900 loaded']);
  // The browser reports its refusal of the injected script on the console; nothing else went wrong.
  assert.equal(page.problems.length, 1, page.problems.join('\n'));
  assert.match(
    page.problems[0],
    /^console: Executing inline script violates .*Content Security Policy/,
  );
  await page.context().close();
});
