// The idle page, in Chromium: at the machine's main screen the page's sound rests after a silence
// (the audio context suspended, its threads stopped) and wakes for the next sound without losing
// its start; the CPU the idle game takes is printed beside that of a page with an 18 Hz timer
// (the renderer, from Chromium's own process figures, and the whole browser). The CPU figures
// depend on the machine's load and are printed only, with their goal, and beside those of the
// timer page drawing the game's frames or listening for game pads. A game pad left alone wakes
// the idle game no more than no pad does.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { summarize, tapAudio } from './audio_tap.mjs';
import {
  browserSession, click, fakePad, figures, gameWithCoin, lineButton, openGame, reportText, settled, until,
} from './support.mjs';

const MEASURE_SECONDS = 6;
const SETTLE_MS = 2000;  // a new page's own start is not measured

// CPU seconds of each of the browser's processes, by id, with its type.
async function cpuSeconds(cdp) {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  return new Map(processInfo.map((p) => [p.id, p]));
}

// Shares of a core over MEASURE_SECONDS of the page as it is: the renderers' and all processes'
// (those alive at both ends; Chromium counts in steps of 10 ms).
async function cpuShare(cdp, page) {
  const c0 = await cpuSeconds(cdp);
  const t0 = Date.now();
  await page.waitForTimeout(MEASURE_SECONDS * 1000);
  const c1 = await cpuSeconds(cdp);
  const wall = (Date.now() - t0) / 1000;
  const share = { renderer: 0, all: 0 };
  for (const [id, p] of c1) {
    if (!c0.has(id)) continue;
    const used = (p.cpuTime - c0.get(id).cpuTime) / wall;
    share.all += used;
    if (p.type === 'renderer') share.renderer += used;
  }
  return share;
}

test('the idle page rests its sound, wakes it for the next sound whole, and idles near an 18 Hz timer page', async (t) => {
  const session = await browserSession(t);
  const cdp = await session.browser.newBrowserCDPSession();
  const context = await session.context();
  await tapAudio(context);
  const page = await gameWithCoin(context, session.url);
  // Two seconds after the coin's rattle the sound rests.
  const rested = await until(page, (g) => g.machine.soundResting && g.audio.resting, 'the sound to rest');
  assert.equal(await page.evaluate(() => window.karmuTap.context.state), 'suspended');
  const game = await cpuShare(cdp, page);
  const still = await figures(page);
  assert.ok(still.machine.soundResting, 'the sound rested all the while');

  // The next sound wakes it, and is heard whole from its start.
  const before = await summarize(page);
  await click(page, lineButton(0));
  await settled(page);
  await page.waitForTimeout(400);
  assert.equal(await page.evaluate(() => window.karmuTap.context.state), 'running');
  const after = await summarize(page);
  const f = await figures(page);
  assert.ok(f.audio.rests >= rested.audio.rests);
  assert.equal(f.audio.received, f.audio.sent, 'every sample sent reached the player');
  const sent = after.sentBursts.slice(before.sentBursts.length);
  const heard = after.heardBursts.slice(before.heardBursts.length);
  assert.equal(sent.length, 1, 'the line bet\'s tone was sent');
  assert.equal(heard.length, 1, 'the line bet\'s tone was heard');
  assert.ok(Math.abs(heard[0] - sent[0]) <= 2 + sent[0] * 0.003, `the tone of ${sent[0]} samples heard as ${heard[0]}`);
  await page.keyboard.press('Escape');
  await reportText(page);
  assert.deepEqual(page.errors, []);
  await context.close();

  // The peers: a blank page with a timer at the BIOS clock's 18.2 Hz; the same with the idle game's
  // drawing, its lamps' rows changed every eighth tick and drawn as the page draws them, at three
  // times the size (what the browser itself takes for those frames); the same timer page listening
  // for game pads (Chromium then reads the pads every 16 ms).
  const peerShare = async (html) => {
    const peerContext = await session.context();
    const peer = await peerContext.newPage();
    await peer.setContent(html);
    await peer.waitForTimeout(SETTLE_MS);
    const share = await cpuShare(cdp, peer);
    await peerContext.close();
    return share;
  };
  const TIMER = '<script>let ticks = 0; setInterval(() => { ticks += 1; }, 1000 / 18.2);</script>';
  const timer = await peerShare(TIMER);
  const drawing = await peerShare(`<canvas id="c" width="960" height="600"></canvas><script>
    const source = document.createElement('canvas');
    source.width = 320;
    source.height = 200;
    const image = new ImageData(320, 200);
    let ticks = 0;
    setInterval(() => {
      ticks += 1;
      if (ticks % 8) return;
      image.data.fill(ticks % 16 ? 255 : 40, 160 * 1280, 180 * 1280);
      requestAnimationFrame(() => {
        source.getContext('2d').putImageData(image, 0, 0, 0, 160, 320, 20);
        const g = document.getElementById('c').getContext('2d');
        g.imageSmoothingEnabled = false;
        g.drawImage(source, 0, 160, 320, 20, 0, 480, 960, 60);
      });
    }, 1000 / 18.2);</script>`);
  const pads = await peerShare(`${TIMER}<script>addEventListener('gamepadconnected', () => {});</script>`);

  const pct = (v) => `${(100 * v).toFixed(2)} %`;
  const beside = (name, peer) => `renderer ${pct(game.renderer)} vs ${pct(peer.renderer)} ` +
    `(${(game.renderer / peer.renderer).toFixed(2)}x), whole browser ${pct(game.all)} vs ${pct(peer.all)} ` +
    `(${(game.all / peer.all).toFixed(2)}x) against ${name}`;
  console.log(`figures: the idle game, share of a core over ${MEASURE_SECONDS} s: ${beside('an 18 Hz timer page', timer)} ` +
    '(goal: within 2x each; the machine\'s load counts in both)');
  console.log(`figures: the idle game: ${beside('the timer page drawing the lamps\' frames', drawing)}; ` +
    `${beside('the timer page listening for game pads', pads)}`);
  for (const share of [game, timer, drawing, pads]) assert.ok(share.renderer >= 0 && share.all >= share.renderer);
});

// The program's wakes a second (its sleeps) over `ms` of the page as it is.
async function wakesPerSecond(page, ms) {
  const a = await figures(page);
  const t0 = Date.now();
  await page.waitForTimeout(ms);
  const b = await figures(page);
  return (b.machine.sleeps - a.machine.sleeps) * 1000 / (Date.now() - t0);
}

test('a game pad left alone hands the idle game nothing: it wakes as often as without a pad', async (t) => {
  const session = await browserSession(t);
  const context = await session.context();
  await context.addInitScript(fakePad);
  const page = await openGame(context, session.url, '/G');
  await page.click('#start');
  await settled(page);
  const without = await wakesPerSecond(page, 2000);
  await page.evaluate(() => window.testPad.plug(true));
  await page.evaluate(() => window.testPad.stick(0.05, -0.05));  // a resting stick's noise
  await page.waitForTimeout(300);
  const still = await wakesPerSecond(page, 2000);
  console.log(`figures: the idle game's wakes a second: ${without.toFixed(1)} without a pad, ${still.toFixed(1)} with ` +
    'one left alone');
  // Each reading handed over wakes the game: an animation frame's reading would add about 60 a second.
  assert.ok(still < without + 8, `${still.toFixed(1)} wakes a second with a still pad, ${without.toFixed(1)} without`);
  await page.keyboard.press('Escape');
  await reportText(page);
  assert.deepEqual(page.errors, []);
  await context.close();
});
