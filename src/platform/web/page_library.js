// The page's side of the page host (page.h): sleeping while the browser runs its event
// loop, the canvas, the audio clock, the console and the kept files.
//
// The page's own script hands the module what a run needs: Module.audioContext (started by the
// player's click), Module.onConsole(text, error), Module.onVideo(graphics), Module.onPicture()
// after a picture is drawn, and Module.keepFiles() (a promise).

var PageLibrary = {
  $Page: {
    ROW_BYTES: 320 * 4,
    wake: null,        // ends the present sleep
    wakeSoon: false,   // input came while the machine was not asleep: the next sleep is short
    yielded: null,     // what runs when the browser gives the machine its turn back
    channel: null,
    pending: 0,        // address of the picture to take at the next animation frame
    top: 200,          // the rows to draw then, top to bottom (exclusive)
    bottom: 0,
    frameAsked: false,
    source: null,      // the picture at 320 x 200
    sourceData: null,

    canvas: function () { return document.getElementById('picture'); },

    // The browser's next turn without the delay of a timer.
    yieldNow: function (then) {
      if (!Page.channel) {
        Page.channel = new MessageChannel();
        Page.channel.port1.onmessage = function () {
          var f = Page.yielded;
          Page.yielded = null;
          if (f) f();
        };
      }
      Page.yielded = then;
      Page.channel.port2.postMessage(0);
    },

    draw: function () {
      Page.frameAsked = false;
      var canvas = Page.canvas();
      var top = Page.top, bottom = Page.bottom, bytes = Page.ROW_BYTES;
      if (!canvas || !Page.source || top >= bottom) return;
      Page.top = 200;
      Page.bottom = 0;
      if (Page.pending) {
        Page.sourceData.data.set(HEAPU8.subarray(Page.pending + top * bytes, Page.pending + bottom * bytes), top * bytes);
        Page.source.getContext('2d').putImageData(Page.sourceData, 0, 0, 0, top, 320, bottom - top);
        Page.pending = 0;
      }
      // Whole pixels, nearest neighbour, only the rows asked for (the canvas is a whole multiple
      // of the picture); the browser scales the canvas to its place smoothly.
      var context = canvas.getContext('2d');
      var scale = canvas.height / 200;
      context.imageSmoothingEnabled = false;
      context.drawImage(Page.source, 0, top, 320, bottom - top, 0, top * scale, canvas.width, (bottom - top) * scale);
      if (Module['onPicture']) Module['onPicture']();
    },

    askFrame: function () {
      if (Page.frameAsked) return;
      Page.frameAsked = true;
      requestAnimationFrame(Page.draw);
    },

    // The running (or resting) sound with its player (page_audio.js), or null.
    audio: function () {
      var a = Module['audioContext'];
      return a && window.KarmuAudio && KarmuAudio.ready() && KarmuAudio.usable(a) ? a : null;
    },
  },

  page_sleep: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      var done = false;
      var timer = null;
      var end = function () {
        if (done) return;
        done = true;
        if (timer !== null) clearTimeout(timer);
        Page.wake = null;
        wakeUp();
      };
      Page.wake = end;
      if (Page.wakeSoon) {
        Page.wakeSoon = false;
        ms = 0;
      }
      // The browser's timers count whole milliseconds, cutting off the rest: rounded up, a sleep
      // never ends before its time (only to sleep again for what is left).
      if (ms > 0) timer = setTimeout(end, Math.ceil(ms));
      else Page.yieldNow(end);
    });
  },

  page_wake: function () {
    // Called from the machine's own event handler: the sleeper wakes once that has returned.
    if (Page.wake) Promise.resolve().then(Page.wake);
    else Page.wakeSoon = true;
  },

  page_area: function (rect, pixelRatio) {
    var area = document.getElementById('screen');
    var r = area ? area.getBoundingClientRect() : { left: 0, top: 0, width: 0, height: 0 };
    HEAP32[rect >> 2] = Math.round(r.left);
    HEAP32[(rect >> 2) + 1] = Math.round(r.top);
    HEAP32[(rect >> 2) + 2] = Math.round(r.width);
    HEAP32[(rect >> 2) + 3] = Math.round(r.height);
    HEAPF64[pixelRatio >> 3] = window.devicePixelRatio || 1;
  },

  page_place_canvas: function (x, y, w, h, canvasW, canvasH) {
    var canvas = Page.canvas();
    if (!canvas) return;
    canvas.style.left = x + 'px';
    canvas.style.top = y + 'px';
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
    if (canvas.width !== canvasW) canvas.width = canvasW;
    if (canvas.height !== canvasH) canvas.height = canvasH;
    Page.top = 0;
    Page.bottom = 200;
    if (Page.source) Page.askFrame();
  },

  page_show_picture: function (rgba, first, rows) {
    if (!Page.source) {
      Page.source = document.createElement('canvas');
      Page.source.width = 320;
      Page.source.height = 200;
      Page.sourceData = new ImageData(320, 200);
      Module['screen'] = Page.source;  // the picture shown, for the page's screenshots
    }
    // With the rows of what is not yet drawn.
    Page.pending = rgba;
    Page.top = Math.min(Page.top, first);
    Page.bottom = Math.max(Page.bottom, first + rows);
    Page.askFrame();
  },

  page_video: function (graphics) {
    if (Module['onVideo']) Module['onVideo'](!!graphics);
  },

  page_audio_frame: function () {
    var a = Page.audio();
    return a ? Math.floor(a.currentTime * a.sampleRate) : -1;
  },

  page_audio_rate: function () {
    var a = Page.audio();
    return a ? a.sampleRate : 0;
  },

  page_audio_latency: function () {
    var a = Page.audio();
    return a ? (a.baseLatency || 0) + (a.outputLatency || 0) : 0;
  },

  page_audio_clock: function (hostMs, audioSeconds) {
    var t = Page.audio() && KarmuAudio.clock();
    if (!t) return 0;
    HEAPF64[hostMs >> 3] = t.ms;
    HEAPF64[audioSeconds >> 3] = t.seconds;
    return 1;
  },

  page_audio_send: function (samples, n, start) {
    if (!Page.audio() || n <= 0) return;
    KarmuAudio.send(HEAPF32.slice(samples >> 2, (samples >> 2) + n), !!start);
  },

  page_audio_end: function () {
    if (Page.audio()) KarmuAudio.end();
  },

  page_audio_rest: function () {
    if (Page.audio()) KarmuAudio.rest();
  },

  page_audio_rest_after: function (ms) {
    if (Page.audio()) KarmuAudio.restAfter(ms);
  },

  page_audio_wake: function () {
    if (Page.audio()) KarmuAudio.wake();
  },

  page_audio_dropped: function () {
    return window.KarmuAudio ? KarmuAudio.figures().dropped : 0;
  },

  page_audio_lead: function () {
    return Page.audio() ? KarmuAudio.figures().leadMs / 1000 : 0;
  },

  page_console: function (text, n, error) {
    var s = UTF8ToString(text, n);
    if (Module['onConsole']) Module['onConsole'](s, !!error);
    else if (error) err(s);
    else out(s);
  },

  page_keep_files: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      var keep = Module['keepFiles'] ? Module['keepFiles']() : Promise.resolve();
      Promise.resolve(keep).then(function () { wakeUp(); }, function (e) {
        err('karmu: the files could not be kept: ' + e);
        wakeUp();
      });
    });
  },
};

autoAddDeps(PageLibrary, '$Page');
mergeInto(LibraryManager.library, PageLibrary);
