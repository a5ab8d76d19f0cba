// The page's screenshots in Chromium: F12 and the Screenshot button download the picture shown as
// a PNG named by the time of day; it is the 320 x 200 screen pixel for pixel, or with the 4:3
// setting the 960 x 720 picture as shown. F12 never reaches the game.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';
import { COIN5, CREDITS, browserSession, click, expectCounter, figures, openGame, settled } from './support.mjs';

const NAME = /^karmu-\d{8}-\d{6}\.png$/;

// The downloaded file's size from its PNG header, and its pixels (r, g, b) as the browser reads it.
async function downloaded(page, download) {
  const bytes = fs.readFileSync(await download.path());
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG', 'a PNG file');
  const size = { w: bytes.readUInt32BE(16), h: bytes.readUInt32BE(20) };
  const rgb = await page.evaluate(async (base64) => {
    const blob = await (await fetch(`data:image/png;base64,${base64}`)).blob();
    const image = await createImageBitmap(blob);
    const c = new OffscreenCanvas(image.width, image.height);
    const g = c.getContext('2d');
    g.drawImage(image, 0, 0);
    const d = g.getImageData(0, 0, image.width, image.height).data;
    return Array.from(d.filter((_, i) => i % 4 !== 3));
  }, bytes.toString('base64'));
  return { ...size, at: (x, y) => rgb.slice((y * size.w + x) * 3, (y * size.w + x) * 3 + 3) };
}

async function saved(page, press) {
  const [download] = await Promise.all([page.waitForEvent('download'), press()]);
  assert.match(download.suggestedFilename(), NAME);
  return downloaded(page, download);
}

const same = (p, q, within = 0) => p.every((v, i) => Math.abs(v - q[i]) <= within);

// The screen as the canvas shows it (r, g, b of 320 x 200), read at once: the canvas holds each
// pixel enlarged whole, so its nearest sample is the pixel.
async function shownNow(page) {
  const text = await page.evaluate(() => {
    const c = document.createElement('canvas');
    c.width = 320;
    c.height = 200;
    const g = c.getContext('2d');
    g.imageSmoothingEnabled = false;
    g.drawImage(document.getElementById('picture'), 0, 0, 320, 200);
    const d = g.getImageData(0, 0, 320, 200).data;
    let out = '';
    for (let i = 0; i < d.length; i += 4) out += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return btoa(out);
  });
  const rgb = Buffer.from(text, 'base64');
  return { at: (x, y) => Array.from(rgb.subarray((y * 320 + x) * 3, (y * 320 + x) * 3 + 3)), rgb };
}

// The pixels of `picture` that differ from `shown` at 320 x 200.
function differing(picture, shown) {
  let differ = 0;
  for (let y = 0; y < 200; ++y) for (let x = 0; x < 320; ++x) if (!same(picture.at(x, y), shown.at(x, y))) ++differ;
  return differ;
}

// At 4:3, of the screen pixels whose neighbours share their colour: how many were checked, and
// how many do not have that colour at their place in `scaled`.
function scaledDiffering(scaled, shown) {
  let checked = 0;
  let differ = 0;
  for (let y = 1; y < 199; ++y) {
    for (let x = 1; x < 319; ++x) {
      const c = shown.at(x, y);
      if (![[-1, 0], [1, 0], [0, -1], [0, 1]].every(([dx, dy]) => same(shown.at(x + dx, y + dy), c))) continue;
      ++checked;
      if (!same(scaled.at(3 * x + 1, Math.floor((y + 0.5) * 3.6)), c, 2)) ++differ;
    }
  }
  return { checked, differ };
}

// A screenshot taken while the screen stayed as it was (the line buttons blink while money waits
// to be bet): the screen read before and after it the same, and `matches(picture, shown)`. On a
// busy machine a blink can go and come back between the two reads, so a try whose picture does
// not match is made again; a screenshot that is wrong fails every try.
async function steady(page, press, matches) {
  let last = null;
  for (let tries = 0; tries < 10; ++tries) {
    const before = await shownNow(page);
    const picture = await saved(page, press);
    const after = await shownNow(page);
    if (!before.rgb.equals(after.rgb)) continue;
    last = { shown: before, picture };
    if (matches(picture, before)) return last;
  }
  assert.ok(last, 'the screen changed during every screenshot');
  return last;
}

test('F12 and the Screenshot button save the picture shown, at 320 x 200 or 4:3', async (t) => {
  const session = await browserSession(t);
  const context = await session.context({ acceptDownloads: true });
  const page = await openGame(context, session.url, '/G');
  await page.click('#start');
  await settled(page);
  await click(page, COIN5);
  await settled(page);
  await expectCounter(page, CREDITS, 5, 'a coin in');
  const lastInput = (await figures(page)).machine.lastInputEventMs;
  const { shown, picture: byKey } = await steady(page, () => page.keyboard.press('F12'), (p, s) => differing(p, s) === 0);
  assert.deepEqual([byKey.w, byKey.h], [320, 200]);
  assert.equal(differing(byKey, shown), 0, 'the screenshot is the screen');
  assert.match((await figures(page)).lastScreenshot, NAME);
  await settled(page);
  assert.equal((await figures(page)).machine.lastInputEventMs, lastInput, 'F12 is no input of the game\'s');
  // A key the game does get is an input of its own.
  await page.keyboard.press('KeyA');
  await settled(page);
  assert.ok((await figures(page)).machine.lastInputEventMs > lastInput, 'a key of the game\'s is its input');

  const byButton = await saved(page, () => page.click('#screenshot'));
  assert.deepEqual([byButton.w, byButton.h], [320, 200]);

  // At 4:3: each screen pixel whose neighbours share its colour has that colour at its place.
  await page.click('#settings');
  await page.check('#scaled-screenshot');
  await page.click('#settings');
  const { shown: shownScaled, picture: scaled } = await steady(page, () => page.keyboard.press('F12'),
    (p, s) => p.w === 960 && scaledDiffering(p, s).differ === 0);
  assert.deepEqual([scaled.w, scaled.h], [960, 720]);
  const { checked, differ } = scaledDiffering(scaled, shownScaled);
  assert.ok(checked > 20000, `enough even pixels: ${checked}`);
  assert.equal(differ, 0, `${differ} of ${checked} pixels not where the 4:3 picture has them`);
  assert.equal((await figures(page)).running, true, 'the game goes on');
  assert.deepEqual(page.errors, []);
});
