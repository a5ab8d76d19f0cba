// Tab during a game, in Chromium: it moves the browser's focus to the page's own controls and never
// reaches the game; a control reached so takes the keys, and the game's keys work again once the
// focus is back on the game (or after a click on a button).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { CREDITS, NOWHERE, browserSession, click, expectCounter, figures, openGame, settled, until } from './support.mjs';

const focused = (page) => page.evaluate(() => (document.activeElement === document.body ? 'body' : document.activeElement.id));

test('Tab and Shift+Tab move the focus to the page\'s controls and back, past the game', async (t) => {
  const session = await browserSession(t);
  const page = await openGame(await session.context(), session.url, '/G');
  await page.click('#start');
  await until(page, (f) => f.machine && f.machine.virtualMs > 3000, 'the start-up to end');
  await settled(page);
  await page.evaluate(() => document.activeElement.blur());
  const before = (await figures(page)).machine.lastInputEventMs;

  await page.keyboard.press('Tab');
  assert.equal(await focused(page), 'how', 'Tab reaches the bar\'s first button');
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), 'settings', 'the next Tab the next button');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await focused(page), 'how', 'Shift+Tab goes back');
  // Enter (a control key of the game's too) is the focused button's.
  await page.keyboard.press('Enter');
  assert.equal(await page.getAttribute('#how', 'aria-expanded'), 'true', 'Enter opened How to play');
  await page.keyboard.press('Enter');
  assert.equal(await page.getAttribute('#how', 'aria-expanded'), 'false', 'and closed it');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await focused(page), 'body', 'and back to the game');
  await page.waitForTimeout(300);
  assert.equal((await figures(page)).machine.lastInputEventMs, before, 'the game saw none of those keys');

  await page.keyboard.press('q');
  await settled(page);
  await expectCounter(page, CREDITS, 5, 'the coin key after the Tabs');
  // A press on the picture gives the keys back to the game.
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), 'how');
  await click(page, NOWHERE);
  await page.keyboard.press('q');
  await settled(page);
  await expectCounter(page, CREDITS, 10, 'the coin key after a press on the picture');
  // A button clicked keeps no keys from the game.
  await page.click('#settings');
  await page.click('#settings');
  await page.keyboard.press('w');
  await settled(page);
  await expectCounter(page, CREDITS, 11, 'the coin key after a click on a button');
  assert.deepEqual(page.errors, []);
});
