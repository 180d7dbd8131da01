// The host page on its own: the game's runtime is replaced by an empty script and the tests hand
// the page state payloads themselves, as the game would.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, screenshot, requireDist } from './harness.mjs';
import {
  MENU,
  BLACK,
  LEVEL_COMPLETE,
  GUIDE,
  board,
  openPage as openPageAt,
  setState,
  stopClock,
  consumeAll,
} from './page_fixtures.mjs';

let server;
let browser;

before(async () => {
  requireDist(['index.html', 'page.css', 'js/main.js', 'fonts/NotoSansCJKkr-Page-Regular.woff2']);
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

function openPage(viewport, options) {
  return openPageAt(browser, server.url, viewport, options);
}

const VIEWPORTS = [
  { width: 1440, height: 900 },
  { width: 1000, height: 800 },
  { width: 800, height: 1000 },
  { width: 844, height: 390 },
];

test('the canvas fills the viewport at 1440:900 and the metrics describe where it is shown', async () => {
  for (const viewport of VIEWPORTS) {
    const page = await openPage(viewport);
    const { rect, metrics } = await page.evaluate(() => {
      const box = document.getElementById('canvas').getBoundingClientRect();
      return { rect: box.toJSON(), metrics: { ...window.__nuvraCanvasMetrics } };
    });
    const label = `${viewport.width}x${viewport.height}`;
    assert.ok(Math.abs(rect.width / rect.height - 1.6) < 0.01, label);
    assert.ok(rect.width <= viewport.width + 0.5 && rect.height <= viewport.height + 0.5, label);
    assert.ok(
      Math.abs(rect.width - viewport.width) < 1 || Math.abs(rect.height - viewport.height) < 1,
      `${label}: the canvas touches two sides of the viewport`,
    );
    assert.ok(Math.abs(rect.left * 2 + rect.width - viewport.width) < 1, `${label}: centred`);
    assert.ok(Math.abs(rect.top * 2 + rect.height - viewport.height) < 1, `${label}: centred`);
    assert.deepEqual(
      metrics,
      {
        left: rect.left,
        top: rect.top,
        width: rect.width,
        height: rect.height,
        viewportWidth: viewport.width,
        viewportHeight: viewport.height,
      },
      `${label}: no press yet, so no clientX or clientY`,
    );
    await page.context().close();
  }

  const page = await openPage({ width: 1000, height: 800 });
  await page.setViewportSize({ width: 1200, height: 600 });
  await page.waitForFunction(() => window.__nuvraCanvasMetrics.viewportWidth === 1200);
  const resized = await page.evaluate(() => ({ ...window.__nuvraCanvasMetrics }));
  assert.equal(resized.height, 600);
  assert.equal(resized.width, 960);
  assert.equal(resized.left, 120);
  await page.context().close();
});

test('a press is recorded in the metrics before the canvas hears of it', async () => {
  const page = await openPage({ width: 1000, height: 800 }, { hasTouch: true });
  await setState(page, board());
  // Stands in for SDL's handlers, which read the metrics when the press reaches the canvas.
  await page.evaluate(() => {
    window.__seenByCanvas = [];
    const canvas = document.getElementById('canvas');
    for (const type of ['pointerdown', 'mousedown', 'touchstart']) {
      canvas.addEventListener(type, () => {
        const { clientX, clientY } = window.__nuvraCanvasMetrics;
        window.__seenByCanvas.push([type, clientX, clientY]);
      });
    }
  });
  await page.mouse.click(321, 456);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', {
    type: 'touchStart',
    touchPoints: [{ x: 600, y: 500 }],
  });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  const seen = await page.evaluate(() => window.__seenByCanvas);
  assert.deepEqual(seen.slice(0, 2), [
    ['pointerdown', 321, 456],
    ['mousedown', 321, 456],
  ]);
  assert.deepEqual(
    seen.find(([type]) => type === 'touchstart'),
    ['touchstart', 600, 500],
  );
  assert.equal(await page.evaluate(() => document.activeElement.id), 'canvas');
  // Without it a tap waits for the browser to rule out a double-tap zoom.
  assert.equal(
    await page.evaluate(() => getComputedStyle(document.getElementById('canvas')).touchAction),
    'manipulation',
  );
  await page.context().close();
});

