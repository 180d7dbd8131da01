// The bundle as any host page gets it: a page written from the protocol alone, with none of our
// page's code, that declares the names a runtime might use; failures the page shows; the loading
// bar on a slow link; play with the network gone; and `make serve`.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, cpSync, readFileSync, appendFileSync, statSync, rmSync } from 'node:fs';
import { request } from 'node:http';
import { gunzipSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  distDir,
  startServer,
  launchBrowser,
  screenshot,
  requireDist,
  recordPayloads,
} from './harness.mjs';
import {
  collectProblems,
  openGame,
  latest,
  waitFor,
  namedCards,
  foundCount,
  WAIT_MS,
} from './game_page.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const LOG_NAME = 'dalvo_41_instruction_following_sessions.csv';

let server;
let browser;

before(async () => {
  requireDist(['index.html', 'dalvo_41.js', 'dalvo_41.wasm', 'sw.js', 'manifest.webmanifest']);
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// A host page as a stranger would write it from the protocol: the canvas, Module, the page object
// and the canvas metrics, and nothing of ours. Its own script may first declare the names given.
function hostPage(declared = []) {
  return `<!doctype html>
<html lang="ko"><head><meta charset="utf-8"><title>host</title>
<style>html, body { margin: 0; } canvas { display: block; width: 1440px; height: 900px; }</style>
</head><body>
<canvas id="canvas" width="1440" height="900" tabindex="0"></canvas>
<script>
${declared.length > 0 ? `let ${declared.join(', ')};` : ''}
var Module = { canvas: document.getElementById('canvas') };
var hostActions = [];
window.__nuvraGameUi = {
  focusCanvas: function () { document.getElementById('canvas').focus(); },
  consumeAction: function () { return hostActions.shift() || ''; },
  setState: function () {},
};
window.__nuvraCanvasMetrics = {
  left: 0, top: 0, width: 1440, height: 900, viewportWidth: 1440, viewportHeight: 900,
};
addEventListener('pointerdown', function (event) {
  window.__nuvraCanvasMetrics.clientX = event.clientX;
  window.__nuvraCanvasMetrics.clientY = event.clientY;
}, true);
var namesBefore = Object.getOwnPropertyNames(window);
</script>
<script src="dalvo_41.js"></script>
</body></html>`;
}

async function openHost(declared) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  await context.addInitScript(recordPayloads);
  await context.route('**/host.html', (route) =>
    route.fulfill({ contentType: 'text/html; charset=utf-8', body: hostPage(declared) }),
  );
  const page = collectProblems(await context.newPage());
  await page.goto(server.url + 'host.html');
  await waitFor(page, (state) => state.menuVisible, 'the menu');
  return page;
}

// Presses the first named card of the instruction on the board, where the payload puts it.
async function pressFirstCard(page, toClient = (x, y) => [x, y]) {
  const state = await latest(page);
  const [instruction, ...cards] = state.contentBlocks;
  const card = cards.find((block) => block.text === namedCards(instruction.text)[0]);
  await page.mouse.click(...toClient(card.x + card.w / 2, card.y + card.h / 2));
  await waitFor(
    page,
    (next) => next.hudVisible && foundCount(next) === foundCount(state) + 1,
    'one more card found',
  );
}

function logRows(csv) {
  const [header, ...rows] = csv
    .trimEnd()
    .split('\r\n')
    .map((line) => line.split(','));
  return rows.map((row) => Object.fromEntries(header.map((column, index) => [column, row[index]])));
}

test(
  'a host page with none of our page code keeps the stopped row when the tab reloads or comes back from the back-forward cache',
  { timeout: 90000 },
  async () => {
    const leaves = [
      { name: 'a reload', leave: (page) => page.reload() },
      // The browser's own back-forward cache is off under automation; its restore event is not.
      {
        name: 'a restore from the back-forward cache',
        leave: (page) =>
          Promise.all([
            page.waitForEvent('load'),
            page.evaluate(() =>
              window.dispatchEvent(new PageTransitionEvent('pageshow', { persisted: true })),
            ),
          ]),
      },
    ];
    for (const { name, leave } of leaves) {
      const page = await openHost();
      assert.equal(
        await page.evaluate(() => window.Module.dalvoReadLog()),
        null,
        `${name}: a new profile has no log`,
      );
      // Queued once the game rests on the menu, as a host's timer would; nothing wakes it.
      await page.waitForTimeout(300);
      await page.evaluate(() => hostActions.push('start'));
      await waitFor(page, (state) => state.hudVisible, 'the first instruction');
      await pressFirstCard(page);
      await leave(page);
      await waitFor(page, (state) => state.menuVisible, 'the menu again');
      const rows = logRows(await page.evaluate(() => window.Module.dalvoReadLog()));
      assert.deepEqual(
        rows.map((row) => [row.status, row.correct_actions, row.wrong_actions]),
        [['stopped', '1', '0']],
        name,
      );
      assert.deepEqual(page.problems, [], name);
      await page.context().close();
    }
  },
);

test(
  'a host page whose own script declares i, out, err, FS, GL, ENV and asm runs the game, and the bundle adds one name',
  { timeout: 60000 },
  async () => {
    const page = await openHost(['i', 'out', 'err', 'FS', 'GL', 'ENV', 'asm']);
    await page.evaluate(() => hostActions.push('start'));
    await waitFor(page, (state) => state.hudVisible, 'the first instruction');
    await pressFirstCard(page);
    const added = await page.evaluate(() =>
      Object.getOwnPropertyNames(window).filter(
        (name) => !namesBefore.includes(name) && name !== 'namesBefore',
      ),
    );
    assert.deepEqual(added, ['createDalvo41']);
    // The host's own bindings are untouched, and its Module is the runtime's.
    assert.deepEqual(
      await page.evaluate(() => [i, out, err, FS, GL, ENV, asm]),
      Array(7).fill(undefined),
    );
    assert.equal(await page.evaluate(() => typeof window.Module.dalvoReadLog), 'function');
    assert.deepEqual(page.problems, []);
    await page.context().close();
  },
);

// The browser refuses the runtime more memory until the test lifts it, so the game's construction
// fails the way it would on a device short of memory.
function refuseMemory() {
  if (sessionStorage.getItem('dalvo-test-memory') !== 'granted') {
    WebAssembly.Memory.prototype.grow = () => {
      throw new RangeError('no more memory');
    };
  }
}

const FAILURES = [
  {
    name: 'the game cannot be constructed',
    fault: (context) => context.addInitScript(refuseMemory),
    lift: (page) => page.evaluate(() => sessionStorage.setItem('dalvo-test-memory', 'granted')),
    console: /^console: 지시 따르기: the game could not start: Out of memory$/,
  },
  {
    // A page whose Module holds no canvas when the runtime starts.
    name: 'the page gives no canvas',
    fault: (context) =>
      context.addInitScript(() => {
        if (sessionStorage.getItem('dalvo-test-canvas') !== 'given') {
          window.Module = {};
          Object.defineProperty(window.Module, 'canvas', {
            get: () => undefined,
            set: () => {},
            configurable: true,
          });
        }
      }),
    lift: (page) => page.evaluate(() => sessionStorage.setItem('dalvo-test-canvas', 'given')),
    console:
      /^console: 지시 따르기: the game could not start: the page gave no canvas \(Module\.canvas\)$/,
  },
  {
    name: 'the wasm does not arrive',
    file: 'dalvo_41.wasm',
    console: /^console: 지시 따르기: the game could not be downloaded/,
  },
  { name: 'the runtime script does not arrive', file: 'dalvo_41.js', console: null },
  {
    name: 'the data file does not arrive',
    file: 'dalvo_41.data',
    console:
      /^console: 지시 따르기: the game could not be downloaded \(Not Found : http:\/\/127\.0\.0\.1:\d+\/dalvo_41\.data\)$/,
  },
  {
    name: 'the data file is cut off on the way',
    file: 'dalvo_41.data',
    respond: (route) => route.abort('connectionreset'),
    console:
      /^console: 지시 따르기: the game could not be downloaded \(NetworkError for: dalvo_41\.data\)$/,
  },
  {
    name: 'the data file arrives short',
    file: 'dalvo_41.data',
    respond: (route) => {
      const data = readFileSync(path.join(distDir, 'dalvo_41.data'));
      return route.fulfill({
        status: 200,
        contentType: 'application/octet-stream',
        body: data.subarray(0, data.length - 100),
      });
    },
    console:
      /^console: 지시 따르기: the game could not be downloaded \(dalvo_41\.data: \d+ of \d+ bytes\)$/,
  },
];

test(
  'a game that cannot start shows a plain message and a reload button in place of the loading text',
  { timeout: 90000 },
  async () => {
    for (const failure of FAILURES) {
      const context = await browser.newContext({ viewport: { width: 1000, height: 800 } });
      await context.addInitScript(recordPayloads);
      let failing = true;
      if (failure.file) {
        const respond = failure.respond || ((route) => route.fulfill({ status: 404, body: '' }));
        await context.route(`**/${failure.file}`, (route) =>
          failing ? respond(route) : route.continue(),
        );
      } else {
        await failure.fault(context);
      }
      const page = await context.newPage();
      const problems = [];
      page.on(
        'console',
        (message) => message.type() === 'error' && problems.push(`console: ${message.text()}`),
      );
      await page.goto(server.url);
      await page.waitForSelector('#failure', { state: 'visible', timeout: WAIT_MS });
      const shown = await page.evaluate(() => ({
        loading: document.getElementById('loading').hidden,
        title: document.getElementById('failure-title').textContent,
        text: document.getElementById('failure-text').textContent,
        focused: document.activeElement.id,
        role: document.getElementById('failure').getAttribute('role'),
      }));
      assert.deepEqual(
        shown,
        {
          loading: true,
          title: '게임을 시작하지 못했습니다.',
          text: '인터넷 연결을 확인하신 뒤 다시 불러오기를 눌러 주세요.',
          focused: 'reload-button',
          role: 'alert',
        },
        failure.name,
      );
      if (failure.console) {
        assert.ok(
          problems.some((line) => failure.console.test(line)),
          `${failure.name}: ${problems.join(' | ')}`,
        );
      }
      if (failure === FAILURES[0]) {
        await screenshot(page, 'bundle-failure-1000x800');
      }
      // Once the cause is gone, the button brings the game.
      failing = false;
      await failure.lift?.(page);
      await Promise.all([page.waitForEvent('load'), page.click('#reload-button')]);
      await waitFor(
        page,
        (state) => state.menuVisible,
        `${failure.name}: the menu after reloading`,
      );
      assert.equal(await page.isVisible('#failure'), false);
      await context.close();
    }
  },
);

test(
  'on a slow link the page shows how much of the bundle has arrived, up to the menu',
  { timeout: 60000 },
  async () => {
    const context = await browser.newContext({ viewport: { width: 1000, height: 800 } });
    await context.addInitScript(recordPayloads);
    await context.addInitScript(() => {
      window.__progress = [];
      new MutationObserver((records) => {
        for (const record of records) {
          const bar = record.target;
          window.__progress.push([
            Number(bar.getAttribute('aria-valuenow')),
            document.getElementById('loading-percent').textContent,
            bar.firstElementChild.style.width,
            document.getElementById('loading').hidden,
          ]);
        }
      }).observe(document, { subtree: true, attributes: true, attributeFilter: ['aria-valuenow'] });
    });
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false,
      latency: 150,
      downloadThroughput: 4e6 / 8,
      uploadThroughput: 1e6 / 8,
    });
    await page.goto(server.url);
    // A look at the bar halfway.
    for (const deadline = Date.now() + WAIT_MS; Date.now() < deadline;) {
      const value = await page.evaluate(() => window.__progress.at(-1)?.[0] ?? 0);
      if (value >= 20) {
        await screenshot(page, 'bundle-loading-1000x800');
        break;
      }
      await page.waitForTimeout(20);
    }
    await waitFor(page, (state) => state.menuVisible, 'the menu');
    const progress = await page.evaluate(() => window.__progress);
    const values = progress.map(([value]) => value);
    assert.ok(
      values.some((value) => value > 0 && value < 100),
      `a share between 0 and 100: ${values}`,
    );
    assert.deepEqual(
      values,
      [...values].sort((a, b) => a - b),
      'never backwards',
    );
    assert.equal(values.at(-1), 100);
    for (const [value, text, width, hidden] of progress) {
      assert.deepEqual([text, width, hidden], [`${value}%`, `${value}%`, false]);
    }
    assert.equal(await page.isVisible('#loading'), false, 'the menu replaces the bar');
    await context.close();
  },
);

