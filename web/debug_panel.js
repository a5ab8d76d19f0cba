// With ?debug=1 in the address, a small panel shows the page's sound figures as they change: the
// player's underruns, the samples it inserted and dropped, its lead and queue, its speed, the
// estimated delay from the speaker sounding to the loudspeaker, and whether the sound rests.
'use strict';

(function () {
  if (new URLSearchParams(location.search).get('debug') !== '1') return;
  const panel = document.createElement('pre');
  panel.id = 'debug';
  document.body.appendChild(panel);
  const show = () => {
    const a = KarmuAudio.figures();
    const rate = (window.karmu && window.karmu.figures().machine || {}).sampleRate || 0;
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
    ].join('\n');
  };
  show();
  setInterval(show, 250);
})();