test('content blocks sit on their canvas rectangles, scaled with the canvas, in the given style', async () => {
  const page = await openPage({ width: 1000, height: 800 });
  const payload = board({ found: 1 });
  await setState(page, payload);
  const shown = await page.evaluate(() => {
    const canvas = document.getElementById('canvas').getBoundingClientRect();
    return [...document.querySelectorAll('#blocks .block')].map((element) => {
      const box = element.getBoundingClientRect();
      const style = getComputedStyle(element);
      return {
        x: box.left - canvas.left,
        y: box.top - canvas.top,
        w: box.width,
        h: box.height,
        text: element.textContent,
        fontSize: parseFloat(style.fontSize),
        fontWeight: style.fontWeight,
        color: style.color,
        padding: [style.paddingTop, style.paddingLeft].map(parseFloat),
        lineHeight: parseFloat(style.lineHeight) / parseFloat(style.fontSize),
        wordBreak: getComputedStyle(element.firstElementChild).wordBreak,
        textAlign: style.textAlign,
      };
    });
  });
  const scale = 1000 / 1440;
  assert.equal(shown.length, payload.contentBlocks.length);
  payload.contentBlocks.forEach((block, index) => {
    const element = shown[index];
    for (const key of ['x', 'y', 'w', 'h']) {
      assert.ok(Math.abs(element[key] - block[key] * scale) < 0.6, `block ${index} ${key}`);
    }
    assert.equal(element.text, block.text);
    assert.ok(Math.abs(element.fontSize - block.fontSize * scale) < 0.1, `block ${index} size`);
    assert.equal(element.fontWeight, '800');
    const [red, green, blue] = block.color.match(/[0-9a-f]{2}/g).map((hex) => parseInt(hex, 16));
    assert.equal(element.color, `rgb(${red}, ${green}, ${blue})`);
    assert.ok(Math.abs(element.padding[0] - block.paddingY * scale) < 0.1);
    assert.ok(Math.abs(element.padding[1] - block.paddingX * scale) < 0.1);
    assert.ok(Math.abs(element.lineHeight - block.lineHeight) < 0.01);
    assert.equal(element.wordBreak, 'keep-all');
    assert.equal(element.textAlign, 'center');
  });
  await screenshot(page, 'page-board-1000x800');
  await page.context().close();
});

test('a text too big for its rectangle shrinks until it fits, and a text that fits keeps its size', async () => {
  const page = await openPage({ width: 1440, height: 900 });
  const long =
    '먼저 빨간 우산, 그다음 초록 가방, 세 번째로 노란 모자, 마지막으로 파란 꽃 눌러 주세요.';
  const cases = [
    { text: long, w: 1160, h: 93, shrinks: true },
    { text: '빨간우산초록가방노란모자', w: 279, h: 191, shrinks: true },
    { text: '빨간 컵', w: 279, h: 191, shrinks: false },
    { text: '파란 책', w: 900, h: 600, shrinks: false },
  ];
  for (const { text, w, h, shrinks } of cases) {
    const block = {
      x: 140,
      y: 126,
      w,
      h,
      text,
      fontSize: 49,
      fontWeight: 800,
      color: BLACK,
      paddingX: 18,
      paddingY: 8,
      lineHeight: 1.2,
    };
    await setState(page, { ...board(), contentBlocks: [block] });
    const fit = await page.evaluate(() => {
      const element = document.querySelector('#blocks .block');
      const inner = element.firstElementChild;
      return {
        fontSize: parseFloat(getComputedStyle(element).fontSize),
        textWidth: inner.scrollWidth,
        boxWidth: inner.clientWidth,
        textHeight: inner.offsetHeight,
        boxHeight: element.clientHeight - 16,
        words: [...inner.textContent.split(' ')].length,
      };
    });
    if (shrinks) {
      assert.ok(fit.fontSize < 49, `${text} shrinks`);
      assert.ok(fit.fontSize > 49 * 0.3, `${text} stays readable`);
    } else {
      assert.equal(fit.fontSize, 49, `${text} keeps its size`);
    }
    assert.ok(fit.textWidth <= fit.boxWidth, `${text} fits across`);
    assert.ok(fit.textHeight <= fit.boxHeight + 0.5, `${text} fits down`);
  }
  await page.context().close();
});

