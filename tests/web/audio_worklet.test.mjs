// The page's sound player (web/audio_worklet.js) on its own, in Node: the processor is loaded in
// a stand-in for the audio thread's scope and driven quantum by quantum, so every case is exact.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const RATE = 48000;
const QUANTUM = 128;
const ms = (v) => Math.round((v * RATE) / 1000);
const LEAD_MIN = ms(20);  // the player's least lead
const SOURCE = fs.readFileSync(path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../web/audio_worklet.js'), 'utf8');

// A player with its own clock: receive(message), run(quanta) -> the samples it played.
function player() {
  let Processor = null;
  const scope = {
    sampleRate: RATE,
    currentFrame: 0,
    AudioWorkletProcessor: class { constructor() { this.port = { postMessage: () => {}, onmessage: null }; } },
    registerProcessor: (name, c) => { Processor = c; },
  };
  vm.createContext(scope);
  vm.runInContext(SOURCE, scope);
  const p = new Processor();
  return {
    p,
    receive: (m) => p.port.onmessage({ data: m }),
    run(quanta) {
      const out = new Float32Array(quanta * QUANTUM);
      for (let q = 0; q < quanta; ++q) {
        const o = new Float32Array(QUANTUM);
        assert.equal(p.process([], [[o]]), true);
        out.set(o, q * QUANTUM);
        scope.currentFrame += QUANTUM;
      }
      return out;
    },
  };
}

const tone = (n, from = 0) => Float32Array.from({ length: n }, (_, i) => 0.25 * Math.sin((from + i) * 0.07) + 0.05);
const firstSound = (a) => a.findIndex((v) => Math.abs(v) > 1e-4);

test('a short sound after a long silence is played whole, from shortly before it starts', () => {
  const { p, receive, run } = player();
  const piece = new Float32Array(4000 + 100 + 200);
  piece.set(tone(100), 4000);
  receive({ samples: piece, start: true });
  receive({ end: true });
  const out = run(40);
  const at = firstSound(out);
  assert.deepEqual(Array.from(out.subarray(at, at + 100)), Array.from(piece.subarray(4000, 4100)), 'the sound whole');
  assert.ok(at <= 32, `the silence before it is not played (${at} samples)`);
  assert.deepEqual([p.figures.underruns, p.figures.inserted, p.figures.dropped], [0, 0, 0]);
  assert.equal(p.state, 'idle', 'the stream has ended');
});

test('a stream fed in time plays without an underrun and keeps its speed near 1', () => {
  const { p, receive, run } = player();
  const sound = tone(RATE * 5);
  let sent = 0;
  // Pieces of 4 ms, each just after the quantum in which it was made.
  for (let q = 0; sent < sound.length; ++q) {
    while (sent < Math.min(sound.length, (q + 1) * QUANTUM)) {
      const n = Math.min(ms(4), sound.length - sent);
      receive({ samples: sound.slice(sent, sent + n), start: sent === 0 });
      sent += n;
    }
    run(1);
    assert.ok(Math.abs(p.rate - 1) <= 0.002, `speed ${p.rate}`);
  }
  receive({ end: true });
  run(Math.ceil(ms(200) / QUANTUM));
  assert.deepEqual([p.figures.underruns, p.figures.inserted, p.figures.dropped], [0, 0, 0]);
  assert.equal(p.figures.received, sound.length);
  assert.equal(p.state, 'idle');
});

test('a stream whose feed stalls for 15 ms every second (a busy stretch) plays without an underrun', () => {
  const { p, receive, run } = player();
  const sound = tone(RATE * 5);
  const stall = Math.ceil(ms(15) / QUANTUM);
  let sent = 0;
  // Pieces of 4 ms as time passes; every second nothing comes for 15 ms, then all that is due.
  for (let q = 0; sent < sound.length; ++q) {
    const stalled = q % Math.round(ms(1000) / QUANTUM) < stall && q > stall;
    while (!stalled && sent < Math.min(sound.length, (q + 1) * QUANTUM)) {
      const n = Math.min(ms(4), sound.length - sent);
      receive({ samples: sound.slice(sent, sent + n), start: sent === 0 });
      sent += n;
    }
    run(1);
  }
  receive({ end: true });
  run(Math.ceil(ms(200) / QUANTUM));
  assert.deepEqual([p.figures.underruns, p.figures.inserted, p.figures.dropped], [0, 0, 0]);
  assert.equal(p.figures.played, sound.length, 'every sample played once');
  assert.equal(p.lead, LEAD_MIN);
});

// The lead's shrinking by one steady period: a quarter of its excess over the least, at least 1 ms.
const shrunk = (lead) => Math.max(LEAD_MIN, lead - Math.max(ms(1), Math.round((lead - LEAD_MIN) / 4)));

test('an underrun counts the silence put in, grows the lead past the stall, and the lead shrinks back when steady', () => {
  const { p, receive, run } = player();
  const lead0 = p.lead;
  assert.equal(lead0, LEAD_MIN);
  receive({ samples: tone(ms(20)), start: true });
  // More than the lead at once: played at once, it runs dry after 20 ms; the stream has not ended.
  const quantaDry = Math.ceil(ms(25) / QUANTUM);
  run(quantaDry);
  assert.equal(p.figures.underruns, 1);
  assert.ok(p.figures.inserted > 0);
  assert.equal(p.lead, Math.round(lead0 * 1.5), 'the lead grows at once');
  const dryAt = ms(20);
  // Nothing comes for 30 ms more; then the stall was the lead before and the time it stood dry.
  const wait = Math.ceil(ms(30) / QUANTUM);
  run(wait);
  const stall = lead0 + (quantaDry + wait) * QUANTUM - dryAt;
  const inserted = p.figures.inserted;
  receive({ samples: tone(ms(10)) });
  assert.equal(p.lead, Math.round(stall * 1.25), 'the lead rides out the stall measured');
  // Held back until the new lead is queued, then played; the silence meanwhile is counted.
  run(4);
  assert.equal(p.state, 'filling');
  assert.equal(p.figures.inserted, inserted + 4 * QUANTUM);
  const grown = p.lead;
  // Fed steadily for 65 s: the lead comes down again every 10 s.
  let sent = 0;
  const quanta = Math.ceil(ms(65000) / QUANTUM);
  for (let q = 0; q < quanta; ++q) {
    while (sent < (q + 2) * QUANTUM + grown) {
      receive({ samples: tone(QUANTUM, sent) });
      sent += QUANTUM;
    }
    run(1);
  }
  assert.equal(p.figures.underruns, 1);
  // Steady periods from the quantum of the underrun to the last quantum played.
  const lastQuantum = (quantaDry + wait + 4 + quanta - 1) * QUANTUM;
  const periods = Math.floor((lastQuantum - Math.floor(dryAt / QUANTUM) * QUANTUM) / ms(10000));
  let expected = grown;
  for (let i = 0; i < periods; ++i) expected = shrunk(expected);
  assert.ok(expected < grown - ms(20), 'the lead came well down');
  assert.equal(p.lead, expected);
});

test('the lead comes down between streams too', () => {
  const { p, receive, run } = player();
  receive({ samples: tone(ms(20)), start: true });
  run(Math.ceil(ms(40) / QUANTUM));
  receive({ samples: tone(ms(10)) });
  const grown = p.lead;
  receive({ end: true });
  run(Math.ceil(ms(9000) / QUANTUM));  // played out, then idle for 9 s: the next busy stretch finds the lead it needed
  assert.equal(p.state, 'idle');
  assert.equal(p.lead, grown);
  run(Math.ceil(ms(22000) / QUANTUM));  // idle for 31 s
  assert.equal(p.lead, shrunk(shrunk(shrunk(grown))));
});

test('a queue grown past a second is cut from its oldest piece, and the cut is counted', () => {
  const { p, receive } = player();
  for (let i = 0; i < 60; ++i) receive({ samples: tone(ms(20)), start: i === 0 });
  assert.ok(p.queued >= ms(1000) && p.queued < ms(1000) + ms(20), `queued ${p.queued}`);
  assert.equal(p.figures.dropped + p.queued, p.figures.received);
  assert.ok(p.figures.dropped > 0);
});

test('silence alone starts no stream', () => {
  const { p, receive, run } = player();
  receive({ samples: new Float32Array(2000), start: true });
  const out = run(20);
  assert.equal(p.state, 'idle');
  assert.equal(firstSound(out), -1);
  assert.deepEqual([p.figures.underruns, p.figures.inserted, p.figures.streams], [0, 0, 0]);
});

test('an underrun at a stream\'s end measures no stall from the next stream', () => {
  const { p, receive, run } = player();
  receive({ samples: tone(ms(20)), start: true });
  run(Math.ceil(ms(40) / QUANTUM));  // ran dry: an underrun
  const grown = p.lead;
  receive({ end: true });
  run(Math.ceil(ms(500) / QUANTUM));
  receive({ samples: tone(ms(20)), start: true });
  assert.equal(p.lead, grown);
  assert.equal(p.figures.underruns, 1);
});

test('a stream that runs dry in a long silence has ended, and the next sound starts afresh whole', () => {
  const { p, receive, run } = player();
  const piece = new Float32Array(ms(20) + ms(60));
  piece.set(tone(ms(20)));
  receive({ samples: piece, start: true });
  run(Math.ceil(ms(100) / QUANTUM));  // played out before the program's end of the stream came
  assert.equal(p.state, 'idle');
  assert.deepEqual([p.figures.underruns, p.figures.inserted], [0, 0]);
  assert.equal(p.lead, LEAD_MIN);
  const next = new Float32Array(ms(30) + ms(5));
  next.set(tone(ms(5)), ms(30));
  receive({ samples: next });  // the same stream for the program
  receive({ samples: new Float32Array(ms(20)) });
  const out = run(Math.ceil(ms(40) / QUANTUM));
  const at = firstSound(out);
  assert.ok(at >= 0 && at <= 32 + LEAD_MIN, `the sound starts after the lead (${at})`);
  assert.deepEqual(Array.from(out.subarray(at, at + ms(5))), Array.from(next.subarray(ms(30))));
  assert.equal(p.figures.streams, 2);
});
