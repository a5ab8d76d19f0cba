// What the page's tests share: a local server for the built site, Debian's Chromium through
// Playwright, the game's screen read back from the canvas, clicks on screen points, and waits for
// the program (each bounded in time).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after } from 'node:test';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const SITE = process.env.KARMU_SITE || path.resolve(here, '../../build-web/site');
// How long a wait for the page may take: long, for a busy machine; a test ends as soon as it may.
export const PATIENCE_MS = 20000;

// Screen points on the machine's controls (the same as the headless tests'), and the counters.
export const COIN5 = { x: 234, y: 25 };
export const SPIN = { x: 285, y: 183 };
export const COLLECT = { x: 247, y: 60 };
export const QUIT = { x: 256, y: 22 };
export const NOWHERE = { x: 160, y: 60 };
export const lineButton = (k) => ({ x: 31 + 43 * k, y: 181 });
export const CREDITS = 85;   // top rows of the three counters
export const WINNINGS = 116;
export const LAST_WIN = 147;
const DIGIT_X = [265, 278, 291];
// The reels' window: three symbols of 24 x 20 on each of three reels.
export const REELS = { x: 75, y: 90, w: 53 * 2 + 24, h: 60 };

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
};

// A static server for `folder` on 127.0.0.1 at `port` (0: a free one).
export async function serve(folder = SITE, port = 0) {
  if (!fs.existsSync(path.join(folder, 'index.html'))) {
    throw new Error(`no site in ${folder}: build it first (./web.sh --build-only)`);
  }
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(folder, path.normalize(name === '/' ? '/index.html' : name));
    if (!file.startsWith(folder + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve, reject) => server.once('error', reject).listen(port, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}

// Debian's Chromium: KARMU_CHROMIUM, or the first chromium on PATH.
export function chromiumPath() {
  if (process.env.KARMU_CHROMIUM) return process.env.KARMU_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch {
        // not here
      }
    }
  }
  return '/usr/bin/chromium';
}

export function launch() {
  return chromium.launch({
    executablePath: chromiumPath(),
    // Chromium's sandbox cannot run as root; Playwright then starts it without.
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
      '--disable-renderer-backgrounding', '--disable-background-timer-throttling'],
    timeout: 60000,
  });
}

// One browser for all the tests of a file (each test file runs in a process of its own): starting
// Chromium costs more than most tests. Closed after the file's last test (the hook is made only in
// a test file, run by the test runner or by itself, not in the scripts that start their own).
let shared = null;
if (process.env.NODE_TEST_CONTEXT || /\.test\.mjs$/.test(process.argv[1] ?? '')) {
  after(async () => {
    if (shared) await (await shared).close();
  });
}

// The site's server for one test and the file's browser; `context` opens a fresh profile (its own
// storage, closed when the test ends; 960 x 760 unless told: a 960 x 720 picture area above the
// page's bar), so that tests sharing the browser stay independent.
export async function browserSession(t) {
  const server = await serve();
  t.after(() => server.close());
  shared ??= launch();
  const browser = await shared;
  const context = async (options = {}) => {
    const made = await browser.newContext({ viewport: { width: 960, height: 760 }, ...options });
    t.after(() => made.close());
    return made;
  };
  return { url: server.url, context, browser };
}

// A page with the game loaded and its start button ready; the page's errors are collected.
export async function openGame(context, url, args) {
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') page.errors.push(m.text()); });
  page.on('response', (r) => { if (r.status() >= 400) page.errors.push(`${r.status()} ${r.url()}`); });
  await page.goto(`${url}/index.html${args ? `?args=${encodeURIComponent(args)}` : ''}`);
  await page.waitForSelector('#start:not([disabled])', { timeout: PATIENCE_MS });
  return page;
}

export const figures = (page) => page.evaluate(() => window.karmu.figures());

