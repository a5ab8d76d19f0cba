// The intro in the page, in Chromium: nothing runs and nothing sounds before the start overlay is
// clicked; then the sound is already running when the program starts, and the intro's music
// plays through Web Audio; Esc ends the intro, and Esc on the machine ends the game.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  CREDITS, browserSession, expectCounter, expectedReport, figures, openGame, reportText, screen, settled, until,
} from './support.mjs';

test('the intro music starts after the click, and Esc ends the intro and then the game', async (t) => {
  const session = await browserSession(t);
  const context = await session.context();
  const page = await openGame(context, session.url);

  await page.waitForTimeout(300);
  const before = await figures(page);
  assert.equal(before.machine.playing, false, 'the program waits for the click');
  assert.equal(before.machine.samplesPlayed, 0);
  assert.equal(before.audioRunningAtStart, null, 'no sound before the click');

  await page.click('#start');
  const f = await until(page, (g) => g.machine.sampleRate > 0 && g.machine.audibleSamples >= g.machine.sampleRate,
    'a second of the intro music');
  assert.equal(f.audioRunningAtStart, true, 'the sound ran before the program started');
  assert.ok(f.machine.sampleRate >= 8000);
  const s = await screen(page);
  let lit = 0;
  for (let i = 0; i < s.rgb.length; i += 3) if (s.rgb[i] + s.rgb[i + 1] + s.rgb[i + 2] > 60) ++lit;
  assert.ok(lit > 10000, 'the intro picture is on the screen');
  console.log(`figures: intro music: ${(f.machine.audibleSamples / f.machine.sampleRate).toFixed(2)} s played, ` +
    `${f.machine.soundDropped} samples of it dropped, worst latency ${f.machine.worstSoundLatencyMs.toFixed(1)} ms ` +
    '(from the speaker sounding to the loudspeaker, with the browser\'s and the device\'s own)');

  await page.keyboard.press('Escape');
  await settled(page, 'the machine after the intro');
  await expectCounter(page, CREDITS, 0, 'the machine after the intro');
  await page.keyboard.press('Escape');
  assert.equal(await reportText(page), expectedReport(0, 0, 0, 0));
  assert.deepEqual(page.errors, []);
});
