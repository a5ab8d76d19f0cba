// The page's sound in Chromium, heard through a tap after the page's player: the intro's music
// and a short game arrive whole (every piece the program sent is heard, nothing cut and no
// silence put in), the player's own counters agree, and the time from a click to its sound at
// the output is printed; also with the tab's CPU slowed four times. Figures that depend on the
// machine's load are printed with their goals; what is asserted holds on a busy machine too.
// After a run the page's sound rests on the report screen, as after any long silence.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { summarize, tapAudio } from './audio_tap.mjs';
import {
  NOWHERE, SPIN, browserSession, click, dropCoin, figures, gameWithCoin, lineButton, openGame, reportText, settled, until,
} from './support.mjs';

const INTRO_SECONDS = 8;

// What the tap heard against what the program sent and what the player counted: nothing lost
// on the way, nothing dropped, no silence put in but where the player counted an underrun, the
// energy heard that sent (nothing cut out); and with no underrun every burst of a game's sounds
// heard as long as it was sent (within the player's slow speed correction of at most 0.2 %).
// `continuous`: the sound never pauses (the music), so any run of exact zeros within it was put in.
// Chromium's audio device, with no sound card behind it, loses time on a busy machine, and the
// page's program may fall behind real time there; the game's time follows the audio clock, so
// that the player's queue keeps its length, but a program behind real time catches up at once,
// and its sound meanwhile goes to the queue as fast: past a second of it the player drops what
// is queued. Where the audio clock lost more than SLOW_CLOCK of real time (a busy machine), only
// what the program sent and the player received is judged, and the figures say why.
const SLOW_CLOCK = 0.05;
const clockLost = (heard, f, what) => {
  if (heard.clockPace >= 1 - SLOW_CLOCK) return false;
  console.log(`figures: ${what}: the audio clock ran at ${heard.clockPace.toFixed(3)} of real time (too far off ` +
    `to be followed ${f.machine.audioClockFallbacks} times): what was heard and when is not judged`);
  return true;
};
function assertWhole(heard, f, what, continuous) {
  const audio = f.audio;
  assert.ok(heard.sentBursts.length > 0, `${what}: some sound was sent`);
  assert.equal(audio.received, audio.sent, `${what}: the player received every sample sent`);
  if (continuous) assert.ok(heard.zeroRuns <= audio.underruns, `${what}: ${heard.zeroRuns} runs of silence put in, ${audio.underruns} underruns counted`);
  if (clockLost(heard, f, what)) return;
  assert.equal(audio.dropped, 0, `${what}: nothing dropped`);
  const ratio = heard.recordedEnergy / heard.sentEnergy;
  assert.ok(Math.abs(ratio - 1) < 0.01, `${what}: the energy heard is that sent (ratio ${ratio})`);
  // Separate sounds (not the music, whose quietest passages come and go with the slightest change
  // of speed) are compared burst by burst.
  if (continuous || audio.underruns > 0) return;
  assert.equal(heard.heardBursts.length, heard.sentBursts.length, `${what}: every burst heard, none split`);
  heard.sentBursts.forEach((n, i) => {
    assert.ok(Math.abs(heard.heardBursts[i] - n) <= 2 + n * 0.003, `${what}: burst ${i} of ${n} samples heard as ${heard.heardBursts[i]}`);
  });
}

function printPlayer(what, f, heard) {
  const a = f.audio;
  const m = f.machine;
  console.log(`figures: ${what}: player ${a.underruns} underruns, ${a.inserted} samples inserted, ${a.dropped} dropped ` +
    `(goal 0 each on an unloaded tab), lead ${a.leadMs.toFixed(1)} ms (worst ${a.worstLeadMs.toFixed(1)} ms), ` +
    `speed ${a.rate.toFixed(4)}, estimated latency ${a.latencyMs.toFixed(1)} ms; the tap: ${heard.heardBursts.length} ` +
    `bursts, ${heard.zeroRuns} runs of silence within the sound; the audio clock ran at ${heard.clockPace.toFixed(3)} ` +
    `of real time (the page's last measure ${m.audioClockPace.toFixed(3)}; too far off to be followed ` +
    `${m.audioClockFallbacks} times)`);
}

