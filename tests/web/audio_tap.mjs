// A tap on the page's sound for its tests: installed before the page's own scripts, it puts a
// recorder after the page's player (page_audio.js calls window.karmuAudioTap) and keeps every
// frame the player sends to the audio destination with the audio frame it was rendered for, and
// a copy of every piece the program sent to the player. The page's own button presses are noted
// with their times, and the audio clock's relation to the page's clock is read as each recorded chunk arrives
// (every 1024 frames while the sound runs: no timer of its own, so an idle page stays idle).

// Runs in the page.
function installTap() {
  const RECORDER = `
    class Recorder extends AudioWorkletProcessor {
      constructor() { super(); this.chunk = new Float32Array(1024); this.n = 0; this.from = -1; }
      process(inputs, outputs) {
        const input = inputs[0][0];
        if (input) {
          if (this.from < 0) this.from = currentFrame;
          for (let i = 0; i < input.length; ++i) {
            this.chunk[this.n++] = input[i];
            if (this.n === this.chunk.length) this.flush();
          }
        }
        return true;
      }
      flush() {
        this.port.postMessage({ from: this.from, samples: this.chunk.slice(0, this.n) });
        this.from += this.n;
        this.n = 0;
      }
    }
    registerProcessor('karmu-test-recorder', Recorder);`;
  const tap = { chunks: [], sent: [], presses: [], stamps: [], context: null };
  window.karmuTap = tap;
  window.karmuAudioTap = async (context, node) => {
    tap.context = context;
    tap.clockFrom = { seconds: context.currentTime, ms: performance.now() };
    const url = URL.createObjectURL(new Blob([RECORDER], { type: 'text/javascript' }));
    await context.audioWorklet.addModule(url);
    const recorder = new AudioWorkletNode(context, 'karmu-test-recorder', { numberOfOutputs: 1 });
    // The audio clock against the page's, read at each chunk: a clock that loses time (a busy
    // machine) relates a frame to the page's time only near the frame.
    recorder.port.onmessage = (e) => {
      tap.chunks.push(e.data);
      const t = context.getOutputTimestamp();
      if (t.performanceTime > 0) tap.stamps.push(t);
    };
    node.connect(recorder);
    recorder.connect(context.destination);  // its output is silence: it only keeps the graph pulling
    const post = node.port.postMessage.bind(node.port);
    node.port.postMessage = (m, transfer) => {
      if (m.samples) tap.sent.push({ start: m.start, samples: m.samples.slice() });
      post(m, transfer);
    };
  };
  for (const type of ['mousedown', 'mouseup']) {
    window.addEventListener(type, (e) => tap.presses.push({ type, ms: e.timeStamp }), true);
  }
  // The recording as one array from its first frame, the sent pieces as one array each stream.
  tap.recording = () => {
    const n = tap.chunks.reduce((a, c) => a + c.samples.length, 0);
    const out = new Float32Array(n);
    let at = 0;
    for (const c of tap.chunks) { out.set(c.samples, at); at += c.samples.length; }
    return { from: tap.chunks.length ? tap.chunks[0].from : 0, samples: out };
  };
  // The audio clock's pace against the page's since the tap was put in (1: the same; less while
  // the sound rested, or where the browser's audio device loses time on a busy machine, which
  // makes the player's queue, and so the delay to the output, grow).
  tap.clockPace = () => (tap.context.currentTime - tap.clockFrom.seconds) / ((performance.now() - tap.clockFrom.ms) / 1000);
  // Page time (ms) at which audio frame `frame` reaches the output, from the reading of the
  // clocks nearest to it.
  tap.outputMs = (frame) => {
    const seconds = frame / tap.context.sampleRate;
    let t = tap.context.getOutputTimestamp();
    for (const s of tap.stamps) if (Math.abs(s.contextTime - seconds) < Math.abs(t.contextTime - seconds)) t = s;
    return t.performanceTime + (seconds - t.contextTime) * 1000;
  };
}

export const clockPace = (page) => page.evaluate(() => window.karmuTap.clockPace());

export async function tapAudio(context) {
  await context.addInitScript(installTap);
}

// Runs in the page: what the tap heard, summed up (the arrays stay in the page).
export function summarize(page, quiet = 0.02) {
  return page.evaluate((q) => {
    const tap = window.karmuTap;
    const rec = tap.recording();
    const s = rec.samples;
    const audible = (v) => v > q || v < -q;  // louder than -34 dB: the music's quietest passages are not bursts
    const bursts = (a) => {
      // Runs of sound apart by more than 2 ms of silence: their lengths.
      const gap = Math.round(tap.context.sampleRate * 0.002);
      const out = [];
      let start = -1;
      let last = -1;
      for (let i = 0; i < a.length; ++i) {
        if (!audible(a[i])) continue;
        if (start >= 0 && i - last > gap) { out.push({ start, length: last - start + 1 }); start = -1; }
        if (start < 0) start = i;
        last = i;
      }
      if (start >= 0) out.push({ start, length: last - start + 1 });
      return out;
    };
    const energy = (a) => a.reduce((e, v) => e + v * v, 0);
    // Runs of 64 or more exact zeros within sound: silence put in by the player.
    let zeroRuns = 0;
    let run = 0;
    let first = s.findIndex(audible);
    let lastAudible = -1;
    for (let i = s.length - 1; i >= 0; --i) if (audible(s[i])) { lastAudible = i; break; }
    for (let i = Math.max(first, 0); i <= lastAudible; ++i) {
      if (s[i] === 0) ++run;
      else { if (run >= 64) ++zeroRuns; run = 0; }
    }
    const sent = [];
    for (const p of tap.sent) for (const v of p.samples) sent.push(v);
    const heard = bursts(s);
    return {
      rate: tap.context.sampleRate,
      recorded: s.length,
      recordedEnergy: energy(s),
      sentEnergy: energy(sent),
      sentSamples: sent.length,
      zeroRuns,
      heardBursts: heard.map((b) => b.length),
      sentBursts: bursts(Float32Array.from(sent)).map((b) => b.length),
      firstSoundMs: first >= 0 ? tap.outputMs(rec.from + first) : null,
      // The output time of each burst heard.
      burstMs: heard.map((b) => tap.outputMs(rec.from + b.start)),
      presses: tap.presses,
      clockPace: tap.clockPace(),
    };
  }, quiet);
}
