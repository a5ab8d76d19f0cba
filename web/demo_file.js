// With ?record=1 in the address every run is recorded: at its end the report offers the demo as
// a file ("karmu.demo"), which karmu_replay and karmu --replay play as the same game.
'use strict';

window.KarmuDemo = (function () {
  const NAME = 'karmu.demo';
  let url = null;

  // Offers `text` (the demo of the run just ended) for download beside the report.
  function offer(text) {
    if (url) URL.revokeObjectURL(url);
    url = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
    let link = document.getElementById('demo');
    if (!link) {
      link = document.createElement('a');
      link.id = 'demo';
      link.download = NAME;
      link.textContent = 'Download the demo of this game';
      document.getElementById('report').insertBefore(link, document.getElementById('again'));
    }
    link.href = url;
  }

  return { offer };
})();