test('every text of a payload goes into the page as text, never as markup', async () => {
  const page = await openPage();
  const markup = '<img src="x" id="injected"><b>굵게</b>&amp;';
  const payload = {
    ...LEVEL_COMPLETE,
    hudVisible: true,
    leftLines: [markup],
    rightLines: [markup],
    centerLine: markup,
    contentBlocks: board().contentBlocks.map((block) => ({ ...block, text: markup })),
    toastText: markup,
    modalKicker: markup,
    modalTitle: markup,
    modalBody: markup,
    modalLines: [markup, markup],
    primaryLabel: markup,
    secondaryLabel: markup,
  };
  await setState(page, payload);
  const result = await page.evaluate((raw) => {
    // The found count is read with its label before it.
    const texts = [
      ...document.querySelectorAll(
        '#hud p, .block-text, #toast, #dialog-kicker, #dialog-title, #dialog-body, #dialog-lines li, #dialog button',
      ),
    ].map((element) => element.textContent.replace(/^찾은 낱말 /, ''));
    return {
      injected: document.querySelectorAll('img, b, #injected').length,
      texts,
      allRaw: texts.every((text) => text === raw),
    };
  }, markup);
  assert.equal(result.injected, 0);
  assert.equal(result.texts.length, 3 + 9 + 1 + 3 + 2 + 2);
  assert.ok(result.allRaw);
  await page.context().close();
});

test('page buttons queue their actions, and each action is handed out once', async () => {
  const page = await openPage();
  assert.equal(await page.evaluate(() => window.__nuvraGameUi.consumeAction()), '');

  await setState(page, MENU);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'start-button');
  await page.click('#start-button');
  await page.keyboard.press('Enter');
  assert.deepEqual(await consumeAll(page), ['start', 'start']);

  await setState(page, LEVEL_COMPLETE);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'dialog-primary');
  await page.keyboard.press('Space');
  await page.click('#dialog-secondary');
  assert.deepEqual(await consumeAll(page), ['next', 'menu']);
  assert.equal(await page.evaluate(() => window.__nuvraGameUi.consumeAction()), '');

  await setState(page, GUIDE);
  assert.equal(await page.isVisible('#dialog-secondary'), false);
  assert.equal(await page.textContent('#dialog-primary'), '메인으로');
  assert.equal(await page.isVisible('#dialog-lines'), false);
  await page.click('#dialog-primary');
  assert.deepEqual(await consumeAll(page), ['menu']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the guide button and Escape in a dialog reach the game as its own keys on the canvas, the focus staying with the player', async () => {
  const page = await openPage();
  await page.evaluate(() => {
    window.__keys = [];
    document.getElementById('canvas').addEventListener('keydown', (event) => {
      window.__keys.push([event.key, event.keyCode, event.which, document.activeElement.id]);
    });
  });
  await setState(page, MENU);
  await page.click('#guide-button');
  await setState(page, GUIDE);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'dialog-primary');
  await page.keyboard.press('Escape');
  assert.deepEqual(await page.evaluate(() => window.__keys), [
    ['i', 73, 73, 'guide-button'],
    ['Escape', 27, 27, 'dialog-primary'],
  ]);
  assert.equal(
    await page.evaluate(() => document.getElementById('dialog').open),
    true,
    'the game closes it, not Escape',
  );
  assert.deepEqual(await consumeAll(page), [], 'neither is a page action');
  await page.context().close();
});

