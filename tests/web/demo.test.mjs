// Demos recorded in the page, in Chromium: with ?record=1 the report offers the run's demo as a
// file, and the native karmu_replay plays it as the same game (status 0: the same screens, random
// numbers, counters, console text and statistics file at every input and at the end).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import {
  betAndSpin, browserSession, dropCoin, dropDemo, figures, playOneCoin, reportText, settled, until,
} from './support.mjs';

const BUILD = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../build');
const REPLAY = process.env.KARMU_REPLAY || path.join(BUILD, 'tools', 'karmu_replay');
const DATA = process.env.KARMU_DATA || path.join(BUILD, 'game');
const WINDOW = process.env.KARMU_WINDOW || path.join(BUILD, 'game', 'karmu');

// karmu_replay on `file`: its status and what it printed.
function replay(file, extra = []) {
  try {
    return { status: 0, out: execFileSync(REPLAY, ['--data', DATA, ...extra, file], { encoding: 'latin1' }) };
  } catch (e) {
    return { status: e.status, out: `${e.stdout}${e.stderr}` };
  }
}

// Where a demo that did not replay is kept, with karmu_replay's output beside it, so that the
// failure can be studied after the test's own folder is gone; returns the kept file's name.
const KEPT = process.env.KARMU_KEPT_DEMOS || path.join(os.tmpdir(), 'karmu-failed-page-demos');
function keepFailed(file, r) {
  const dir = path.join(KEPT, `${new Date().toISOString().replace(/[:.]/g, '-')}-${process.pid}`);
  fs.mkdirSync(dir, { recursive: true });
  const kept = path.join(dir, path.basename(file));
  fs.copyFileSync(file, kept);
  fs.writeFileSync(`${kept}.replay.txt`, `status ${r.status}\n${r.out}`);
  return kept;
}

