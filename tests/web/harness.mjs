// Shared set-up of the browser tests: a static server on 127.0.0.1 for the built bundle, Debian's
// Chromium driven by playwright-core, and a recorder of every state payload the page receives.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { existsSync, mkdirSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const distDir = path.resolve(
  process.env.DALVO_WEB_DIST || path.join(repo, 'build-web/dist'),
);
export const shotDir = process.env.DALVO_SHOT_DIR || '/tmp/page-shots';

const MIME_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.txt': 'text/plain; charset=utf-8',
  '.md': 'text/markdown; charset=utf-8',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
};

// Serves distDir on a free port of 127.0.0.1; resolves to { url, close, override }. override(path,
// text) serves text in place of the file at path (such as '/sw.js') from then on.
export async function startServer() {
  const overrides = new Map();
  const server = createServer(async (request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const file = path.join(distDir, name.endsWith('/') ? name + 'index.html' : name);
    if (!file.startsWith(distDir + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = overrides.has(name) ? overrides.get(name) : await readFile(file);
      response.writeHead(200, {
        'content-type': MIME_TYPES[path.extname(file)] || 'application/octet-stream',
        'cache-control': 'no-store',
      });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    // Open keep-alive connections are cut too, so the address stops answering at once.
    close: () =>
      new Promise((resolve) => {
        server.close(resolve);
        server.closeAllConnections();
      }),
    override: (name, text) => overrides.set(name, text),
  };
}

export function chromiumPath() {
  if (process.env.CHROMIUM) {
    return process.env.CHROMIUM;
  }
  return execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], {
    encoding: 'utf8',
  }).trim();
}

// Headless Chromium with a fresh profile; env lets a test hide the machine's own fonts.
export function launchBrowser(env = {}) {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    env: { ...process.env, ...env },
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

// Installed before any page script: keeps every text handed to setState in window.__payloads, the
// page's clock at each in window.__payloadTimes, and every Content Security Policy violation in
// window.__cspViolations.
export function recordPayloads() {
  window.__payloads = [];
  window.__payloadTimes = [];
  window.__cspViolations = [];
  document.addEventListener('securitypolicyviolation', (event) => {
    window.__cspViolations.push(`${event.violatedDirective} ${event.blockedURI}`);
  });
  let ui;
  Object.defineProperty(window, '__nuvraGameUi', {
    configurable: true,
    get: () => ui,
    set: (value) => {
      const setState = value.setState;
      value.setState = function (text) {
        window.__payloads.push(text);
        window.__payloadTimes.push(performance.now());
        return setState.call(this, text);
      };
      ui = value;
    },
  });
}

export async function screenshot(page, name) {
  mkdirSync(shotDir, { recursive: true });
  await page.screenshot({ path: path.join(shotDir, `${name}.png`) });
}

export function requireDist(files) {
  const missing = files.filter((file) => !existsSync(path.join(distDir, file)));
  if (missing.length > 0) {
    throw new Error(`${distDir} lacks ${missing.join(', ')}: run make web first`);
  }
}

// The code points that a font file maps to glyphs, read with Debian's fontTools.
export function fontCodePoints(file) {
  const script =
    'import sys\nfrom fontTools.ttLib import TTFont\nprint(" ".join(str(c) for c in TTFont(sys.argv[1]).getBestCmap()))';
  const out = execFileSync('/usr/bin/python3', ['-c', script, file], { encoding: 'utf8' });
  return new Set(out.trim().split(' ').map(Number));
}
