// The English machine in the page: with "--lang en" among the page's arguments the program reads
// the English pictures the page makes, so the machine's face shows English words where the Finnish
// one has Finnish words, and is the same elsewhere; the game's own texts stay as they are.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  REELS, browserSession, differing, dropDemo, expectedReport, openGame, playOneCoin, reportText, screen, settled,
} from './support.mjs';

// Places on the machine's face (x, y, w, h): the spin button's label (PELAA / SPIN), and the five
// line buttons' faces, which carry digits only. The reels turn to random stops: left out.
const SPIN_FACE = { x: 272, y: 179, w: 27, h: 10 };
const LINE_FACES = [0, 1, 2, 3, 4].map((k) => ({ x: 18 + 43 * k, y: 177, w: 27, h: 10 }));

async function machineFace(context, url, args) {
  const page = await openGame(context, url, args);
  await page.click('#start');
  await settled(page, 'the machine waiting for the first coin');
  const s = await screen(page);
  await page.keyboard.press('Escape');
  const report = await reportText(page);
  return { s, report, errors: page.errors };
}

test('--lang en shows the English machine, the words alone differing from the Finnish one', async (t) => {
  const session = await browserSession(t);
  const finnish = await machineFace(await session.context(), session.url, '/G');
  const english = await machineFace(await session.context(), session.url, '--lang en /G');
  const outsideReels = differing(finnish.s, english.s) - differing(finnish.s, english.s, REELS);
  assert.ok(outsideReels > 100, `the English words on the machine: ${outsideReels} pixels differ`);
  assert.ok(differing(finnish.s, english.s, SPIN_FACE) > 0, 'the spin button says SPIN');
  for (const face of LINE_FACES) assert.equal(differing(finnish.s, english.s, face), 0, 'a line button is the same');
  // The game prints its own texts as before.
  assert.equal(english.report, expectedReport(0, 0, 0, 0));
  assert.equal(finnish.report, english.report);
  assert.deepEqual([...finnish.errors, ...english.errors], []);
});

test('a language the page does not have is refused with a line, and the game does not start', async (t) => {
  const session = await browserSession(t);
  const page = await openGame(await session.context(), session.url, '--lang sv');
  await page.click('#start');
  const report = await reportText(page);
  assert.match(report, /--lang takes fi or en, not "sv"/);
  assert.match(report, /status 2/);
});

// Demos play on the Finnish machine: recording in English is refused, and a demo dropped on a page
// that has just played in English replays as recorded.
test('a demo replays as recorded after an English run, and an English run is not recorded', async (t) => {
  const session = await browserSession(t);
  const recorder = await openGame(await session.context(), session.url, '/G');
  await recorder.goto(`${session.url}/index.html?args=%2FG&record=1`);
  await recorder.waitForSelector('#start:not([disabled])', { timeout: 20000 });
  await playOneCoin(recorder);
  const demo = await recorder.evaluate(() => fetch(document.getElementById('demo').href).then((r) => r.text()));

  const context = await session.context();
  const page = await openGame(context, session.url, '--lang en /G');
  await page.click('#start');
  await settled(page, 'the English machine');
  await page.keyboard.press('Escape');
  await reportText(page);
  await dropDemo(page, demo);
  await page.waitForFunction(() => window.karmu.figures().runs === 2 && !window.karmu.figures().running);
  assert.match(await page.locator('#report-text').textContent(), /\(The demo was replayed as recorded\.\)/);

  await page.goto(`${session.url}/index.html?args=--lang%20en%20%2FG&record=1`);
  await page.waitForSelector('#start:not([disabled])', { timeout: 20000 });
  await page.click('#start');
  assert.match(await reportText(page), /--lang en and recording exclude each other/);
  assert.deepEqual([...recorder.errors, ...page.errors], []);
});