test('a game recorded in the page replays with karmu_replay as the same game', async (t) => {
  assert.ok(fs.existsSync(REPLAY), `karmu_replay is built (${REPLAY}; ./web.sh --build-only builds it)`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'karmu-page-demo-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const session = await browserSession(t);
  const context = await session.context({ acceptDownloads: true });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(`${session.url}/index.html?args=%2FG&record=1`);
  await page.waitForSelector('#start:not([disabled])', { timeout: 20000 });

  const files = [];
  for (let run = 1; run <= 2; ++run) {
    await page.click(run === 1 ? '#start' : '#again');
    await settled(page);
    await dropCoin(page);
    await betAndSpin(page, [2]);
    await page.keyboard.press('Escape');
    await reportText(page);
    const download = page.waitForEvent('download');
    await page.click('#demo');
    const file = path.join(dir, `run${run}.demo`);
    await (await download).saveAs(file);
    files.push(file);
  }
  for (const [i, file] of files.entries()) {
    const text = fs.readFileSync(file, 'latin1');
    assert.match(text, /^karmu-demo 3\n/, 'a demo file');
    assert.match(text, /\narg \/G\n/);
    const statistics = path.join(dir, `run${i + 1}.til`);
    const r = replay(file, ['--statistics', statistics]);
    if (r.status !== 0) r.out += ` (the demo is kept as ${keepFailed(file, r)})`;
    assert.equal(r.status, 0, `run ${i + 1} replays as recorded: ${r.out}`);
    assert.match(r.out, /Peliin sy.{1,2}tetyt rahat:\s+5 mk/, 'the replay printed the money report');
    // The statistics the replay left are those the page kept.
    const end = text.split('\n').find((l) => l.startsWith('end-file karmu.til '));
    assert.ok(end, 'the demo holds the statistics the run left');
    const kept = decodeURIComponent(end.slice('end-file karmu.til '.length).replace(/%(?![0-9A-F]{2})/g, '%25'));
    assert.equal(fs.readFileSync(statistics, 'latin1'), kept);
  }
  // The second run started from the first one's statistics.
  assert.match(fs.readFileSync(files[1], 'latin1'), /\nstart-file karmu\.til /);
  assert.deepEqual(page.errors, []);
});

// Esc in the intro's music is read by the music's own timer handler, which runs hundreds of
// times between two looks of the page's; each run has Esc at another moment of the music.
test('games recorded with Esc in the intro\'s music replay with karmu_replay as the same games', async (t) => {
  assert.ok(fs.existsSync(REPLAY), `karmu_replay is built (${REPLAY}; ./web.sh --build-only builds it)`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'karmu-page-intro-demo-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const session = await browserSession(t);
  const page = await (await session.context()).newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(`${session.url}/index.html?record=1`);
  await page.waitForSelector('#start:not([disabled])', { timeout: 20000 });
  const RUNS = 10;
  const failed = [];
  const underruns = [];  // the page's player's, each run
  for (let run = 1; run <= RUNS; ++run) {
    const before = (await figures(page)).audio.underruns;
    await page.click(run === 1 ? '#start' : '#again');
    await until(page, (f) => f.machine.playing && f.machine.audibleSamples > 0, 'the intro music');
    await page.waitForTimeout(150 + 97 * run);
    await page.keyboard.press('Escape');
    await settled(page, 'the machine after the intro');
    await page.keyboard.press('Escape');
    await reportText(page);
    const text = await page.evaluate(() => fetch(document.getElementById('demo').href).then((r) => r.text()));
    assert.match(text, /\npress \d+ /, 'the demo holds a press');
    const file = path.join(dir, `run${run}.demo`);
    fs.writeFileSync(file, text, 'latin1');
    const r = replay(file);
    if (r.status !== 0) failed.push(`run ${run}: ${r.out.trim()} (the demo is kept as ${keepFailed(file, r)})`);
    underruns.push((await figures(page)).audio.underruns - before);
  }
  console.log(`figures: the player's underruns in each of the ${RUNS} games: ${underruns.join(', ')} (goal 0)`);
  assert.deepEqual(failed, [], `every run replays as recorded (${failed.length} of ${RUNS} did not)`);

  // Such games, each of which karmu_replay once left, replay in the page too.
  const saved = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../demo/page_demos');
  for (const [i, name] of ['esc_in_music_1.demo', 'esc_in_music_2.demo', 'esc_in_music_3.demo'].entries()) {
    await dropDemo(page, fs.readFileSync(path.join(saved, name), 'latin1'));
    await page.waitForFunction((runs) => window.karmu.figures().runs === runs && !window.karmu.figures().running,
      RUNS + i + 1, { timeout: 30000 });
    const report = await page.locator('#report-text').textContent();
    assert.match(report, /\(The demo was replayed as recorded\.\)/, `${name}: ${report}`);
  }
  assert.deepEqual(page.errors, []);
});

// A quick recorded run: a coin and Esc; returns the demo's text and the report.
async function recordQuickRun(page) {
  const report = await playOneCoin(page);
  const text = await page.evaluate(() => fetch(document.getElementById('demo').href).then((r) => r.text()));
  return { text, report };
}

test('a demo plays in the page, from its address or dropped on it, with the replay\'s checks', async (t) => {
  const session = await browserSession(t);
  // The demo's address is answered by the test itself, so no service worker may stand between.
  const context = await session.context({ serviceWorkers: 'block' });
  let page = await context.newPage();
  await page.goto(`${session.url}/index.html?args=%2FG&record=1`);
  await page.waitForSelector('#start:not([disabled])', { timeout: 20000 });
  const recorded = await recordQuickRun(page);
  assert.match(recorded.report, /Peliin syötetyt rahat:\s+5 mk\s+\(\s+5 mk\)/);

  // Dropped on the page after a game: played at once, as recorded, the statistics untouched.
  await dropDemo(page, recorded.text);
  const replayed = await reportText(page).then(async () => {
    await page.waitForFunction(() => window.karmu.figures().runs === 2 && !window.karmu.figures().running);
    return page.locator('#report-text').textContent();
  });
  assert.match(replayed, /\(The demo was replayed as recorded\.\)/);
  assert.ok(replayed.startsWith(recorded.report.split('\n').slice(0, 3).join('\n')), `the same report:\n${replayed}`);
  assert.equal((await page.evaluate(() => window.karmu.figures())).lastStatus, 0);

  // A damaged demo is refused with its reason.
  await dropDemo(page, recorded.text.replace(/\nmouse (\d+)/, (m, t0) => `\nmouse ${Number(t0) + 1}`));
  await page.waitForFunction(() => window.karmu.figures().runs === 3 && !window.karmu.figures().running);
  const refused = await page.locator('#report-text').textContent();
  assert.match(refused, /\(The demo was not replayed as recorded: damaged/);
  assert.equal((await page.evaluate(() => window.karmu.figures())).lastStatus, 2);

  // From the page's address, on the first run.
  await page.route('**/recorded.demo', (route) => route.fulfill({ body: recorded.text, contentType: 'text/plain' }));
  await page.goto(`${session.url}/index.html?args=%2FG&replay=recorded.demo`);
  await page.waitForSelector('#start:not([disabled])', { timeout: 20000 });
  await page.click('#start');
  const fromAddress = await reportText(page);
  assert.match(fromAddress, /\(The demo was replayed as recorded\.\)/);

  // The player's own statistics have only the recorded run in them.
  await page.click('#again');
  await settled(page);
  await page.keyboard.press('Escape');
  assert.match(await reportText(page), /Peliin syötetyt rahat:\s+0 mk\s+\(\s+5 mk\)/);
});

// A demo recorded by the game's window (SDL2, on an Xvfb screen of its own from xvfb-run): the
// game with /G, ended after a few seconds by SIGTERM, which the window takes as the player
// closing it.
function windowDemo(dir) {
  const file = path.join(dir, 'window.demo');
  const env = { ...process.env, HOME: dir, XDG_DATA_HOME: dir, SDL_AUDIODRIVER: 'dummy' };
  const script = '"$0" --mute --record "$1" /G & game=$!; sleep 4; kill -TERM "$game"; wait "$game"';
  execFileSync('xvfb-run', ['-a', '-s', '-screen 0 1024x768x24', 'sh', '-c', script, WINDOW, file],
    { env, stdio: 'ignore', timeout: 60000 });
  return fs.readFileSync(file, 'latin1');
}

test('a demo recorded in the game\'s window replays in the page as the same game', async (t) => {
  assert.ok(fs.existsSync(WINDOW), `the window's karmu is built (${WINDOW})`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'karmu-window-demo-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const text = windowDemo(dir);  // throws unless the window ended with status 0
  assert.match(text, /\nclose \d+ /, 'the window recorded its close');
  const r = replay(path.join(dir, 'window.demo'));
  assert.equal(r.status, 0, `karmu_replay plays it: ${r.out} ${r.status ? `(the demo is kept as ${keepFailed(path.join(dir, 'window.demo'), r)})` : ''}`);

  const session = await browserSession(t);
  const context = await session.context();
  const page = await context.newPage();
  await page.goto(`${session.url}/index.html?args=%2FG`);
  await page.waitForSelector('#start:not([disabled])', { timeout: 20000 });
  await page.click('#start');
  await settled(page);
  await page.keyboard.press('Escape');
  await reportText(page);
  await dropDemo(page, text);
  await page.waitForFunction(() => window.karmu.figures().runs === 2 && !window.karmu.figures().running,
    null, { timeout: 30000 });
  const report = await page.locator('#report-text').textContent();
  assert.match(report, /\(The demo was replayed as recorded\.\)/, report);
  assert.equal((await page.evaluate(() => window.karmu.figures())).lastStatus, 0);
});
