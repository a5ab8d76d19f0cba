// The page's game pads through the browser's Gamepad API: while a pad is connected, every
// animation frame hands the game its reading (the first pad's left stick, every pad's buttons),
// which the game turns into the pointer's motion and the machine's controls. Pads may come and
// go at any time.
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
  let send = null;
  let frame = null;
  let connected = 0;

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

  function read() {
    frame = null;
    const list = pads();
    connected = list.length;
    const r = reading(list);
    if (send) send(r.x, r.y, r.buttons);
    // A pad removed: one last reading (nothing held) has been sent, and the loop stops.
    if (connected > 0) frame = requestAnimationFrame(read);
  }

  function start() {
    if (frame === null) frame = requestAnimationFrame(read);
  }

  window.addEventListener('gamepadconnected', start);
  window.addEventListener('gamepaddisconnected', start);

  return {
    // The game's reading taker: send(stickX, stickY, buttons).
    attach(taker) {
      send = taker;
      if (pads().length > 0) start();
    },
    connected: () => connected,
    reading,
  };
})();