async function introHeard(session, throttle) {
  const context = await session.context();
  await tapAudio(context);
  const page = await openGame(context, session.url);
  if (throttle) {
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: throttle });
  }
  await page.click('#start');
  await until(page, (g) => g.machine.audibleSamples > INTRO_SECONDS * g.machine.sampleRate, 'the intro music', 60000);
  await page.keyboard.press('Escape');
  await settled(page, 'the machine after the intro');
  await page.waitForTimeout(400);  // the player's last report
  const heard = await summarize(page);
  const f = await figures(page);
  await page.keyboard.press('Escape');
  await reportText(page);
  assert.deepEqual(page.errors, []);
  await context.close();
  return { heard, audio: f.audio, figures: f };
}

// A game (/G) in a page with the tap, a 5 mk coin dropped.
async function tappedGameWithCoin(t) {
  const session = await browserSession(t);
  const context = await session.context();
  await tapAudio(context);
  return gameWithCoin(context, session.url);
}

test('the intro\'s music is heard whole through the page\'s player', async (t) => {
  const session = await browserSession(t);
  const { heard, figures: f } = await introHeard(session, 0);
  printPlayer(`the intro's first ${INTRO_SECONDS} s`, f, heard);
  assertWhole(heard, f, 'the intro', true);

  const slow = await introHeard(session, 4);
  const share = slow.audio.inserted / (slow.heard.sentSamples || 1);
  printPlayer('the intro with the CPU slowed 4 times', slow.figures, slow.heard);
  console.log(`figures: the intro with the CPU slowed 4 times: ${(100 * share).toFixed(2)} % inserted silence (goal: at most 1 %)`);
  assertWhole(slow.heard, slow.figures, 'the slowed intro', true);
});

test('a game\'s sounds are heard whole, and a click\'s sound follows it soon', async (t) => {
  const page = await tappedGameWithCoin(t);
  // A line bet sounds its tone while the button is redrawn, after the button is let go.
  for (let k = 0; k < 5; ++k) {
    await click(page, lineButton(k));
    await settled(page);
    await page.waitForTimeout(300);  // the tone's stream has ended
  }
  await click(page, SPIN);
  await settled(page, 'the spin to end');
  await page.waitForTimeout(400);
  const heard = await summarize(page);
  const f = await figures(page);
  const latencies = heard.presses.filter((p) => p.type === 'mouseup').slice(2, 7).map((up) => {
    const sound = heard.burstMs.find((ms) => ms > up.ms);
    assert.ok(sound !== undefined, 'a line bet\'s tone was heard after its click');
    return sound - up.ms;
  });
  printPlayer('a short game', f, heard);
  console.log(`figures: click to sound at the output: ${latencies.map((v) => v.toFixed(1)).join(', ')} ms ` +
    '(goal: at most 40 ms)');
  assertWhole(heard, f, 'the game', false);
  if (!clockLost(heard, f, 'the game')) for (const ms of latencies) assert.ok(ms > 0 && ms < 1000, `click to sound ${ms} ms`);
  await click(page, NOWHERE);  // a win's lamps blink until a click
  await settled(page);
  await page.keyboard.press('Escape');
  await reportText(page);
  assert.deepEqual(page.errors, []);
});

test('the page\'s sound rests on the report screen after a run that ended in a sound, and wakes for the next run', async (t) => {
  const page = await tappedGameWithCoin(t);
  // Esc sounds the quit beep, and the program ends with it.
  await page.keyboard.press('Escape');
  await reportText(page);
  const ended = await figures(page);
  const rested = await until(page, (g) => g.audio.resting, 'the sound to rest on the report screen');
  assert.equal(await page.evaluate(() => window.karmuTap.context.state), 'suspended');
  assert.ok(rested.audio.rests > ended.audio.rests, 'the sound rested after the run had ended');
  assert.equal(rested.audio.state, 'idle', 'the quit beep was played out before the rest');
  // The next run's sound is heard: the context runs again.
  await page.click('#again');
  await settled(page);
  await dropCoin(page);
  const next = await until(page, (g) => g.audio.played > rested.audio.played && ['none', 'idle'].includes(g.audio.state),
    'the coin\'s sound of the next run');
  assert.equal(next.audio.resting, false);
  assert.equal(await page.evaluate(() => window.karmuTap.context.state), 'running');
  assert.equal(next.machine.soundDropped, 0);
  await page.keyboard.press('Escape');
  await reportText(page);
  assert.deepEqual(page.errors, []);
});
