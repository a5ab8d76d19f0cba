// The page's sound against the headless machine's, in Chromium: a game (from the machine's start,
// /G: a page demo with Esc pressed during the intro's music does not replay yet) is recorded in
// the page (?record=1) with a tap on everything the page's player sends to the audio
// destination; karmu_replay plays the page's demo and writes the speaker's WAV of the same game.
// The two are cut into the same sounds (parts apart by at least GAP_MS of silence: the page
// leaves out the silence between its streams, so only the sounds themselves line up) and each
// sound of the page is compared with the WAV's, after scaling its length to the WAV's (the page's
// player corrects its speed by up to 0.2 %):
// - the same number of sounds, each as long as the WAV's within 0.3 % and 2 ms;
// - each with the WAV's energy within 0.2 dB;
// - its loudness over time (RMS in windows of WINDOW_MS, where the WAV's is above -40 dB, each
//   against the page's best window within the sounds' length difference, at least 1 ms, of the
//   even scaling) within 0.5 dB at the median window and 6 dB at the 95th percentile.
// The page runs its audio at the WAV's rate (48 kHz) for this. With an underrun the page put in
// silence that the WAV lacks: the sounds are then compared by their length (that silence allowed)
// and energy only.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { clockPace, tapAudio } from './audio_tap.mjs';
import { betAndSpin, browserSession, dropCoin, figures, reportText, settled } from './support.mjs';

const BUILD = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../build');
const REPLAY = process.env.KARMU_REPLAY || path.join(BUILD, 'tools', 'karmu_replay');
const DATA = process.env.KARMU_DATA || path.join(BUILD, 'game');
const RATE = 48000;
const GAP_MS = 100;
const WINDOW_MS = 20;
const QUIET = 1e-3;  // below this (-60 dB) a sample counts as silence

// The WAV's samples as floats (16-bit mono PCM, a 44-byte header).
function readWav(file) {
  const b = fs.readFileSync(file);
  assert.equal(b.toString('latin1', 0, 4), 'RIFF');
  assert.equal(b.readUInt32LE(24), RATE);
  const n = b.readUInt32LE(40) / 2;
  const out = new Float32Array(n);
  for (let i = 0; i < n; ++i) out[i] = b.readInt16LE(44 + 2 * i) / 32767;
  return out;
}

// The parts of `s` with sound, apart by at least GAP_MS of silence: [from, to) each.
function sounds(s) {
  const gap = (GAP_MS * RATE) / 1000;
  const out = [];
  let from = -1;
  let last = -1;
  for (let i = 0; i < s.length; ++i) {
    if (s[i] < QUIET && s[i] > -QUIET) continue;
    if (from >= 0 && i - last > gap) {
      out.push([from, last + 1]);
      from = -1;
    }
    if (from < 0) from = i;
    last = i;
  }
  if (from >= 0) out.push([from, last + 1]);
  return out;
}

const db = (energy, n) => 10 * Math.log10(energy / n + 1e-20);
const energy = (s, from, to) => {
  let e = 0;
  for (let i = from; i < to; ++i) e += s[i] * s[i];
  return e;
};

// The page's sound [a0, a1) of `heard` against the WAV's [b0, b1): length, loudness, and the
// loudness of each window of the WAV's against the page's window near the same share of the sound.
function compare(heard, [a0, a1], wav, [b0, b1]) {
  const scale = (a1 - a0) / (b1 - b0);
  const w = (WINDOW_MS * RATE) / 1000;
  const slack = Math.max(RATE / 1000, Math.abs((a1 - a0) - (b1 - b0)));
  const diffs = [];
  for (let i = b0; i + w <= b1; i += w) {
    const ref = db(energy(wav, i, i + w), w);
    if (ref < -40) continue;
    // The page's window at the same share of the sound, or near it: the player's speed
    // correction moves within a sound, so a window may lie up to the sounds' length difference
    // (at least 1 ms) off the even scaling.
    const at0 = a0 + Math.round((i - b0) * scale);
    const len = Math.max(1, Math.round(w * scale));
    let best = Infinity;
    for (let j = Math.max(a0, at0 - slack); j <= Math.min(a1 - len, at0 + slack); j += 4) {
      best = Math.min(best, Math.abs(db(energy(heard, j, j + len), len) - ref));
    }
    diffs.push(best);
  }
  diffs.sort((x, y) => x - y);
  const at = (q) => (diffs.length ? diffs[Math.min(diffs.length - 1, Math.floor(q * diffs.length))] : 0);
  return {
    samples: [a1 - a0, b1 - b0],
    energy: 10 * Math.log10(energy(heard, a0, a1) / energy(wav, b0, b1)),
    median: at(0.5),
    p95: at(0.95),
  };
}

