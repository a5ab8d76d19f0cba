// The player's settings in the page: the volume (0-100), mute, the machine's language (fi or en)
// and whether a screenshot is the 4:3 picture as shown. They are kept in the browser's local
// storage and changed in the settings panel beside the picture; a stored value that is not a
// setting's own (an older page's, or edited by hand) gives that setting its default.
'use strict';

const KarmuSettings = (() => {
  const KEY = 'karmu.settings';
  const DEFAULTS = Object.freeze({ volume: 100, mute: false, language: 'fi', scaledScreenshot: false });
  const LANGUAGES = ['fi', 'en'];

  // The settings `stored` holds, each valid one taken and the default for the rest.
  function valid(stored) {
    const s = Object.assign({}, DEFAULTS);
    if (!stored || typeof stored !== 'object') return s;
    if (Number.isInteger(stored.volume) && stored.volume >= 0 && stored.volume <= 100) s.volume = stored.volume;
    if (typeof stored.mute === 'boolean') s.mute = stored.mute;
    if (LANGUAGES.includes(stored.language)) s.language = stored.language;
    if (typeof stored.scaledScreenshot === 'boolean') s.scaledScreenshot = stored.scaledScreenshot;
    return s;
  }

  function load() {
    try {
      return valid(JSON.parse(localStorage.getItem(KEY)));
    } catch (e) {
      return valid(null);  // no local storage here, or not ours: the defaults
    }
  }

  // False when the browser keeps nothing (no local storage, or it is full).
  function save(s) {
    try {
      localStorage.setItem(KEY, JSON.stringify(s));
      return true;
    } catch (e) {
      return false;
    }
  }

  let current = load();
  let kept = (() => {
    try {
      return !!window.localStorage;
    } catch (e) {
      return false;
    }
  })();
  const watchers = [];

  function change(changes) {
    current = valid(Object.assign({}, current, changes));
    kept = save(current);
    for (const watch of watchers) watch(current);
  }

  // The settings panel's controls show the settings and change them.
  function bindPanel() {
    const $ = (id) => document.getElementById(id);
    const volume = $('volume');
    const show = (s) => {
      volume.value = String(s.volume);
      volume.setAttribute('aria-valuetext', `${s.volume} percent${s.mute ? ', muted' : ''}`);
      $('volume-shown').textContent = String(s.volume);
      $('mute').checked = s.mute;
      $('language').value = s.language;
      $('scaled-screenshot').checked = s.scaledScreenshot;
      $('settings-not-kept').hidden = kept;
    };
    volume.addEventListener('input', () => change({ volume: Number(volume.value) }));
    $('mute').addEventListener('change', (e) => change({ mute: e.target.checked }));
    $('language').addEventListener('change', (e) => change({ language: e.target.value }));
    $('scaled-screenshot').addEventListener('change', (e) => change({ scaledScreenshot: e.target.checked }));
    watchers.push(show);
    show(current);
  }

  return {
    get: () => Object.assign({}, current),
    change,
    // Calls `watch(settings)` now and at every change.
    watch(watch) {
      watchers.push(watch);
      watch(current);
    },
    bindPanel,
    // The loudspeaker's gain the settings give, 0 to 1.
    gain: (s) => (s.mute ? 0 : s.volume / 100),
  };
})();
