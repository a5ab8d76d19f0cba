// A phone-sized page (390 x 844 CSS pixels, touch) played by taps alone: each tap 3 CSS pixels
// outside a control's hot area presses that control, taps on empty parts of the machine do
// nothing, and the game ends with the report of the coins tapped in.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  CREDITS, NOWHERE, REELS, WINNINGS, browserSession, differing, expectCounter, expectedReport, figures, openGame,
  readCounter, reportText, screen, settled, until,
} from './support.mjs';

// The controls' hot rectangles (screen pixels, inclusive) and the side a tap misses them on.
const MISSES = {
  coin5: { x1: 232, x2: 237, y1: 12, y2: 37, side: 'left' },
  coin1: { x1: 274, x2: 279, y1: 13, y2: 36, side: 'right' },
  line: (k) => ({ x1: 15 + 43 * k, x2: 47 + 43 * k, y1: 175, y2: 188, side: 'above' }),
  spin: { x1: 269, x2: 301, y1: 177, y2: 190, side: 'right' },
  collect: { x1: 231, x2: 263, y1: 54, y2: 67, side: 'below' },
  payTable: { x1: 287, x2: 303, y1: 51, y2: 69, side: 'right' },
  help: { x1: 137, x2: 171, y1: 8, y2: 20, side: 'below' },
  quit: { x1: 248, x2: 264, y1: 16, y2: 28, side: 'above' },
};
const OFF_BY_CSS = 3;

// The viewport point 3 CSS pixels outside the rectangle's edge on its side, at the edge's middle.
async function beside(page, r) {
  const box = await page.locator('#picture').boundingBox();
  const sx = box.width / 320, sy = box.height / 200;
  const midX = box.x + ((r.x1 + r.x2 + 1) / 2) * sx, midY = box.y + ((r.y1 + r.y2 + 1) / 2) * sy;
  switch (r.side) {
    case 'left': return { x: box.x + r.x1 * sx - OFF_BY_CSS, y: midY };
    case 'right': return { x: box.x + (r.x2 + 1) * sx + OFF_BY_CSS, y: midY };
    case 'above': return { x: midX, y: box.y + r.y1 * sy - OFF_BY_CSS };
    default: return { x: midX, y: box.y + (r.y2 + 1) * sy + OFF_BY_CSS };
  }
}

// A tap: its press and release come at once.
const tap = (page, x, y) => page.touchscreen.tap(x, y);

async function tapBeside(page, r) {
  const p = await beside(page, r);
  await tap(page, p.x, p.y);
}

async function tapAt(page, p) {
  const box = await page.locator('#picture').boundingBox();
  await tap(page, box.x + (p.x + 0.5) * box.width / 320, box.y + (p.y + 0.5) * box.height / 200);
}

test('a game tapped on a phone: taps just beside the controls press them, taps elsewhere do nothing', async (t) => {
  const session = await browserSession(t);
  const context = await session.context({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
  const page = await openGame(context, session.url, '/G');
  await page.tap('#start');
  // The machine's start-up reads the mouse too: the first tap waits for the main loop.
  await until(page, (f) => f.machine && f.machine.virtualMs > 3000, 'the start-up to end');
  await settled(page, 'the machine to be on the screen');

  await tapBeside(page, MISSES.coin5);
  await settled(page);
  await expectCounter(page, CREDITS, 5, 'a 5 mk coin by a tap beside its slot');
  await tapBeside(page, MISSES.coin1);
  await settled(page);
  await expectCounter(page, CREDITS, 6, 'a 1 mk coin by a tap beside its slot');

  // Empty parts of the machine: the reels' window, and the panel between the controls.
  const before = await screen(page);
  for (const p of [NOWHERE, { x: 250, y: 110 }, { x: 10, y: 100 }]) {
    await tapAt(page, p);
    await settled(page);
  }
  const after = await screen(page);
  assert.equal(readCounter(after, CREDITS), 6, 'no coin from an empty tap');
  assert.equal(differing(before, after, REELS), 0, 'no spin from an empty tap');
  assert.ok(differing(before, after) < 2000, 'no page from an empty tap (only the lamps blink)');

  for (let k = 0; k < 5; ++k) {
    await tapBeside(page, MISSES.line(k));
    await settled(page);
    await expectCounter(page, CREDITS, 5 - k, `line ${k + 1} bet by a tap above it`);
  }
  const beforeSpin = await screen(page);
  await tapBeside(page, MISSES.spin);
  await settled(page, 'the spin to end');
  const spun = await screen(page);
  assert.ok(differing(beforeSpin, spun, REELS) > 500, 'the reels turned');
  const won = readCounter(spun, WINNINGS);
  assert.ok(won >= 0, 'the winnings counter shows a number');
  await tapAt(page, NOWHERE);  // a win's lamps end at a tap anywhere
  await settled(page);

  const machine = await screen(page);
  await tapBeside(page, MISSES.collect);
  await settled(page, 'the tray view');
  assert.ok(differing(machine, await screen(page)) > 5000, 'the tray view is shown');
  await tapAt(page, NOWHERE);
  await settled(page, 'the machine again');
  await expectCounter(page, WINNINGS, 0, 'the winnings went into the tray');

  for (const [name, r] of [['the pay table', MISSES.payTable], ['the help page', MISSES.help]]) {
    const shown = await screen(page);
    await tapBeside(page, r);
    await settled(page, name);
    assert.ok(differing(shown, await screen(page)) > 20000, `${name} by a tap beside its control`);
    await tapAt(page, NOWHERE);
    await settled(page, 'the machine again');
    assert.ok(differing(shown, await screen(page)) < 2000, `back from ${name}`);
  }

  await tapBeside(page, MISSES.quit);
  assert.equal(await reportText(page), expectedReport(6, 6, won, won));
  assert.equal((await figures(page)).lastStatus, 0);
  assert.deepEqual(page.errors, []);
});