test('presses stay off the canvas while the menu or a dialog is up, and reach it during play', async () => {
  const page = await openPage({ width: 1000, height: 800 });
  await page.evaluate(() => {
    window.__canvasPresses = 0;
    document.getElementById('canvas').addEventListener('mousedown', () => {
      window.__canvasPresses += 1;
    });
  });
  const cases = [
    { payload: MENU, reaches: false },
    { payload: LEVEL_COMPLETE, reaches: false },
    { payload: { ...board(), blockPointer: true }, reaches: false },
    { payload: board(), reaches: true },
  ];
  for (const { payload, reaches } of cases) {
    const before = await page.evaluate(() => window.__canvasPresses);
    await setState(page, payload);
    // A corner of the canvas, clear of the dialog's and the menu's buttons.
    await page.mouse.click(40, 700);
    const after = await page.evaluate(() => window.__canvasPresses);
    assert.equal(after - before, reaches ? 1 : 0, JSON.stringify(payload).slice(0, 40));
  }
  // A press on a card's text lands on the canvas underneath.
  const card = await page.locator('#blocks .block').nth(3).boundingBox();
  await page.mouse.click(card.x + card.width / 2, card.y + card.height / 2);
  assert.equal(await page.evaluate(() => window.__canvasPresses), 2);
  await page.context().close();
});

test('the live region reads out each new instruction and each toast, then lets them go', async () => {
  const page = await openPage();
  await stopClock(page);
  const first = '먼저 빨간 컵, 그다음 파란 책 눌러 주세요.';
  const second = '먼저 노란 꽃, 그다음 초록 우산 눌러 주세요.';
  await setState(page, board({ prompt: first }));
  await setState(page, board({ prompt: first, found: 1, toast: '잘하셨습니다. 다음 차례입니다.' }));
  await setState(page, board({ prompt: first, found: 1 }));
  await setState(
    page,
    board({ prompt: first, found: 1, toast: '차례가 다릅니다. 지시를 다시 읽어 보세요.' }),
  );
  await setState(page, board({ prompt: second }));
  const live = await page.evaluate(() => {
    const region = document.getElementById('live');
    return {
      politeness: region.getAttribute('aria-live'),
      lines: [...region.children].map((element) => element.textContent),
    };
  });
  assert.equal(live.politeness, 'polite');
  assert.deepEqual(live.lines, [
    '잘하셨습니다. 다음 차례입니다.',
    '차례가 다릅니다. 지시를 다시 읽어 보세요.',
    second,
  ]);
  await page.clock.runFor(5000);
  assert.equal(
    await page.evaluate(() => document.getElementById('live').childElementCount),
    0,
    "read out once, the copies do not linger beside the page's own texts",
  );
  await page.context().close();
});

// Which parts of the page a payload changed: for every DOM mutation the board block's index, the
// dialog, or the id of the nearest identified element.
async function changedParts(page, payload) {
  return page.evaluate(async (text) => {
    const parts = new Set();
    const note = (records) => {
      for (const record of records) {
        const target = record.target;
        const node = target.nodeType === Node.ELEMENT_NODE ? target : target.parentElement;
        const block = node.closest('#blocks .block');
        if (block) {
          parts.add(`block ${[...document.querySelectorAll('#blocks .block')].indexOf(block)}`);
        } else {
          parts.add(node.closest('#dialog') ? 'dialog' : node.closest('[id]').id);
        }
      }
    };
    const observer = new MutationObserver(note);
    observer.observe(document.getElementById('app'), {
      subtree: true,
      childList: true,
      attributes: true,
      characterData: true,
    });
    window.__nuvraGameUi.setState(text);
    // The page draws a payload as it takes it; its timers may stand still (stopClock).
    note(observer.takeRecords());
    observer.disconnect();
    return [...parts].sort();
  }, JSON.stringify(payload));
}