test(
  'after one visit the game loads and plays with the network gone, and its log downloads',
  { timeout: 90000 },
  async () => {
    // A server of its own, so that it can go away.
    const own = await startServer();
    const page = await openGame(browser, own.url);
    const cached = await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      return caches.keys();
    });
    const worker = readFileSync(path.join(distDir, 'sw.js'), 'utf8');
    const build = worker.match(/const BUILD = '([0-9a-f]{16})';/)[1];
    assert.deepEqual(cached, [`dalvo_41-${build}`]);

    await page.context().setOffline(true);
    await own.close();
    const fromNetwork = [];
    page.on(
      'response',
      (response) => !response.fromServiceWorker() && fromNetwork.push(response.url()),
    );
    await page.reload();
    await waitFor(page, (state) => state.menuVisible, 'the menu without a network');
    assert.deepEqual(fromNetwork, [], 'everything came from the service worker');

    await page.click('#start-button');
    const first = await waitFor(page, (state) => state.hudVisible, 'the first instruction');
    const canvas = await page.evaluate(() =>
      document.getElementById('canvas').getBoundingClientRect().toJSON(),
    );
    const scale = canvas.width / 1440;
    const toClient = (x, y) => [canvas.left + x * scale, canvas.top + y * scale];
    const named = namedCards(first.contentBlocks[0].text);
    for (let step = 0; step < named.length; step += 1) {
      const state = await latest(page);
      const card = state.contentBlocks.slice(1).find((block) => block.text === named[step]);
      await page.mouse.click(...toClient(card.x + card.w / 2, card.y + card.h / 2));
      await waitFor(
        page,
        (next) => next.hudVisible && foundCount(next) === step + 1,
        `${step + 1} found`,
      );
    }
    await waitFor(
      page,
      (state) => state.leftLines.join() !== first.leftLines.join(),
      'the second instruction',
    );
    await page.keyboard.press('Escape');
    await waitFor(page, (state) => state.menuVisible, 'the menu');
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.click('#download-button'),
    ]);
    assert.equal(download.suggestedFilename(), LOG_NAME);
    const rows = logRows(readFileSync(await download.path(), 'utf8'));
    assert.deepEqual(
      rows.map((row) => [row.status, row.correct_actions, row.wrong_actions]),
      [['stopped', String(named.length), '0']],
    );
    assert.deepEqual(
      page.problems.filter((line) => !/ERR_INTERNET_DISCONNECTED/.test(line)),
      [],
    );
    await page.context().close();
  },
);

