// The speaker's player on the audio thread. The program's sound arrives in pieces (messages with
// transferred buffers) in virtual time, rendered at the audio rate; this plays them one after the
// other from a queue, silence as silence, never cutting a sample out nor putting one in while a
// stream lasts:
// - a stream starts when its first piece arrives and is held back until the queue holds the lead;
//   it ends when the program says so and the queue has been played out;
// - the lead adapts: it grows after an underrun (the queue ran dry within a stream), at once to
//   more than the stall that caused it (the lead before it and the time the queue stood dry until
//   the next piece came), and shrinks back slowly while the feed is steady, also between streams:
//   the stalls come back with the program's busy stretches, seconds apart, and a lead that had
//   shrunk back by the next one would run dry there again;
// - the program's clock and the audio clock drift apart slowly: the queue's low point is kept at
//   the lead by playing a little faster or slower (at most MAX_RATE_STEP), never by a cut.
// The figures (underruns, samples inserted and dropped, the lead, the queue) go back to the page.
'use strict';

// The least lead rides out the feed's usual unevenness: the program's pieces come in the browser's
// timer turns (4 to 13 ms apart), and in a busy stretch its virtual time falls some milliseconds
// behind the audio clock before it catches up: 12 ms ran dry about once in every whole game.
const LEAD_MIN_MS = 20;
const LEAD_MAX_MS = 120;
const LEAD_GROWTH = 1.5;         // the lead after an underrun, times the one before (at least)
const STALL_MARGIN = 1.25;       // the lead after an underrun, times the stall it had to ride out
const SHRINK_STEP_MS = 1;        // the lead shrinks by a quarter of its excess over the least, at least this, ...
const SHRINK_SHARE = 1 / 4;
const STEADY_MS = 10000;         // ... every this long without an underrun
const QUEUE_MAX_MS = 1000;       // a queue longer than this is cut (the page stood still for long)
const LOW_WINDOW_MS = 200;       // the queue's low point is taken over this long
const MAX_RATE_STEP = 0.002;     // the largest correction of the playing speed (about 3.5 cents)
const CORRECTION_MS = 4000;      // a difference of the low point from the lead is made up in about this long
const REPORT_MS = 20;

const QUIET_LEVEL = 1e-4;       // below this a sample counts as silence
const QUIET_TAIL_MS = 50;        // a queue that runs dry after this much silence has ended its sound
const BEFORE_SOUND = 32;         // samples of silence kept before a stream's first sound

// The part of `samples` from shortly before its first sound (empty when all is silence).
function fromSound(samples) {
  const first = samples.findIndex((s) => s > QUIET_LEVEL || s < -QUIET_LEVEL);
  return first < 0 ? samples.subarray(0, 0) : samples.subarray(Math.max(0, first - BEFORE_SOUND));
}

class SpeakerPlayer extends AudioWorkletProcessor {
  constructor() {
    super();
    const ms = (v) => Math.round(v * sampleRate / 1000);
    this.leadMin = ms(LEAD_MIN_MS);
    this.leadMax = ms(LEAD_MAX_MS);
    this.shrinkStep = ms(SHRINK_STEP_MS);
    this.steadyFrames = ms(STEADY_MS);
    this.queueMax = ms(QUEUE_MAX_MS);
    this.lowWindow = ms(LOW_WINDOW_MS);
    this.correction = ms(CORRECTION_MS);
    this.reportFrames = ms(REPORT_MS);
    this.quietTail = ms(QUIET_TAIL_MS);
    this.heardAt = 0;     // the frame of the last sample with sound played
    this.lead = this.leadMin;
    this.pieces = [];     // Float32Arrays, the first one read from `offset`
    this.offset = 0;      // position in the first piece (with a fraction while the speed is corrected)
    this.queued = 0;      // samples in the queue from `offset`
    this.state = 'idle';  // idle, filling (a stream held back until the lead), playing
    this.ending = false;  // the program's stream has ended: play out the queue, then idle
    this.refilling = false;  // filling again after an underrun: the silence meanwhile is inserted
    this.dryFrom = -1;       // the frame the queue ran dry at, until the next piece has come
    this.leadBeforeDry = 0;
    this.rate = 1;
    this.low = Infinity;
    this.lowSince = 0;
    this.steadySince = 0;
    this.sinceReport = 0;
    this.figures = { underruns: 0, inserted: 0, dropped: 0, played: 0, received: 0, streams: 0 };
    this.port.onmessage = (e) => this.receive(e.data);
  }

