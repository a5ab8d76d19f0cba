// The page's settings in Chromium: the panel's volume and mute set the loudspeaker's gain, keys
// typed in the panel stay out of the game, the settings are kept after a reload, and the language
// setting reaches the machine.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PATIENCE_MS, browserSession, figures, openGame, reportText, settled, until } from './support.mjs';

const gainNear = (want) => (f) => f.gain !== null && Math.abs(f.gain - want) < 1e-6;

test('the settings panel sets the gain, its keys stay out of the game, and it is kept after a reload', async (t) => {
  const session = await browserSession(t);
  const context = await session.context();
  const page = await openGame(context, session.url, '/G');
  assert.deepEqual((await figures(page)).settings, { volume: 100, mute: false, language: 'fi', scaledScreenshot: false });
  await page.click('#start');
  await settled(page);
  await until(page, gainNear(1), 'the full volume at first');

  await page.click('#settings');
  assert.equal(await page.getAttribute('#settings', 'aria-expanded'), 'true');
  await page.locator('#volume').fill('40');
  await until(page, gainNear(0.4), 'the gain at 40');
  // An arrow key moves the slider; Esc closes the panel; the game sees neither.
  await page.focus('#volume');
  await page.keyboard.press('ArrowLeft');
  await until(page, gainNear(0.39), 'the gain at 39 from the keyboard');
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#settings-panel'), false, 'Esc closed the panel');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'settings', 'the focus back on its button');
  await page.waitForTimeout(300);
  assert.equal((await figures(page)).running, true, 'the game goes on: Esc was the panel\'s');

  await page.click('#settings');
  await page.check('#mute');
  await until(page, gainNear(0), 'silence when muted');
  await page.uncheck('#mute');
  await until(page, gainNear(0.39), 'the volume back');
  await page.check('#mute');
  await page.selectOption('#language', 'en');
  await page.check('#scaled-screenshot');
  assert.deepEqual((await figures(page)).settings, { volume: 39, mute: true, language: 'en', scaledScreenshot: true });

  await page.reload();
  await page.waitForSelector('#start:not([disabled])', { timeout: PATIENCE_MS });
  assert.deepEqual((await figures(page)).settings, { volume: 39, mute: true, language: 'en', scaledScreenshot: true },
    'kept after a reload');
  assert.equal(await page.inputValue('#volume'), '39');
  assert.equal(await page.isChecked('#mute'), true);
  assert.equal(await page.inputValue('#language'), 'en');
  await page.click('#start');
  await settled(page);
  await until(page, gainNear(0), 'still muted after the reload');
  await page.click('#settings');
  await page.uncheck('#mute');
  await until(page, gainNear(0.39), 'the kept volume after the reload');
  assert.deepEqual(page.errors, []);
});

test('stored settings that are not valid give the defaults', async (t) => {
  const session = await browserSession(t);
  const context = await session.context();
  await context.addInitScript(() => {
    if (!sessionStorage.getItem('seeded')) {
      sessionStorage.setItem('seeded', '1');
      localStorage.setItem('karmu.settings', JSON.stringify({ volume: 250, mute: 'yes', language: 'sv', scaledScreenshot: true }));
    }
  });
  const page = await openGame(context, session.url, '/G');
  assert.deepEqual((await figures(page)).settings, { volume: 100, mute: false, language: 'fi', scaledScreenshot: true });
  await page.evaluate(() => localStorage.setItem('karmu.settings', '{not json'));
  await page.reload();
  await page.waitForSelector('#start:not([disabled])', { timeout: PATIENCE_MS });
  assert.deepEqual((await figures(page)).settings, { volume: 100, mute: false, language: 'fi', scaledScreenshot: false });
  assert.deepEqual(page.errors, []);
});

test('the language setting reaches the machine, the game\'s own texts as they are', async (t) => {
  const session = await browserSession(t);
  for (const language of ['en', 'fi']) {
    const context = await session.context();
    await context.addInitScript((l) => localStorage.setItem('karmu.settings', JSON.stringify({ language: l })), language);
    const page = await openGame(context, session.url, '/G');
    await page.click('#start');
    await settled(page);
    assert.equal((await figures(page)).language, language);
    await page.keyboard.press('Escape');
    const report = await reportText(page);
    assert.match(report, /Peliin syötetyt rahat:/, 'the game\'s own texts as they are');
    assert.deepEqual(page.errors, []);
    await context.close();
  }
});

test('a bad --lang in the address is refused with a clear line', async (t) => {
  const session = await browserSession(t);
  const context = await session.context();
  const page = await openGame(context, session.url, '--lang sv /G');
  await page.click('#start');
  const report = await reportText(page);
  assert.match(report, /--lang takes fi or en, not "sv"/);
  assert.equal((await figures(page)).lastStatus, 2);
});
