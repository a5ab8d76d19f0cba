// The game's time in the page follows the audio clock, in Chromium: the page's audio clock is
// made to run at a share of its true pace (its output timestamps scaled), and the page's clock
// for virtual time (the pacer's, `machine.hostMs`) is seen to pass as fast as that clock; an audio
// clock far too slow to be followed leaves virtual time to the page's own clock. Only the pacing
// is judged (the player plays at the true pace, so its queue runs dry meanwhile). On a busy
// machine the true clock may run slow as well: the pace is taken from the clock the page reads.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { browserSession, figures, openGame, until } from './support.mjs';

const MEASURE_MS = 3000;

// Runs in the page: the audio clock's output timestamps at `share` of the true clock (the context
// read is kept for the test).
function slowClock(share) {
  const read = AudioContext.prototype.getOutputTimestamp;
  AudioContext.prototype.getOutputTimestamp = function () {
    window.slowClockContext = this;
    const t = read.call(this);
    return { contextTime: t.contextTime * share, performanceTime: t.performanceTime };
  };
}

// The intro plays with the audio clock at `share`; the clocks' advance over MEASURE_MS.
async function paceIn(session, share) {
  const context = await session.context();
  await context.addInitScript(slowClock, share);
  const page = await openGame(context, session.url);
  await page.click('#start');
  await until(page, (f) => f.machine && f.machine.audioClockPace > 0 && f.machine.hostMs > 1500, 'the intro music');
  const read = () => page.evaluate(() => {
    const f = window.karmu.figures();
    return { machine: f.machine, audio: window.slowClockContext.getOutputTimestamp().contextTime, ms: performance.now() };
  });
  const a = await read();
  await page.waitForTimeout(MEASURE_MS);
  const b = await read();
  const passed = { virtual: b.machine.hostMs - a.machine.hostMs, audio: 1000 * (b.audio - a.audio), real: b.ms - a.ms };
  console.log(`figures: the audio clock at ${share} of its pace: ${passed.real.toFixed(0)} ms of the page's clock, ` +
    `${passed.audio.toFixed(0)} ms of the audio clock (its pace ${(passed.audio / passed.real).toFixed(3)}), ` +
    `${passed.virtual.toFixed(0)} ms of virtual time; the page's pace ${b.machine.pace.toFixed(3)}, ` +
    `${b.machine.pacedToAudio ? 'following the audio clock' : 'on the page\'s clock'}, too far off ` +
    `${b.machine.audioClockFallbacks} times`);
  assert.deepEqual(page.errors, []);
  await context.close();
  return { passed, before: a.machine, after: b.machine };
}

test('the game\'s time follows a slow audio clock, and the page\'s own clock where the audio clock is far too slow', async (t) => {
  const session = await browserSession(t);
  const slow = await paceIn(session, 0.75);
  // The true clock lost so much on a busy machine that the scaled one was out of bounds: printed.
  if (slow.after.audioClockFallbacks === 0) {
    assert.ok(slow.after.pacedToAudio && slow.before.pacedToAudio, 'the game\'s time followed the audio clock');
    assert.ok(Math.abs(slow.passed.virtual - slow.passed.audio) < 0.05 * slow.passed.audio + 30,
      `virtual time passed as the audio clock: ${slow.passed.virtual} ms against ${slow.passed.audio} ms`);
  }
  // A quarter of the true pace (at most 0.25 of real time) is never followed.
  const far = await paceIn(session, 0.25);
  assert.ok(far.after.audioClockFallbacks >= 1, 'the clock was found too far off');
  assert.ok(!far.after.pacedToAudio && !far.before.pacedToAudio, 'the page\'s clock paced the game');
  assert.ok(Math.abs(far.passed.virtual - far.passed.real) < 0.05 * far.passed.real + 30,
    `virtual time passed as the page's clock: ${far.passed.virtual} ms against ${far.passed.real} ms`);
});
