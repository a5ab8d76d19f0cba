// The page's sound: one AudioWorklet node (audio_worklet.js) that plays the speaker's pieces from
// a queue, and the figures it sends back. The program's side (page_library.js) sends the pieces
// through KarmuAudio.send; the page's test may tap the node's output (window.karmuAudioTap). The
// player's volume is a gain between the node and the loudspeaker: the samples and their timing
// stay as they are.
'use strict';

window.KarmuAudio = (function () {
  const MODULE = 'audio_worklet.js';
  const VOLUME_RAMP_S = 0.02;
  const REST_RETRY_MS = 100;  // a rest waits for the node's queue to be played out this often
  let node = null;
  let gain = null;
  let level = 1;  // the volume, 0 (silence) to 1
  let context = null;
  let resting = false;  // the context is suspended by the page itself, after a long silence
  let restTimer = null;  // a rest to come (restAfter)
  let sent = 0;  // samples sent to the node
  const figures = { underruns: 0, inserted: 0, dropped: 0, played: 0, received: 0, streams: 0,
    lead: 0, queued: 0, state: 'none', rate: 1, frame: 0, leadMs: 0, latencyMs: 0, sent: 0, worstLeadMs: 0,
    rests: 0, resting: false };

  // Connects the player to `audio`'s output; false (with the reason) when this browser cannot.
  async function attach(audio) {
    if (node) return true;
    context = audio;
    if (!context || !context.audioWorklet || typeof AudioWorkletNode === 'undefined') {
      throw new Error('this browser has no AudioWorklet');
    }
    await context.audioWorklet.addModule(MODULE);
    node = new AudioWorkletNode(context, 'karmu-speaker', { numberOfInputs: 0, outputChannelCount: [1] });
    node.port.onmessage = (e) => {
      Object.assign(figures, e.data);
      figures.leadMs = (1000 * figures.lead) / context.sampleRate;
      figures.worstLeadMs = Math.max(figures.worstLeadMs, figures.leadMs);
      figures.latencyMs = figures.leadMs + 1000 * ((context.baseLatency || 0) + (context.outputLatency || 0));
    };
    await connect(node);
    return true;
  }

  // The chain from the player to the loudspeaker (the page's test may tap the player's output).
  async function connect(player) {
    gain = new GainNode(context, { gain: level });
    player.connect(gain);
    gain.connect(context.destination);
    if (window.karmuAudioTap) await window.karmuAudioTap(context, player);
  }

  // A long silence: the context's threads stop until the next sound.
  function rest() {
    if (resting || context.state !== 'running') return;
    resting = true;
    figures.rests += 1;
    figures.resting = true;
    context.suspend();
  }

  return {
    attach,
    ready: () => node !== null,
    // The context plays, or rests at the page's own wish (not the browser's).
    usable: (audio) => audio.state === 'running' || (resting && audio === context),
    // A long silence: the context's threads stop until the next sound.
    rest,
    // The same once the node has played out its queue and `ms` have passed (the program ended).
    restAfter(ms) {
      clearTimeout(restTimer);
      restTimer = setTimeout(function later() {
        const played = figures.state === 'idle' || context.state !== 'running';
        restTimer = played ? null : setTimeout(later, REST_RETRY_MS);
        if (!restTimer) rest();
      }, ms);
    },
    // Before a sound: what is sent meanwhile waits in the node's queue and plays once it runs.
    wake() {
      clearTimeout(restTimer);
      restTimer = null;
      if (!resting) return;
      resting = false;
      figures.resting = false;
      context.resume();
    },
    // A reading of the running audio clock: { seconds, ms }, the context's time and the page's
    // clock (performance.now()) at the same moment, at the output where the browser says; null
    // while the context does not run (or rests at the page's wish, its clock about to stand still).
    clock() {
      if (!context || resting || context.state !== 'running') return null;
      if (!context.getOutputTimestamp) return { seconds: context.currentTime, ms: performance.now() };
      const t = context.getOutputTimestamp();
      return t.performanceTime > 0 ? { seconds: t.contextTime, ms: t.performanceTime } : null;
    },
    // A piece of samples (a Float32Array the node takes over); `start`: the first of a stream.
    send(samples, start) {
      if (!node) return;
      sent += samples.length;
      figures.sent = sent;
      node.port.postMessage({ samples, start }, [samples.buffer]);
    },
    // The stream has ended: the node plays out its queue and goes quiet.
    end() { if (node) node.port.postMessage({ end: true }); },
    figures: () => Object.assign({}, figures),
    // The volume from now on, 0 to 1 (the page's settings); kept for a player attached later.
    setVolume(value) {
      level = Math.min(1, Math.max(0, Number(value) || 0));
      if (!gain) return;
      // A resting context plays nothing and its clock stands still, so a ramp would wait for the
      // next sound: the level is set at once.
      if (gain.context.state !== 'running') {
        gain.gain.cancelScheduledValues(0);
        gain.gain.value = level;
        return;
      }
      // A short ramp, so that a change of volume makes no click.
      const now = gain.context.currentTime;
      gain.gain.cancelScheduledValues(now);
      gain.gain.setValueAtTime(gain.gain.value, now);
      gain.gain.linearRampToValueAtTime(level, now + VOLUME_RAMP_S);
    },
    // The gain the loudspeaker's path holds now, or null before the player is attached.
    gain: () => (gain ? gain.gain.value : null),
  };
})();