// Waits until `check(figures)` holds; fails with the last figures when it does not in time.
export async function until(page, check, what, limitMs = PATIENCE_MS) {
  const end = Date.now() + limitMs;
  let f;
  for (;;) {
    f = await figures(page);
    if (check(f)) return f;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}: ${JSON.stringify(f)}`);
    await page.waitForTimeout(50);
  }
}

// The program polls for input and has had none for 300 ms (as the headless script waits), its
// sound has been played out (what a test does next in the page then cannot hold the sound up),
// and the page has drawn what it was last given.
export async function settled(page, what = 'the program to wait for input') {
  await until(page, (f) => f.machine && f.machine.playing && f.machine.virtualMs - f.machine.lastInputPollMs < 200 &&
    f.machine.virtualMs - f.machine.lastInputEventMs >= 300 && ['none', 'idle'].includes(f.audio.state), what);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// Where a screen point is in the viewport: a whole CSS pixel inside the screen pixel.
async function viewport_point(page, p) {
  const r = await page.locator('#picture').boundingBox();
  return { x: r.x + Math.floor((p.x + 0.5) * r.width / 320), y: r.y + Math.floor((p.y + 0.5) * r.height / 200) };
}

export async function click(page, p, holdMs = 80) {
  const v = await viewport_point(page, p);
  await page.mouse.move(v.x, v.y);
  await page.mouse.down();
  await page.waitForTimeout(holdMs);
  await page.mouse.up();
}

// The screen as the canvas shows it: 320 x 200 pixels of r, g, b, one from the middle of each
// screen pixel's block (the canvas shrunk by the browser, nearest pixel). It comes from the page as
// one string: reading the pixels one by one in the page took its main thread over 100 ms, long
// enough to hold up the page's sound.
export async function screen(page) {
  const packed = await page.evaluate(() => {
    const c = document.getElementById('picture');
    const small = document.createElement('canvas');
    small.width = 320;
    small.height = 200;
    const g = small.getContext('2d');
    g.imageSmoothingEnabled = false;
    g.drawImage(c, 0, 0, 320, 200);
    const d = g.getImageData(0, 0, 320, 200).data;
    let text = '';
    for (let i = 0; i < d.length; i += 0x8000) text += String.fromCharCode(...d.subarray(i, i + 0x8000));
    return btoa(text);
  });
  const rgba = Buffer.from(packed, 'base64');
  const rgb = new Array(320 * 200 * 3);
  for (let p = 0; p < 320 * 200; ++p) {
    rgb[3 * p] = rgba[4 * p];
    rgb[3 * p + 1] = rgba[4 * p + 1];
    rgb[3 * p + 2] = rgba[4 * p + 2];
  }
  return { at: (x, y) => rgb.slice((y * 320 + x) * 3, (y * 320 + x) * 3 + 3), rgb };
}

// Pixels that differ between two screens within a rectangle.
export function differing(a, b, r = { x: 0, y: 0, w: 320, h: 200 }) {
  let n = 0;
  for (let y = r.y; y < r.y + r.h; ++y) {
    for (let x = r.x; x < r.x + r.w; ++x) {
      const p = a.at(x, y);
      const q = b.at(x, y);
      if (p[0] !== q[0] || p[1] !== q[1] || p[2] !== q[2]) ++n;
    }
  }
  return n;
}

// The seven-segment digits of a counter (top row y) as a number; -1 when they show none. A
// segment is lit when it is much brighter than the darkest segment of the counter.
const SEGMENT_CENTRES = [[4, 1], [7, 4], [7, 9], [4, 11], [1, 9], [1, 4], [4, 6]];  // a..g
const DIGIT_SEGMENTS = [0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F];
export function readCounter(s, y) {
  const level = (x, yy) => s.at(x, yy).reduce((a, b) => a + b, 0);
  const levels = DIGIT_X.map((x) => SEGMENT_CENTRES.map(([dx, dy]) => level(x + dx, y + dy)));
  const all = levels.flat();
  const dark = Math.min(...all);
  const bright = Math.max(...all);
  if (bright - dark < 150) return -1;  // nothing lit
  let value = 0;
  let started = false;
  for (const segs of levels) {
    const bits = segs.reduce((b, l, i) => b | ((l - dark > (bright - dark) / 2 ? 1 : 0) << i), 0);
    if (bits === 0 && !started) continue;
    const digit = DIGIT_SEGMENTS.indexOf(bits);
    if (digit < 0) return -1;
    value = value * 10 + digit;
    started = true;
  }
  return started ? value : -1;
}

// Fails unless the counter at row y shows `value`; a picture of the page is kept for the reader.
export async function expectCounter(page, y, value, what) {
  const shown = readCounter(await screen(page), y);
  if (shown === value) return;
  const file = path.join(os.tmpdir(), `karmu-page-${what.replace(/[^a-z0-9]+/gi, '-')}.png`);
  await page.screenshot({ path: file });
  throw new assert.AssertionError({ message: `${what}: the counter shows ${shown}, not ${value} (see ${file})`,
    actual: shown, expected: value, operator: 'strictEqual' });
}

// The exit report as the terminal shows it (the lines of the statistics and the closing line).
export function expectedReport(moneyIn, totalIn, moneyOut, totalOut) {
  const pct = (o, i) => (i > 0 ? Math.trunc((o * 100) / i) : 0);
  const f = (v, w) => String(v).padStart(w);
  return `Peliin syötetyt rahat:  ${f(moneyIn, 4)} mk     (${f(totalIn, 6)} mk)\n` +
    `Pelistä voitetut rahat: ${f(moneyOut, 4)} mk     (${f(totalOut, 6)} mk)\n` +
    `Palautusprosentti:      ${f(pct(moneyOut, moneyIn), 4)} %      (${f(pct(totalOut, totalIn), 6)} % )\n` +
    'Karmu versio 1.0  (C) 1997 Karmu-pelit\n';
}

export async function reportText(page) {
  await page.waitForSelector('#report:not([hidden])', { timeout: PATIENCE_MS });
  return page.locator('#report-text').textContent();
}

// A 5 mk coin; the credits counter then shows `credits`.
export async function dropCoin(page, credits = 5) {
  await click(page, COIN5);
  await settled(page);
  await expectCounter(page, CREDITS, credits, `${credits} mk of credits`);
}

// Bets on `lines` and a spin, to its end and past a win's blinking lamps.
export async function betAndSpin(page, lines) {
  for (const k of lines) {
    await click(page, lineButton(k));
    await settled(page);
  }
  await click(page, SPIN);
  await settled(page, 'the spin to end');
  await click(page, NOWHERE);  // a win's lamps blink until a click
  await settled(page);
}

// One run: a 5 mk coin, then Esc; returns the exit report.
export async function playOneCoin(page) {
  await page.click('#start');
  await settled(page);
  await dropCoin(page);
  await page.keyboard.press('Escape');
  return reportText(page);
}

// A demo's text dropped on the page as a file.
export async function dropDemo(page, text) {
  const data = await page.evaluateHandle((t) => {
    const d = new DataTransfer();
    d.items.add(new File([t], 'game.demo', { type: 'text/plain' }));
    return d;
  }, text);
  await page.dispatchEvent('body', 'drop', { dataTransfer: data });
}

// A pad the test plugs in, moves and presses, in place of navigator.getGamepads.
export function fakePad() {
  const state = { connected: false, axes: [0, 0, 0, 0], pressed: new Set() };
  window.testPad = {
    plug(on) {
      state.connected = on;
      window.dispatchEvent(new Event(on ? 'gamepadconnected' : 'gamepaddisconnected'));
    },
    stick(x, y) { state.axes = [x, y, 0, 0]; },
    press(index, down) { if (down) state.pressed.add(index); else state.pressed.delete(index); },
  };
  navigator.getGamepads = () => (state.connected ? [{
    connected: true, mapping: 'standard', axes: state.axes,
    buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: state.pressed.has(i), value: state.pressed.has(i) ? 1 : 0 })),
  }] : []);
}

// A game (/G) in `context`, started, with a 5 mk coin dropped.
export async function gameWithCoin(context, url) {
  const page = await openGame(context, url, '/G');
  await page.click('#start');
  await settled(page);
  await dropCoin(page);
  return page;
}
