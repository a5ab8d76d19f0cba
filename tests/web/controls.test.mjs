// The page's control keys and a game pad (the browser's Gamepad API, here a pad the test holds):
// Q and W drop coins, the number keys bet, Space spins, the pad's stick moves the pointer and its
// buttons press the controls; pads come and go while the game runs.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  CREDITS, REELS, browserSession, differing, expectCounter, expectedReport, fakePad, figures, openGame, reportText,
  screen, settled, until,
} from './support.mjs';

// The page reads the pad on its own time: each step waits for the page to have handed the game
// the reading.
async function padPress(page, index) {
  await page.evaluate((i) => window.testPad.press(i, true), index);
  await until(page, (f) => f.padHanded && f.padHanded.buttons !== 0, `pad button ${index} handed to the game`);
  await page.evaluate((i) => window.testPad.press(i, false), index);
  await until(page, (f) => f.padHanded.buttons === 0, `pad button ${index} up handed to the game`);
}

test('the control keys and a game pad play the page', async (t) => {
  const session = await browserSession(t);
  const context = await session.context();
  await context.addInitScript(fakePad);
  const page = await openGame(context, session.url, '/G');
  await page.click('#start');
  await until(page, (f) => f.machine && f.machine.virtualMs > 3000, 'the start-up to end');
  await settled(page);

  for (const [key, credits] of [['q', 5], ['w', 6], ['1', 5], ['2', 4]]) {
    await page.keyboard.press(key);
    await settled(page);
    await expectCounter(page, CREDITS, credits, `the key ${key}`);
  }
  const beforeSpin = await screen(page);
  await page.keyboard.press('Space');
  await settled(page, 'the spin to end');
  assert.ok(differing(beforeSpin, await screen(page), REELS) > 500, 'Space spun the reels');
  // A win's lamps blink until a click; the pad's A is one (and does nothing else off the controls).
  await page.evaluate(() => window.testPad.plug(true));
  await padPress(page, 0);
  await settled(page);

  // The right shoulder drops a 5 mk coin, Y a 1 mk coin; the pad may go and come back meanwhile.
  await padPress(page, 5);
  await settled(page);
  await expectCounter(page, CREDITS, 9, 'the right shoulder');
  await page.evaluate(() => window.testPad.plug(false));
  await page.waitForTimeout(100);
  await page.evaluate(() => window.testPad.plug(true));
  await padPress(page, 3);
  await settled(page);
  await expectCounter(page, CREDITS, 10, 'the pad\'s Y');

  // The stick moves the pointer (from the middle of the screen, where the player left it).
  const still = await screen(page);
  await page.evaluate(() => window.testPad.stick(1, 0.5));
  await page.waitForTimeout(300);
  await page.evaluate(() => window.testPad.stick(0, 0));
  await until(page, (f) => f.padHanded.x === 0 && f.padHanded.y === 0, 'the stick at rest handed to the game');
  await settled(page);
  const moved = await screen(page);
  assert.ok(differing(still, moved, { x: 150, y: 90, w: 100, h: 60 }) > 20, 'the pointer moved off the middle');

  await page.keyboard.press('x');
  assert.equal((await reportText(page)).split('\n')[0], expectedReport(12, 12, 0, 0).split('\n')[0]);
  assert.equal((await figures(page)).lastStatus, 0);
  assert.deepEqual(page.errors, []);
});