  receive(m) {
    if (m.samples) {
      this.figures.received += m.samples.length;
      // A new stream starts with its sound: the silence the program waited before it is not
      // played, but for the few samples in which the band-limited edge begins.
      const samples = m.start || this.state === 'idle' ? fromSound(m.samples) : m.samples;
      if (!samples.length) return;
      if (m.start) this.dryFrom = -1;  // a new stream: no stall to measure
      if (this.dryFrom >= 0) this.measureStall();
      this.pieces.push(samples);
      this.queued += samples.length;
      if (m.start) this.ending = false;
      if (this.state === 'idle') {
        this.state = 'filling';
        this.refilling = false;
        this.rate = 1;
        this.figures.streams += 1;
      }
      while (this.queued - this.pieces[0].length + this.offset >= this.queueMax && this.pieces.length > 1) {
        const first = this.pieces.shift();
        const left = first.length - Math.floor(this.offset);
        this.figures.dropped += left;
        this.queued -= left;
        this.offset = 0;
      }
    } else if (m.end) {
      this.ending = this.state !== 'idle';
      this.dryFrom = -1;
    }
  }

  // The sample at `offset` (between two samples while the speed is corrected).
  next() {
    const first = this.pieces[0];
    const i = Math.floor(this.offset);
    const f = this.offset - i;
    let s = first[i];
    if (f > 0) {
      const after = i + 1 < first.length ? first[i + 1] : (this.pieces.length > 1 ? this.pieces[1][0] : s);
      s += (after - s) * f;
    }
    this.offset += this.rate;
    while (this.pieces.length && this.offset >= this.pieces[0].length) {
      this.offset -= this.pieces[0].length;
      this.pieces.shift();
    }
    return s;
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    const n = out.length;
    if (this.state === 'filling' && (this.queued >= this.lead || this.ending)) {
      this.state = 'playing';
      this.refilling = false;
      this.low = Infinity;
      this.lowSince = currentFrame;
    }
    this.shrinkIfSteady();
    let k = 0;
    if (this.refilling) this.figures.inserted += n;
    if (this.state === 'playing') {
      for (; k < n && this.pieces.length; ++k) {
        const v = (out[k] = this.next());
        if (v > QUIET_LEVEL || v < -QUIET_LEVEL) this.heardAt = currentFrame + k;
      }
      const before = this.queued;
      this.queued = 0;
      for (const p of this.pieces) this.queued += p.length;
      this.queued -= Math.floor(this.offset);
      this.figures.played += before - this.queued;
      if (k < n) this.ranDry(k, n - k);
      else this.steer();
    }
    for (; k < n; ++k) out[k] = 0;
    for (let c = 1; c < outputs[0].length; ++c) outputs[0][c].set(out);
    this.sinceReport += n;
    if (this.sinceReport >= this.reportFrames) {
      this.sinceReport = 0;
      this.port.postMessage(Object.assign({ lead: this.lead, queued: this.queued, state: this.state,
        rate: this.rate, frame: currentFrame }, this.figures));
    }
    return true;
  }

  // The queue is empty after `k` samples of this quantum: the end of a stream, or an underrun
  // within one, with `missing` samples of silence put in. Running dry in a long silence is no
  // underrun: the sound has ended (the program's end of the stream is on its way), and a sound
  // that follows starts a stream of its own.
  ranDry(k, missing) {
    this.pieces = [];
    this.offset = 0;
    this.queued = 0;
    if (this.ending || currentFrame + k - this.heardAt >= this.quietTail) {
      this.state = 'idle';
      this.ending = false;
      return;
    }
    this.figures.underruns += 1;
    this.figures.inserted += missing;
    this.dryFrom = currentFrame + k;
    this.leadBeforeDry = this.lead;
    this.lead = Math.min(this.leadMax, Math.round(this.lead * LEAD_GROWTH));
    this.steadySince = currentFrame;
    this.state = 'filling';
    this.refilling = true;
  }

  // The first piece after an underrun: the feed stood still for about the lead there was and the
  // time the queue stood dry; the lead is made to ride out such a stall.
  measureStall() {
    const stall = this.leadBeforeDry + Math.max(0, currentFrame - this.dryFrom);
    this.lead = Math.min(this.leadMax, Math.max(this.lead, Math.round(stall * STALL_MARGIN)));
    this.dryFrom = -1;
  }

  // Without an underrun for a while (playing or not), the lead comes down towards the least.
  shrinkIfSteady() {
    if (currentFrame - this.steadySince < this.steadyFrames) return;
    this.steadySince = currentFrame;
    const step = Math.max(this.shrinkStep, Math.round((this.lead - this.leadMin) * SHRINK_SHARE));
    this.lead = Math.max(this.leadMin, this.lead - step);
  }

  // While playing: the speed follows the queue's low point.
  steer() {
    this.low = Math.min(this.low, this.queued);
    if (currentFrame - this.lowSince >= this.lowWindow) {
      const error = (this.low - this.lead) / this.correction;
      this.rate = 1 + Math.max(-MAX_RATE_STEP, Math.min(MAX_RATE_STEP, error));
      this.low = Infinity;
      this.lowSince = currentFrame;
    }
  }
}

registerProcessor('karmu-speaker', SpeakerPlayer);
