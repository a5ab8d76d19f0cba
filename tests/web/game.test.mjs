// A game in the page, in Chromium: the start overlay, two 5 mk coins, five line bets, a spin, a
// collect, quit; the counters and the reels read from the canvas, the exit report read from the
// page, and the statistics found again after "play again" and after a reload.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  COIN5, COLLECT, CREDITS, LAST_WIN, NOWHERE, QUIT, REELS, SPIN, WINNINGS, browserSession, click, differing,
  expectCounter, expectedReport, figures, lineButton, openGame, readCounter, reportText, screen, settled,
} from './support.mjs';

test('a game in the page, its report, and the statistics after playing again and after a reload', async (t) => {
  const session = await browserSession(t);
  const context = await session.context();  // three CSS pixels to a screen pixel
  let page = await openGame(context, session.url, '/G');
  assert.equal((await figures(page)).machine.playing, false, 'nothing runs before the click');

  await page.click('#start');
  await settled(page, 'the machine to be on the screen');
  await expectCounter(page, CREDITS, 0, 'no money in at the start');
  await expectCounter(page, WINNINGS, 0, 'nothing won at the start');

  await click(page, COIN5);
  await settled(page);
  await expectCounter(page, CREDITS, 5, 'one coin in');
  await click(page, COIN5);
  await settled(page);
  await expectCounter(page, CREDITS, 10, 'two coins in');
  for (let k = 0; k < 5; ++k) {
    await click(page, lineButton(k));
    await settled(page);
    await expectCounter(page, CREDITS, 9 - k, `line ${k + 1} bet`);
  }

  const beforeSpin = await screen(page);
  await click(page, SPIN);
  await settled(page, 'the spin to end');
  const s = await screen(page);
  assert.ok(differing(beforeSpin, s, REELS) > 500, 'the reels turned to new symbols');
  const won = readCounter(s, WINNINGS);
  assert.ok(won >= 0, 'the winnings counter shows a number');
  assert.equal(readCounter(s, LAST_WIN), won, 'all that was won is the last win');

  // After a win the lamps blink until a click, looked for between pauses: a press held longer
  // than a pause ends it (and does nothing otherwise).
  await click(page, NOWHERE, 250);
  await settled(page);
  const machine = await screen(page);
  await click(page, COLLECT);
  await settled(page, 'the tray view');
  assert.ok(differing(machine, await screen(page)) > 5000, 'the tray view is shown');
  await page.keyboard.press('Space');  // a key ends the tray view
  await settled(page, 'the machine again');
  await expectCounter(page, WINNINGS, 0, 'the winnings went into the tray');
  await click(page, QUIT);
  assert.equal(await reportText(page), expectedReport(10, 10, won, won));
  assert.equal((await figures(page)).lastStatus, 0);

  // Play again: the same page keeps the totals.
  await page.click('#again');
  await settled(page);
  await click(page, QUIT);
  assert.equal(await reportText(page), expectedReport(0, 10, 0, won));

  // A new visit finds them in the browser's storage.
  await page.reload();
  await page.waitForSelector('#start:not([disabled])');
  await page.click('#start');
  await settled(page);
  await page.keyboard.press('Escape');
  assert.equal(await reportText(page), expectedReport(0, 10, 0, won));

  const f = await figures(page);
  console.log(`figures: virtual time at most ${f.machine.worstLeadMs.toFixed(2)} ms ahead of real time; ` +
    `${f.machine.picturesShown} pictures shown in the last run`);
  assert.ok(f.machine.worstLeadMs < 5, 'virtual time never ran ahead of real time');
  assert.deepEqual(page.errors, []);
});