test(
  "a new build's service worker replaces the old cache with its own",
  { timeout: 60000 },
  async () => {
    const own = await startServer();
    const page = await openGame(browser, own.url);
    const worker = readFileSync(path.join(distDir, 'sw.js'), 'utf8');
    const build = worker.match(/const BUILD = '([0-9a-f]{16})';/)[1];
    assert.deepEqual(
      await page.evaluate(async () => {
        await navigator.serviceWorker.ready;
        return caches.keys();
      }),
      [`dalvo_41-${build}`],
    );
    own.override('/sw.js', worker.replace(build, '0123456789abcdef'));
    const keys = await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.ready;
      await registration.update();
      for (let tries = 0; tries < 200; tries += 1) {
        const names = await caches.keys();
        if (names.length === 1 && names[0].endsWith('0123456789abcdef')) {
          return names;
        }
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      return caches.keys();
    });
    assert.deepEqual(keys, ['dalvo_41-0123456789abcdef']);
    await page.context().close();
    await own.close();
  },
);

test("the service worker's build hash follows the bundle's content, and an unchanged bundle keeps its worker", () => {
  const copy = mkdtempSync(path.join(tmpdir(), 'dalvo-sw-'));
  try {
    cpSync(distDir, copy, { recursive: true });
    const write = () => {
      execFileSync('/usr/bin/python3', [
        path.join(repo, 'web/make_service_worker.py'),
        copy,
        path.join(repo, 'web/sw.js'),
      ]);
      const text = readFileSync(path.join(copy, 'sw.js'), 'utf8');
      return {
        build: text.match(/const BUILD = '([0-9a-f]{16})';/)[1],
        text,
        time: statSync(path.join(copy, 'sw.js')).mtimeMs,
      };
    };
    const first = write();
    assert.equal(
      first.text,
      readFileSync(path.join(distDir, 'sw.js'), 'utf8'),
      "the copy gives the build's own worker",
    );
    const files = JSON.parse(first.text.match(/const FILES = (\[.*\]);/)[1]);
    const later = JSON.parse(first.text.match(/const LATER_FILES = (\[.*\]);/)[1]);
    for (const file of [
      './',
      'index.html',
      'dalvo_41.js',
      'dalvo_41.wasm',
      'dalvo_41.data',
      'page.css',
      'js/main.js',
      'fonts/NotoSansCJKkr-Page-Regular.woff2',
      'manifest.webmanifest',
      'guide.txt',
    ]) {
      assert.ok(files.includes(file), `${file} is kept for offline play`);
    }
    // What the page does not load itself is kept once asked for, so a first visit never fetches it.
    assert.deepEqual(later, ['icons/icon-192.png', 'icons/icon-512.png', 'js/main.js.map']);
    assert.ok(!files.some((file) => later.includes(file)), files.join());
    assert.ok(
      ![...files, ...later].some((file) => file === 'sw.js' || file.startsWith('assets/')),
      files.join(),
    );
    assert.deepEqual(write(), first, 'the same bundle, the same worker, not rewritten');
    appendFileSync(path.join(copy, 'guide.txt'), ' ');
    assert.notEqual(write().build, first.build, 'a changed file, a new build hash');
  } finally {
    rmSync(copy, { recursive: true, force: true });
  }
});

