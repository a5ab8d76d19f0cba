// The page's picture in Chromium: letterboxed at 4:3 in the page's area with whole pixels for the
// screen's density, placed anew when the page is resized or goes full screen, and the mouse
// mapped onto the program's screen in every place.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  COIN5, CREDITS, PATIENCE_MS, QUIT, browserSession, click, expectCounter, openGame, reportText, settled,
} from './support.mjs';

// The canvas's place (CSS pixels) and its own size.
const canvas = (page) => page.evaluate(() => {
  const c = document.getElementById('picture');
  const r = c.getBoundingClientRect();
  return { x: r.x, y: r.y, w: r.width, h: r.height, canvasW: c.width, canvasH: c.height };
});

async function placedAt(page, want, what) {
  const end = Date.now() + PATIENCE_MS;
  let got;
  do {
    got = await canvas(page);
    if (JSON.stringify(got) === JSON.stringify(want)) return;
    await page.waitForTimeout(50);
  } while (Date.now() < end);
  assert.deepEqual(got, want, what);
}

test('the picture follows the page\'s size and full screen, and the mouse follows the picture', async (t) => {
  const session = await browserSession(t);
  const context = await session.context();
  const page = await openGame(context, session.url, '/G');
  await page.click('#start');
  await settled(page);
  // The bar below takes 40 pixels: a 960 x 720 area, exactly 4:3; 3 x 4 whole pixels.
  await placedAt(page, { x: 0, y: 0, w: 960, h: 720, canvasW: 960, canvasH: 800 }, 'the first place');

  await page.setViewportSize({ width: 1300, height: 640 });
  await placedAt(page, { x: 250, y: 0, w: 800, h: 600, canvasW: 960, canvasH: 600 }, 'bars left and right');
  await click(page, COIN5);
  await settled(page);
  await expectCounter(page, CREDITS, 5, 'a coin in through the new place');

  await page.click('#fullscreen');
  await placedAt(page, { x: 223, y: 0, w: 853, h: 640, canvasW: 960, canvasH: 800 }, 'full screen, without the bar');
  await click(page, COIN5);
  await settled(page);
  await expectCounter(page, CREDITS, 10, 'a coin in at full screen');
  await click(page, QUIT);
  assert.match(await reportText(page), /Peliin syötetyt rahat:\s+10 mk/);
  assert.deepEqual(page.errors, []);

  // A screen of twice the density gets a canvas of twice the pixels.
  const dense = await session.context({ deviceScaleFactor: 2 });
  const densePage = await openGame(dense, session.url, '/G');
  await densePage.click('#start');
  await settled(densePage);
  await placedAt(densePage, { x: 0, y: 0, w: 960, h: 720, canvasW: 1920, canvasH: 1600 }, 'twice the density');
  await expectCounter(densePage, CREDITS, 0, 'the machine at twice the density');
  await densePage.keyboard.press('Escape');
  await reportText(densePage);
  assert.deepEqual(densePage.errors, []);
});
