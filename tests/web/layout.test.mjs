// The page on a phone in Chromium, at 390 x 844 and 844 x 390 (touch): held sideways the picture
// takes the whole height with the page's controls beside it across the rest of the width; upright
// it fills the width and a picture asks for the phone to be turned. The page's own buttons are at
// least 24 x 24 CSS pixels, a screen reader finds each by its role and name, Tab visits them in
// order, and English text is marked as English on the Finnish page.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PATIENCE_MS, browserSession, openGame, settled } from './support.mjs';

const BUTTONS = [
  { id: 'how', name: 'How to play' },
  { id: 'settings', name: 'Settings' },
  { id: 'screenshot', name: 'Screenshot' },
  { id: 'fullscreen', name: 'Full screen' },
];

const box = (page, selector) => page.locator(selector).boundingBox();

// Waits until the canvas has its place for the present viewport: `check(canvas box)`.
async function placed(page, check, what) {
  const end = Date.now() + PATIENCE_MS;
  let r;
  do {
    r = await box(page, '#picture');
    if (r && check(r)) return r;
    await page.waitForTimeout(50);
  } while (Date.now() < end);
  assert.fail(`${what}: the picture is at ${JSON.stringify(r)}`);
}

async function buttonsMeasured(page, what) {
  for (const b of BUTTONS) {
    const r = await box(page, `#${b.id}`);
    assert.ok(r && r.width >= 24 && r.height >= 24, `${what}: ${b.id} measures ${JSON.stringify(r)}`);
  }
  const start = await box(page, '#start');
  if (start) assert.ok(start.width >= 24 && start.height >= 24, `${what}: start measures ${JSON.stringify(start)}`);
}

test('on a phone: the picture held sideways and upright, buttons of 24 px or more', async (t) => {
  const session = await browserSession(t);
  const context = await session.context({ viewport: { width: 844, height: 390 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
  const page = await openGame(context, session.url, '/G');
  await buttonsMeasured(page, 'before the game');
  await page.tap('#start');
  await settled(page);

  // Sideways: the whole height, at 4:3; the controls in a column beside it, to the right edge.
  let r = await placed(page, (c) => c.height === 390, 'sideways');
  assert.equal(r.y, 0);
  assert.equal(Math.round(r.width), 520);
  const screenBox = await box(page, '#screen');
  const bar = await box(page, '#bar');
  assert.equal(screenBox.width + bar.width, 844, 'the picture\'s area and the controls take the whole width');
  assert.ok(bar.x >= r.x + r.width, 'the controls beside the picture');
  assert.equal(await page.isVisible('#turn'), false, 'no prompt to turn when sideways');
  await buttonsMeasured(page, 'sideways');

  // Upright: the picture across the width, the prompt to turn the phone below it.
  await page.setViewportSize({ width: 390, height: 844 });
  r = await placed(page, (c) => c.width === 390, 'upright');
  assert.equal(Math.round(r.height), 293);
  assert.equal(await page.isVisible('#turn'), true, 'the prompt to turn the phone');
  const turn = await box(page, '#turn');
  assert.ok(turn.y >= r.y + r.height && turn.y + turn.height <= 844, `the prompt below the picture: ${JSON.stringify(turn)}`);
  assert.ok((await box(page, '#turn svg')).width >= 100, 'its picture is drawn');
  await buttonsMeasured(page, 'upright');
  await page.tap('#settings');
  for (const id of ['#volume', '#mute', '#language', '#scaled-screenshot']) {
    const c = await box(page, id);
    assert.ok(c && c.width >= 24 && c.height >= 24, `${id} measures ${JSON.stringify(c)}`);
  }
  assert.deepEqual(page.errors, []);
});

test('the page\'s controls have roles, names and a language, and Tab visits them in order', async (t) => {
  const session = await browserSession(t);
  const context = await session.context();
  const page = await openGame(context, session.url, '/G');
  assert.equal(await page.getAttribute('html', 'lang'), 'fi');
  for (const b of BUTTONS) {
    const found = page.getByRole('button', { name: b.name, exact: true });
    assert.equal(await found.count(), 1, b.name);
    assert.equal(await found.getAttribute('id'), b.id);
  }
  assert.equal(await page.getByRole('navigation', { name: 'The page\'s controls' }).count(), 1);
  assert.equal(await page.getByRole('main', { name: 'The fruit machine' }).count(), 1);
  for (const selector of ['#bar', '#overlay', '#how-panel', '#settings-panel', '#turn', '#screen']) {
    assert.equal(await page.evaluate((s) => document.querySelector(s).closest('[lang]').lang, selector), 'en', selector);
  }
  assert.equal(await page.getAttribute('#language option[value="fi"]', 'lang'), 'fi');

  // The focus starts on the start button; Tab goes through the page's buttons in their order.
  assert.equal(await page.evaluate(() => document.activeElement.id), 'start');
  for (const b of BUTTONS) {
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), b.id);
  }
  // A panel opened from the keyboard: its button says so, its controls are named, Esc closes it.
  await page.focus('#settings');
  await page.keyboard.press('Enter');
  assert.equal(await page.getAttribute('#settings', 'aria-expanded'), 'true');
  const dialog = page.getByRole('region', { name: 'Settings' });
  assert.equal(await dialog.isVisible(), true);
  assert.equal(await dialog.getByRole('slider', { name: /Volume/ }).count(), 1);
  assert.equal(await dialog.getByRole('checkbox', { name: 'Mute' }).count(), 1);
  assert.equal(await dialog.getByRole('combobox', { name: /language/ }).count(), 1);
  // Tab goes through the open panel's controls, then on to the next button.
  for (const id of ['volume', 'mute', 'language', 'scaled-screenshot', 'screenshot']) {
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), id);
  }
  await page.focus('#volume');
  await page.keyboard.press('Escape');
  assert.equal(await dialog.isVisible(), false);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'settings', 'the focus back on its button');
  await page.keyboard.press('Enter');
  assert.equal(await dialog.isVisible(), true);
  await page.keyboard.press('Escape');
  assert.equal(await dialog.isVisible(), false, 'Esc on the panel\'s button closes it too');
  assert.equal(await page.getAttribute('#settings', 'aria-expanded'), 'false');
  await page.focus('#how');
  await page.keyboard.press('Enter');
  const how = page.getByRole('region', { name: 'How to play' });
  assert.equal(await how.isVisible(), true);
  assert.match(await how.textContent(), /SPIN[\s\S]*PELAA[\s\S]*TAKE[\s\S]*NOSTA[\s\S]*HELP[\s\S]*OHJE[\s\S]*QUIT[\s\S]*LOPPU/);
  assert.deepEqual(page.errors, []);
});