test('the manifest makes the game installable, in Korean, standalone, in its colours', async () => {
  const manifest = JSON.parse(readFileSync(path.join(distDir, 'manifest.webmanifest'), 'utf8'));
  assert.equal(manifest.name, '지시 따르기');
  assert.equal(manifest.lang, 'ko');
  assert.equal(manifest.display, 'standalone');
  assert.equal(manifest.start_url, './');
  assert.equal(manifest.background_color, '#f7fafc');
  assert.equal(manifest.theme_color, '#285568');
  assert.deepEqual(
    manifest.icons.map((icon) => icon.sizes),
    ['192x192', '512x512'],
  );
  for (const icon of manifest.icons) {
    const png = readFileSync(path.join(distDir, icon.src));
    const size = `${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`;
    assert.equal(size, icon.sizes, icon.src);
  }
  // Chromium reads the same manifest from the page and finds nothing to complain about.
  const page = await openGame(browser, server.url);
  const cdp = await page.context().newCDPSession(page);
  const { url, errors } = await cdp.send('Page.getAppManifest');
  assert.equal(url, server.url + 'manifest.webmanifest');
  assert.deepEqual(errors, []);
  await page.context().close();
});

// One response of web/serve.py: status, headers and the body as sent.
function get(port, file, headers = {}) {
  return new Promise((resolve, reject) => {
    request({ host: '127.0.0.1', port, path: '/' + file, headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () =>
        resolve({
          status: response.statusCode,
          headers: response.headers,
          body: Buffer.concat(chunks),
        }),
      );
    })
      .on('error', reject)
      .end();
  });
}

