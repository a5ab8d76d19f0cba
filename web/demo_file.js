// Demos in the page. With ?record=1 in the address every run is recorded: at its end the report
// offers the demo as a file ("karmu.demo"), which karmu_replay and karmu --replay play as the same
// game. A demo named by ?replay=URL, or a demo file dropped on the page, is played by the next run
// instead of the player's mouse and keys, with karmu_replay's checks.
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
      link.lang = 'en';  // in the report, whose text is the game's Finnish
      link.textContent = 'Download the demo of this game';
      document.getElementById('report').insertBefore(link, document.getElementById('again'));
    }
    link.href = url;
  }

  const address = new URLSearchParams(location.search).get('replay');
  let pending = null;  // a dropped demo's text, for the next run
  let dropped = null;  // called when a demo is dropped

  window.addEventListener('dragover', (e) => e.preventDefault());
  window.addEventListener('drop', (e) => {
    e.preventDefault();
    const file = e.dataTransfer && e.dataTransfer.files[0];
    if (!file) return;
    file.text().then((text) => {
      pending = text;
      if (dropped) dropped();
    }, (err) => console.warn('karmu: the dropped file cannot be read', err));
  });

  // The text of the demo the next run plays, or null for a game of the player's own; a demo from
  // the address is played by the first run only.
  async function take() {
    if (pending !== null) {
      const text = pending;
      pending = null;
      return text;
    }
    if (!address || take.addressTaken) return null;
    take.addressTaken = true;
    const response = await fetch(address);
    if (!response.ok) throw new Error(`the demo ${address} could not be fetched (${response.status})`);
    return response.text();
  }

  return { offer, take, onDrop: (f) => { dropped = f; } };
})();
