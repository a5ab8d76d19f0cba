// The page works offline once visited: its service worker (sw.js) keeps the site's files.
'use strict';

(function () {
  window.karmuOffline = { registered: null, error: null };
  if (!('serviceWorker' in navigator)) {
    window.karmuOffline.error = 'this browser has no service workers: the page needs the network';
    return;
  }
  navigator.serviceWorker.register('sw.js').then(
    (r) => { window.karmuOffline.registered = r.scope; },
    (e) => {
      window.karmuOffline.error = String(e);
      console.warn('karmu: the page cannot be kept for offline play', e);
    });
})();