test('the page\'s sound of a whole game matches the headless machine\'s WAV of the same game', async (t) => {
  assert.ok(fs.existsSync(REPLAY), `karmu_replay is built (${REPLAY}; ./web.sh --build-only builds it)`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'karmu-page-sound-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const session = await browserSession(t);
  const context = await session.context({ acceptDownloads: true });
  await tapAudio(context);
  // The page's audio at the WAV's rate (the browser resamples for the device).
  await context.addInitScript((rate) => {
    const Plain = window.AudioContext;
    window.AudioContext = class extends Plain { constructor(o) { super({ ...o, sampleRate: rate }); } };
  }, RATE);
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(`${session.url}/index.html?args=%2FG&record=1`);
  await page.waitForSelector('#start:not([disabled])', { timeout: 20000 });
  await page.click('#start');
  await settled(page);
  await dropCoin(page);
  await betAndSpin(page, [1, 3]);
  await betAndSpin(page, [0, 2, 4]);  // the three mk left
  await page.keyboard.press('Escape');
  await reportText(page);
  await page.waitForTimeout(400);  // the quit beep played out
  const f = await figures(page);
  const pace = await clockPace(page);
  assert.equal(f.machine.sampleRate, RATE, 'the page played at the WAV\'s rate');
  const base64 = await page.evaluate(() => {
    const s = window.karmuTap.recording().samples;
    const bytes = new Uint8Array(s.buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  });
  const heard = new Float32Array(new Uint8Array(Buffer.from(base64, 'base64')).buffer);
  const download = page.waitForEvent('download');
  await page.click('#demo');
  const demo = path.join(dir, 'game.demo');
  await (await download).saveAs(demo);
  const wavFile = path.join(dir, 'game.wav');
  try {
    execFileSync(REPLAY, ['--data', DATA, '--wav', wavFile, demo], { encoding: 'latin1' });
  } catch (e) {
    const kept = path.join(os.tmpdir(), 'karmu-page-sound.demo');
    fs.copyFileSync(demo, kept);
    assert.fail(`karmu_replay did not replay the page's demo (status ${e.status}, kept as ${kept}): ${e.stdout}${e.stderr}`);
  }
  const wav = readWav(wavFile);

  const a = sounds(heard);
  const b = sounds(wav);
  const underruns = f.audio.underruns;
  console.log(`figures: page vs headless sound: ${a.length} vs ${b.length} sounds, ${(heard.length / RATE).toFixed(1)} s ` +
    `heard, ${(wav.length / RATE).toFixed(1)} s in the WAV; the player's ${underruns} underruns, ${f.audio.inserted} samples inserted; ` +
    `the audio clock ran at ${pace.toFixed(3)} of real time`);
  assert.equal(a.length, b.length, 'the same sounds');
  const results = a.map((s, i) => compare(heard, s, wav, b[i]));
  results.forEach((r, i) => {
    console.log(`figures:   sound ${i}: ${r.samples[0]} vs ${r.samples[1]} samples, energy ${r.energy.toFixed(3)} dB, ` +
      `windows off by ${r.median.toFixed(2)} dB at the median, ${r.p95.toFixed(2)} dB at the 95th percentile`);
  });
  results.forEach((r, i) => {
    const [n, m] = r.samples;
    const lengthBound = 0.003 * m + (2 * RATE) / 1000 + (underruns > 0 ? f.audio.inserted : 0);
    assert.ok(Math.abs(n - m) <= lengthBound, `sound ${i}: ${n} samples against ${m}`);
    assert.ok(Math.abs(r.energy) <= 0.2, `sound ${i}: energy off by ${r.energy} dB`);
    if (underruns > 0) return;
    assert.ok(r.median <= 0.5 && r.p95 <= 6, `sound ${i}: windows off by ${r.median} / ${r.p95} dB`);
  });
  assert.deepEqual(page.errors, []);
});