test(
  'make serve sends each file with the type browsers insist on, gzip where it helps, and the worker uncached',
  { timeout: 30000 },
  async () => {
    const serve = spawn('/usr/bin/python3', [path.join(repo, 'web/serve.py'), distDir, '0'], {
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    try {
      const port = await new Promise((resolve, reject) => {
        serve.stdout.on('data', (data) => {
          const found = String(data).match(/127\.0\.0\.1:(\d+)/);
          if (found) {
            resolve(Number(found[1]));
          }
        });
        serve.on('exit', () => reject(new Error('serve.py ended')));
      });
      const cases = [
        ['index.html', 'text/html; charset=utf-8', 'gzip'],
        ['js/main.js', 'text/javascript; charset=utf-8', 'gzip'],
        ['dalvo_41.js', 'text/javascript; charset=utf-8', 'gzip'],
        ['dalvo_41.wasm', 'application/wasm', 'gzip'],
        ['manifest.webmanifest', 'application/manifest+json', 'gzip'],
        ['fonts/NotoSansCJKkr-Page-Bold.woff2', 'font/woff2', undefined],
        ['icons/icon-512.png', 'image/png', undefined],
      ];
      for (const [file, type, encoding] of cases) {
        const response = await get(port, file, { 'accept-encoding': 'gzip' });
        assert.equal(response.status, 200, file);
        assert.equal(response.headers['content-type'], type, file);
        assert.equal(response.headers['content-encoding'], encoding, file);
        const body = encoding === 'gzip' ? gunzipSync(response.body) : response.body;
        assert.ok(body.equals(readFileSync(path.join(distDir, file))), `${file} arrives whole`);
        assert.equal(response.headers['cache-control'], 'no-cache', file);
      }
      const plain = await get(port, 'dalvo_41.wasm');
      assert.equal(
        plain.headers['content-encoding'],
        undefined,
        'no gzip for a client that does not ask',
      );
      const worker = await get(port, 'sw.js', { 'accept-encoding': 'gzip' });
      assert.equal(worker.headers['content-type'], 'text/javascript; charset=utf-8');
      assert.equal(worker.headers['cache-control'], 'no-store');
    } finally {
      serve.kill();
    }
  },
);

// web/serve.py on a port of its own; resolves to { port, log, stop }, log holding each request line
// it has answered with its status ("GET /dalvo_41.wasm 200").
async function startServe() {
  const serve = spawn('/usr/bin/python3', [path.join(repo, 'web/serve.py'), distDir, '0'], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const log = [];
  serve.stderr.on('data', (data) => {
    for (const found of String(data).matchAll(/"(\w+) (\S+) HTTP\/[\d.]+" (\d+)/g)) {
      log.push(`${found[1]} ${found[2]} ${found[3]}`);
    }
  });
  const port = await new Promise((resolve, reject) => {
    serve.stdout.on('data', (data) => {
      const found = String(data).match(/127\.0\.0\.1:(\d+)/);
      if (found) {
        resolve(Number(found[1]));
      }
    });
    serve.on('exit', () => reject(new Error('serve.py ended')));
  });
  return { port, log, stop: () => serve.kill() };
}

test(
  'make serve answers a conditional request for an unchanged file with 304, by ETag or date, and the page gzipped',
  { timeout: 30000 },
  async () => {
    const serve = await startServe();
    try {
      const gzip = { 'accept-encoding': 'gzip' };
      const page = await get(serve.port, '', gzip);
      assert.equal(page.headers['content-encoding'], 'gzip', 'the page asked for as its directory');
      assert.ok(gunzipSync(page.body).equals(readFileSync(path.join(distDir, 'index.html'))));
      for (const file of [
        'dalvo_41.wasm',
        'index.html',
        'js/main.js',
        'fonts/NotoSansCJKkr-Page-Bold.woff2',
      ]) {
        const first = await get(serve.port, file, gzip);
        assert.equal(first.status, 200, file);
        const modified = first.headers['last-modified'];
        assert.ok(modified, file);
        const cases = [
          [{ 'if-modified-since': modified }, 304],
          [{ 'if-modified-since': 'Thu, 01 Jan 1970 00:00:00 GMT' }, 200],
        ];
        if (first.headers['content-encoding'] === 'gzip') {
          const tag = first.headers.etag;
          assert.match(tag, /^"[0-9a-f]+-[0-9a-f]+-gzip"$/, file);
          cases.push(
            [{ 'if-none-match': tag }, 304],
            [{ 'if-none-match': `"other", ${tag}` }, 304],
            [{ 'if-none-match': '"other"' }, 200],
            // The tag wins over the date, as HTTP has it.
            [{ 'if-none-match': '"other"', 'if-modified-since': modified }, 200],
          );
        }
        for (const [headers, status] of cases) {
          const again = await get(serve.port, file, { ...gzip, ...headers });
          assert.equal(again.status, status, `${file} ${JSON.stringify(headers)}`);
          if (status === 304) {
            assert.equal(again.body.length, 0, `${file}: a 304 has no body`);
          } else {
            assert.equal(again.body.length, first.body.length, `${file}: whole again`);
          }
        }
      }
    } finally {
      serve.stop();
    }
  },
);

test(
  'a first visit downloads each file of the bundle once: the service worker keeps what the page loaded',
  { timeout: 60000 },
  async () => {
    const serve = await startServe();
    const context = await browser.newContext();
    try {
      await context.addInitScript(recordPayloads);
      const page = collectProblems(await context.newPage());
      await page.goto(`http://127.0.0.1:${serve.port}/`);
      await waitFor(page, (state) => state.menuVisible, 'the menu');
      const worker = readFileSync(path.join(distDir, 'sw.js'), 'utf8');
      const files = JSON.parse(worker.match(/const FILES = (\[.*\]);/)[1]);
      const kept = await page.evaluate(async (count) => {
        await navigator.serviceWorker.ready;
        for (let tries = 0; tries < 200; tries += 1) {
          const names = await caches.keys();
          const keys = names.length === 1 ? await (await caches.open(names[0])).keys() : [];
          if (keys.length >= count) {
            return keys.map((key) => new URL(key.url).pathname);
          }
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
        return [];
      }, files.length);
      assert.equal(kept.length, files.length, 'the worker kept the bundle');
      const whole = serve.log
        .filter((line) => line.endsWith(' 200'))
        .map((line) => line.split(' ')[1]);
      const twice = whole.filter((file, index) => whole.indexOf(file) !== index);
      assert.deepEqual(twice, [], `sent whole more than once: ${serve.log.join(', ')}`);
      assert.ok(whole.includes('/dalvo_41.wasm'));
      assert.ok(
        serve.log.includes('GET /dalvo_41.wasm 304'),
        'the worker revalidated the wasm the page had',
      );
      assert.ok(
        !whole.some((file) => file.startsWith('/icons/') && file !== '/icons/icon-192.png') &&
          !whole.includes('/js/main.js.map'),
        'nothing the page did not ask for',
      );
      assert.deepEqual(page.problems, []);
    } finally {
      await context.close();
      serve.stop();
    }
  },
);