test('a payload redraws only the parts of the page whose slice of the payload changed', async () => {
  const page = await openPage();
  // The page's timers stand still, so the toast stays up for the whole test.
  await stopClock(page);
  await setState(page, MENU);
  const wrong = '차례가 다릅니다. 지시를 다시 읽어 보세요.';
  const allBlocks = board().contentBlocks.map((_, index) => `block ${index}`);
  const next = board({ prompt: '먼저 노란 꽃, 그다음 초록 책 눌러 주세요.', found: 1 });
  const fewer = { ...next, contentBlocks: next.contentBlocks.slice(0, 5) };
  const { hudVisible, leftLines, rightLines, centerLine, contentBlocks, toastText, ...dialog } =
    LEVEL_COMPLETE;
  const cases = [
    { name: 'the same menu again', payload: MENU, changed: [] },
    {
      name: 'the board',
      payload: board(),
      changed: [
        ...allBlocks,
        'app',
        'cards',
        'hud',
        'hud-center',
        'hud-left',
        'hud-right',
        'live',
        'menu',
        'shield',
        'stage',
      ],
    },
    { name: 'the same board again', payload: board(), changed: [] },
    { name: 'a toast', payload: board({ toast: wrong }), changed: ['live', 'toast'] },
    { name: 'the toast gone from the payload, held on the page', payload: board(), changed: [] },
    {
      name: 'the first card found',
      payload: board({ found: 1 }),
      changed: ['block 1', 'hud-right'],
    },
    { name: 'the next instruction', payload: next, changed: ['block 0', 'live'] },
    { name: 'fewer blocks', payload: fewer, changed: ['cards'] },
    {
      name: 'a dialog over the board',
      payload: { ...fewer, ...dialog },
      changed: ['dialog', 'shield'],
    },
    {
      name: 'the menu',
      payload: MENU,
      changed: [
        'app',
        'block 0',
        'cards',
        'dialog',
        'hud',
        'hud-center',
        'hud-left',
        'hud-right',
        'menu',
        'stage',
        'toast',
      ],
    },
  ];
  for (const { name, payload, changed } of cases) {
    assert.deepEqual(await changedParts(page, payload), [...changed].sort(), name);
  }
  await page.context().close();
});

test('a block that changes keeps its element and takes its new style', async () => {
  const page = await openPage();
  await setState(page, board());
  await page.evaluate(() => {
    document.querySelectorAll('#blocks .block').forEach((element, index) => {
      element.dataset.mark = String(index);
    });
  });
  await setState(page, board({ found: 2 }));
  const shown = await page.evaluate(() =>
    [...document.querySelectorAll('#blocks .block')].map((element) => ({
      mark: element.dataset.mark,
      color: getComputedStyle(element).color,
    })),
  );
  assert.deepEqual(
    shown.map((block) => block.mark),
    board().contentBlocks.map((_, index) => String(index)),
  );
  assert.deepEqual(
    shown.slice(1, 4).map((block) => block.color),
    ['rgb(112, 120, 132)', 'rgb(112, 120, 132)', 'rgb(48, 52, 60)'],
  );
  await page.context().close();
});

// WCAG relative luminance contrast of two CSS rgb() colours.
function contrast(first, second) {
  const luminance = (color) => {
    const [red, green, blue] = color
      .match(/[\d.]+/g)
      .slice(0, 3)
      .map((value) => {
        const channel = Number(value) / 255;
        return channel <= 0.03928 ? channel / 12.92 : ((channel + 0.055) / 1.055) ** 2.4;
      });
    return 0.2126 * red + 0.7152 * green + 0.0722 * blue;
  };
  const [light, dark] = [luminance(first), luminance(second)].sort((a, b) => b - a);
  return (light + 0.05) / (dark + 0.05);
}

