// With ?debug=1 in the address, a small panel shows the page's sound figures as they change: the
// player's underruns, the samples it inserted and dropped, its lead and queue, its speed, the
// estimated delay from the speaker sounding to the loudspeaker, whether the sound rests, and the
// clock the game's time follows (the audio clock with its pace against real time, or the page's).
'use strict';

(function () {
  if (new URLSearchParams(location.search).get('debug') !== '1') return;
  const panel = document.createElement('pre');
  panel.id = 'debug';
  document.body.appendChild(panel);
  const show = () => {
    const a = KarmuAudio.figures();
    const m = (window.karmu && window.karmu.figures().machine) || {};
    const rate = m.sampleRate || 0;
    const pace = m.audioClockPace ? `audio clock at ${m.audioClockPace.toFixed(3)} of real time` : 'no audio clock';
    const ms = (frames) => (rate ? ((1000 * frames) / rate).toFixed(1) : '-');
    panel.textContent = [
      `sound      ${a.state}, ${a.streams} streams${a.resting ? ', resting' : ''} (rested ${a.rests} times)`,
      `underruns  ${a.underruns}`,
      `inserted   ${a.inserted} samples`,
      `dropped    ${a.dropped} samples`,
      `lead       ${a.leadMs.toFixed(1)} ms (worst ${a.worstLeadMs.toFixed(1)} ms)`,
      `queue      ${ms(a.queued)} ms`,
      `speed      ${a.rate.toFixed(4)}`,
      `latency    ${a.latencyMs.toFixed(1)} ms (estimated)`,
      `clock      ${m.pacedToAudio ? 'audio' : 'page'}; ${pace}` +
        `${m.audioClockFallbacks ? ` (too far off ${m.audioClockFallbacks} times)` : ''}`,
    ].join('\n');
  };
  show();
  setInterval(show, 250);
})();
