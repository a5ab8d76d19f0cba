// The page around the game: the start overlay (a browser lets sound start only after a click),
// the runs and their exit report, the files kept between visits, full screen, and the figures
// the page's tests read (window.karmu).
'use strict';

(function () {
  const DOS = '/dos';    // the program's working folder: the build packs the pictures and the music into it
  const SAVE = '/save';  // kept in IndexedDB: what the program wrote (the statistics)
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
  };
  let module = null;
  let packed = new Set();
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

  function files(folder) {
    const fs = module.FS;
    return fs.readdir(folder).filter((name) => name !== '.' && name !== '..' &&
      fs.isFile(fs.stat(folder + '/' + name).mode));
  }

  function sync(populate) {
    return new Promise((resolve, reject) => module.FS.syncfs(populate, (e) => (e ? reject(e) : resolve())));
  }

  // The files the program wrote in its folder go to the lasting storage.
  async function keepFiles() {
    if (!storage) return;
    const fs = module.FS;
    const written = files(DOS).filter((name) => !packed.has(name));
    for (const name of written) fs.writeFile(SAVE + '/' + name, fs.readFile(DOS + '/' + name));
    for (const name of files(SAVE)) {
      if (!written.includes(name)) fs.unlink(SAVE + '/' + name);
    }
    try {
      await sync(false);
    } catch (e) {
      figures.keepError = String(e);
      throw e;
    }
  }

  function restoreFiles() {
    if (!storage) return;
    const fs = module.FS;
    for (const name of files(SAVE)) fs.writeFile(DOS + '/' + name, fs.readFile(SAVE + '/' + name));
  }

  async function ready(m) {
    module = m;
    packed = new Set(files(DOS));
    try {
      module.FS.mkdir(SAVE);
      module.FS.mount(module.FS.filesystems.IDBFS, {}, SAVE);
      await sync(true);
    } catch (e) {
      storage = false;
      console.warn('karmu: no lasting storage here; the statistics last only while the page is open', e);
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
        audio = Context ? new Context({ latencyHint: 'interactive' }) : null;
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
    restoreFiles();
    module.audioContext = audio;
    figures.audioRunningAtStart = !!audio && audio.state === 'running';
    figures.firstPictureMs = null;
    figures.runs += 1;
    let status;
    try {
      const demo = await KarmuDemo.take();
      figures.replaying = demo !== null;
      if (demo !== null) {
        status = await module.ccall('karmu_replay', 'number', ['string', 'string'], [DOS, demo], { async: true });
        const failure = module.UTF8ToString(module._karmu_replay_failure());
        report += failure ? `\n(The demo was not replayed as recorded: ${failure}.)\n` : '\n(The demo was replayed as recorded.)\n';
      } else {
        status = await module.ccall(recording ? 'karmu_record' : 'karmu_play', 'number', ['string', 'string'],
          [DOS, args.join('\n')], { async: true });
      }
    } catch (e) {
      status = -1;
      report += `\n${e}\n`;
    }
    figures.lastStatus = status;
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
  $('fullscreen').addEventListener('click', (e) => {
    e.currentTarget.blur();
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch((err) => console.warn('karmu: no full screen', err));
  });
  $('screen').addEventListener('contextmenu', (e) => e.preventDefault());

  window.karmu = {
    figures: () => Object.assign({ running, storage, audio: KarmuAudio.figures() }, figures,
      module ? { machine: JSON.parse(module.UTF8ToString(module._karmu_figures())) } : {}),
  };

  createKarmu({
    onConsole: (text) => { report += text; },
    onVideo: (graphics) => { $('picture').hidden = !graphics; },
    onPicture: () => { if (figures.firstPictureMs === null) figures.firstPictureMs = performance.now(); },
    keepFiles,
  }).then(ready, (e) => problem(`The game could not be loaded: ${e}`));
})();