test('the page is Korean, high in contrast, with large touch targets and a visible focus', async () => {
  for (const viewport of [
    { width: 1440, height: 900 },
    { width: 844, height: 390 },
  ]) {
    const page = await openPage(viewport);
    assert.equal(await page.getAttribute('html', 'lang'), 'ko');
    for (const payload of [
      MENU,
      LEVEL_COMPLETE,
      board({ toast: '잘하셨습니다. 다음 차례입니다.' }),
    ]) {
      await setState(page, payload);
      const samples = await page.evaluate(() => {
        // The colour behind an element: the first opaque background up its ancestors.
        const backgroundOf = (element) => {
          for (let node = element; node; node = node.parentElement) {
            const color = getComputedStyle(node).backgroundColor;
            if (!/rgba\(.*, 0\)$/.test(color) && color !== 'transparent') {
              return color;
            }
          }
          return getComputedStyle(document.body).backgroundColor;
        };
        const own =
          '#menu h1, #menu p, #menu button, #hud p, #toast, #dialog p, #dialog h2, #dialog li, #dialog button';
        return [...document.querySelectorAll(own)]
          .filter((element) => element.offsetParent !== null && element.textContent.trim() !== '')
          .map((element) => ({
            id: element.id || element.tagName,
            color: getComputedStyle(element).color,
            background: backgroundOf(element),
            button: element.tagName === 'BUTTON',
            box: element.getBoundingClientRect().toJSON(),
          }));
      });
      assert.ok(samples.length > 0);
      for (const sample of samples) {
        assert.ok(
          contrast(sample.color, sample.background) >= 7,
          `${sample.id}: ${sample.color} on ${sample.background}`,
        );
        if (sample.button) {
          assert.ok(
            sample.box.width >= 64 && sample.box.height >= 64,
            `${sample.id} is large enough`,
          );
        }
      }
    }
    await setState(page, MENU);
    await page.keyboard.press('Tab');
    const focus = await page.evaluate(() => {
      const style = getComputedStyle(document.activeElement);
      return {
        id: document.activeElement.id,
        outline: style.outlineStyle,
        width: parseFloat(style.outlineWidth),
      };
    });
    assert.equal(focus.id, 'guide-button');
    assert.equal(focus.outline, 'solid');
    assert.ok(focus.width >= 3);
    await page.context().close();
  }
});

test('the page draws with its own Korean font on a machine without one', async () => {
  // A font configuration that knows only DejaVu, which has no Hangul.
  const { mkdtempSync, writeFileSync } = await import('node:fs');
  const { tmpdir } = await import('node:os');
  const path = await import('node:path');
  const dir = mkdtempSync(path.join(tmpdir(), 'dalvo-fonts-'));
  const config = path.join(dir, 'fonts.conf');
  writeFileSync(
    config,
    `<?xml version="1.0"?><fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>${dir}/cache</cachedir></fontconfig>`,
  );
  const bare = await launchBrowser({ FONTCONFIG_FILE: config });
  try {
    const context = await bare.newContext({ viewport: { width: 1440, height: 900 } });
    const page = await context.newPage();
    await page.route('**/dalvo_41.js', (route) =>
      route.fulfill({ contentType: 'text/javascript', body: '' }),
    );
    await page.goto(server.url);
    await setState(page, MENU);
    await page.evaluate(() => document.fonts.ready);
    const faces = await page.evaluate(() =>
      [...document.fonts].map((face) => [face.family.replace(/"/g, ''), face.weight, face.status]),
    );
    assert.deepEqual(faces.sort(), [
      ['Dalvo Noto Sans KR', '400', 'loaded'],
      ['Dalvo Noto Sans KR', '700 900', 'loaded'],
    ]);
    // Each Hangul syllable of the page's font is nearly one em wide; the fallback for missing
    // glyphs measures differently.
    const widths = await page.evaluate(() => {
      const canvas = document.createElement('canvas').getContext('2d');
      canvas.font = '700 100px "Dalvo Noto Sans KR"';
      const own = canvas.measureText('지시 따르기').width;
      canvas.font = '700 100px sans-serif';
      return { own, fallback: canvas.measureText('지시 따르기').width };
    });
    assert.ok(widths.own > 450 && widths.own < 520, `five syllables and a space: ${widths.own}`);
    assert.notEqual(Math.round(widths.own), Math.round(widths.fallback));
    await screenshot(page, 'page-menu-without-system-korean-font');
    await setState(page, LEVEL_COMPLETE);
    await screenshot(page, 'page-level-complete-without-system-korean-font');
  } finally {
    await bare.close();
  }
});
