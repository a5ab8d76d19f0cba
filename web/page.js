// The page around the game: the start overlay (a browser lets sound start only after a click),
// the runs and their exit report, the statistics kept between visits (storage.js), the game pads
// (gamepad.js), the page's own controls (how to play, the settings of settings.js, screenshots,
// full screen), and the figures the page's tests read (window.karmu).
'use strict';

(function () {
  const DOS = '/dos';    // the player's folder: the statistics (the program makes its pictures and music in its own)
  const START_TIMEOUT_MS = 1000;

  const $ = (id) => document.getElementById(id);
  const params = new URLSearchParams(location.search);
  const args = (params.get('args') || '').split(/\s+/).filter(Boolean);
  const recording = params.get('record') === '1';  // every run recorded, its demo offered at its end

  const figures = {
    readyMs: null,        // page load to the start button
    startClickMs: null,
    firstPictureMs: null, // page load to the first picture of the latest run
    audioRunningAtStart: null,
    runs: 0,
    lastStatus: null,
    keepError: null,
    storageError: null,
    lastScreenshot: null, // the file name of the latest screenshot
    screenshotError: null,
  };
  let module = null;
  let storage = true;
  let audio = null;
  let running = false;
  let report = '';

  function problem(text) {
    const p = $('problem');
    p.textContent = text;
    p.hidden = false;
    $('start').hidden = true;
  }

  // ---- the statistics, kept in the browser's storage (storage.js) ----------------------------------

  const STATISTICS = DOS + '/karmu.til';
  let currentRun = null;   // the run in progress: its id and the money last journalled
  let saved = false;       // this run's money is in the storage

  function money() {
    return { in: module._karmu_money_in(), out: module._karmu_money_out() };
  }

  // The run's money in the journal whenever it has changed (and always when the tab goes).
  function journalRun(always) {
    if (!storage || !currentRun || saved || figures.firstPictureMs === null) return;
    const m = money();
    if (!always && m.in === currentRun.in && m.out === currentRun.out) return;
    if (KarmuStorage.journal(currentRun.id, m)) Object.assign(currentRun, m);
  }

  // The game finds the totals the storage holds as the run starts (other tabs' runs included).
  async function restoreFiles() {
    if (!storage) return;
    const text = await KarmuStorage.load();
    if (text) module.FS.writeFile(STATISTICS, text);
    else if (module.FS.analyzePath(STATISTICS).exists) module.FS.unlink(STATISTICS);
  }

  // The run's money added to what the storage holds now; its journal is then forgotten.
  async function keepFiles() {
    if (!storage || !currentRun || saved) return;
    const m = money();
    if (module.FS.analyzePath(STATISTICS).exists) {
      m.divisor = KarmuStorage.totalsOf(new TextDecoder().decode(module.FS.readFile(STATISTICS))).divisor;
    }
    try {
      await KarmuStorage.settle(currentRun.id, m);
      saved = true;
      KarmuStorage.forget(currentRun.id);
    } catch (e) {
      figures.keepError = String(e);
      throw e;
    }
  }

  function notice(text) {
    const n = $('notice');
    n.textContent = text;
    n.hidden = false;
  }

  async function ready(m) {
    module = m;
    KarmuGamepad.attach((x, y, buttons) => module._karmu_pad(x, y, buttons));
    try {
      await KarmuStorage.open();
      await KarmuStorage.foldJournals();
    } catch (e) {
      storage = false;
      figures.storageError = String(e);
      notice('The statistics cannot be kept in this browser: it gives the page no lasting storage ' +
        `(${e.message || e}). The game plays; its totals last only while the page is open.`);
    }
    figures.readyMs = performance.now();
    const start = $('start');
    start.textContent = 'Click to play';
    start.disabled = false;
    start.focus();
  }

  // The sound starts within the player's click, before the program does, so that nothing of the
  // intro's music is lost.
  async function startAudio() {
    if (!audio) {
      const Context = window.AudioContext || window.webkitAudioContext;
      try {
        // The smallest output buffer the device allows: 'interactive' gives Chromium's 10 ms
        // plus 32 ms of output latency, a hint of 0 seconds about 3 plus 8.
        audio = Context ? new Context({ latencyHint: 0 }) : null;
      } catch (e) {
        console.warn('karmu: no sound', e);
        audio = null;
      }
    }
    if (audio && audio.state !== 'running') {
      await Promise.race([audio.resume(), new Promise((resolve) => setTimeout(resolve, START_TIMEOUT_MS))]);
    }
    try {
      if (audio) await KarmuAudio.attach(audio);
    } catch (e) {
      figures.soundError = String(e);
      console.warn('karmu: no sound', e);
    }
    $('no-sound').hidden = KarmuAudio.ready();
  }

  function showReport(status) {
    let text = report;
    if (status !== 0) text += `\n(The program ended with status ${status}.)\n`;
    if (!storage || figures.keepError) text += '\n(The statistics could not be kept in this browser.)\n';
    $('report-text').textContent = text;
    $('report').hidden = false;
    $('again').focus();
  }

  async function run() {
    if (running || !module) return;
    running = true;
    $('report').hidden = true;
    report = '';
    try {
      await restoreFiles();
    } catch (e) {
      figures.keepError = String(e);
    }
    currentRun = { id: KarmuStorage.newRun(), in: 0, out: 0 };
    saved = false;
    module.audioContext = audio;
    figures.audioRunningAtStart = !!audio && audio.state === 'running';
    figures.firstPictureMs = null;
    figures.runs += 1;
    let status;
    try {
      const demo = await KarmuDemo.take();
      figures.replaying = demo !== null;
      if (demo !== null) currentRun = null;  // a replay's money is the demo's, never the player's
      if (demo !== null) {
        status = await module.ccall('karmu_replay', 'number', ['string', 'string'], [DOS, demo], { async: true });
        const failure = module.UTF8ToString(module._karmu_replay_failure());
        report += failure ? `\n(The demo was not replayed as recorded: ${failure}.)\n` : '\n(The demo was replayed as recorded.)\n';
      } else {
        // The language setting goes to the machine; a demo is recorded on the Finnish machine.
        const words = recording ? args : ['--lang', KarmuSettings.get().language, ...args];
        status = await module.ccall(recording ? 'karmu_record' : 'karmu_play', 'number', ['string', 'string'],
          [DOS, words.join('\n')], { async: true });
      }
    } catch (e) {
      status = -1;
      report += `\n${e}\n`;
    }
    figures.lastStatus = status;
    // A run that wrote no file (it ended before its statistics) still counts its money.
    try {
      await keepFiles();
    } catch (e) {
      console.warn('karmu: the statistics could not be kept', e);
    }
    running = false;
    if (recording && !figures.replaying) KarmuDemo.offer(module.UTF8ToString(module._karmu_demo()));
    showReport(status);
  }

  $('start').addEventListener('click', async () => {
    figures.startClickMs = performance.now();
    $('overlay').hidden = true;
    await startAudio();
    run();
  });
  $('again').addEventListener('click', () => run());
  KarmuDemo.onDrop(() => { if (!running && $('overlay').hidden) run(); });
  // A page button pressed with the pointer gives the keyboard back to the game; one pressed from
  // the keyboard keeps the focus where the player is.
  const pressed = (id, action) => $(id).addEventListener('click', (e) => {
    action(e);
    if (e.detail > 0) e.currentTarget.blur();
  });
  pressed('fullscreen', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch((err) => console.warn('karmu: no full screen', err));
  });

  // The panels, each after its button in the bar: one open at a time, Esc closes it.
  const panels = { how: $('how-panel'), settings: $('settings-panel') };
  function showPanel(id, open) {
    for (const [other, panel] of Object.entries(panels)) {
      panel.hidden = !(open && other === id);
      $(other).setAttribute('aria-expanded', String(!panel.hidden));
    }
  }
  for (const [id, panel] of Object.entries(panels)) pressed(id, () => showPanel(id, panel.hidden));
  // Keys typed in the page's own controls are theirs, not the game's.
  for (const type of ['keydown', 'keyup']) $('bar').addEventListener(type, (e) => e.stopPropagation());
  $('bar').addEventListener('keydown', (e) => {
    const open = Object.keys(panels).find((id) => !panels[id].hidden);
    if (e.key !== 'Escape' || !open) return;
    showPanel(open, false);
    $(open).focus();
  });
  KarmuSettings.bindPanel();
  KarmuSettings.watch((s) => KarmuAudio.setVolume(KarmuSettings.gain(s)));

  // F12 and the Screenshot button save the picture shown; F12 never reaches the game.
  async function screenshot() {
    if (!module || !module.screen) return;
    try {
      figures.lastScreenshot = await KarmuScreenshot.save(module.screen, KarmuSettings.get().scaledScreenshot);
    } catch (e) {
      figures.screenshotError = String(e);
      console.warn('karmu: no screenshot', e);
    }
  }
  pressed('screenshot', screenshot);
  for (const type of ['keydown', 'keyup']) {
    window.addEventListener(type, (e) => {
      if (e.code !== 'F12' || !module || !module.screen) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      if (type === 'keydown' && !e.repeat) screenshot();
    }, true);
  }
  $('screen').addEventListener('contextmenu', (e) => e.preventDefault());
  // Taps on the machine are the game's presses: no double-tap zoom or panning that would swallow
  // a quick second tap.
  $('screen').style.touchAction = 'none';
  // A tab closed or reloaded in the middle of a game: its money is in the journal for the next start.
  window.addEventListener('pagehide', () => journalRun(true));
  document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'hidden') journalRun(true); });

  window.karmu = {
    figures: () => Object.assign({ running, storage, audio: KarmuAudio.figures(), gain: KarmuAudio.gain(),
      settings: KarmuSettings.get(), padHanded: KarmuGamepad.handed() }, figures,
      module ? { machine: JSON.parse(module.UTF8ToString(module._karmu_figures())),
        language: module.UTF8ToString(module._karmu_language()) } : {}),
  };

  createKarmu({
    onConsole: (text) => { report += text; },
    onVideo: (graphics) => { $('picture').hidden = !graphics; },
    onPicture: () => {
      if (figures.firstPictureMs === null) figures.firstPictureMs = performance.now();
      journalRun(false);
    },
    keepFiles,
  }).then(ready, (e) => problem(`The game could not be loaded: ${e}`));
})();
