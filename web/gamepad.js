// The page's game pads through the browser's Gamepad API: while a pad is connected it is read
// (the first pad's left stick, every pad's buttons), and what changed is handed to the game, which
// turns it into the pointer's motion and the machine's controls. Pads may come and go at any time.
'use strict';

const KarmuGamepad = (function () {
  // The standard layout's button indices and the game's bits for them (control_map.h's PadButton).
  const BUTTONS = [
    [0, 1 << 0],   // A
    [1, 1 << 1],   // B
    [2, 1 << 2],   // X
    [3, 1 << 3],   // Y
    [8, 1 << 4],   // Back (Select)
    [9, 1 << 5],   // Start
    [4, 1 << 6],   // left shoulder
    [5, 1 << 7],   // right shoulder
    [12, 1 << 8],  // d-pad up
    [13, 1 << 9],  // d-pad down
    [14, 1 << 10], // d-pad left
    [15, 1 << 11], // d-pad right
  ];
  // A still pad is read this often; one that moves the pointer, or whose reading has just changed,
  // every animation frame.
  const STILL_READ_MS = 32;
  // The change of a stick's axis that counts as a new reading (a resting stick's noise does not).
  const STICK_STEP = 0.02;
  let send = null;
  let timer = null;     // the next reading asked for
  let connected = 0;
  let handed = null;    // the reading last handed to the game
  let moving = false;   // it moves the pointer (the game's answer)

  function pads() {
    const list = navigator.getGamepads ? Array.from(navigator.getGamepads()) : [];
    return list.filter((p) => p && p.connected);
  }

  // One reading of the pads: the stick and the buttons' bits.
  function reading(list) {
    let buttons = 0;
    for (const pad of list) {
      for (const [index, bit] of BUTTONS) {
        if (pad.buttons[index] && pad.buttons[index].pressed) buttons |= bit;
      }
    }
    const first = list[0];
    const axis = (i) => (first && typeof first.axes[i] === 'number' ? Math.max(-1, Math.min(1, first.axes[i])) : 0);
    return { x: axis(0), y: axis(1), buttons };
  }

  const differs = (a, b) => !b || a.buttons !== b.buttons || Math.abs(a.x - b.x) >= STICK_STEP ||
    Math.abs(a.y - b.y) >= STICK_STEP;

  // The game is handed only what it would see change: a new reading, or every reading while the
  // pointer moves (it moves by the time between them). After a still spell the last reading goes
  // first again, so that the spell does not count as motion.
  function read() {
    timer = null;
    const list = pads();
    connected = list.length;
    const r = reading(list);
    const changed = differs(r, handed);
    if (send && (changed || moving)) {
      if (!moving && handed) send(handed.x, handed.y, handed.buttons);
      moving = !!send(r.x, r.y, r.buttons);
      handed = r;
    }
    // A pad removed: its last reading (nothing held) has been handed over, and the reading stops.
    if (connected > 0) timer = changed || moving ? requestAnimationFrame(read) : setTimeout(read, STILL_READ_MS);
  }

  function start() {
    if (timer === null) timer = requestAnimationFrame(read);
  }

  window.addEventListener('gamepadconnected', start);
  window.addEventListener('gamepaddisconnected', start);

  return {
    // The game's reading taker: send(stickX, stickY, buttons), true when the reading moves the
    // pointer.
    attach(taker) {
      send = taker;
      if (pads().length > 0) start();
    },
    connected: () => connected,
    // The reading last handed to the game ({x, y, buttons}; null before the first), for the tests.
    handed: () => handed,
    reading,
  };
})();
