// Figures of the page, printed (no timed assert): the size of what a visit loads, plain and
// compressed, the compressed size asserted under its bound (a size does not depend on the
// machine's load); the time from loading the page to the intro's first picture; and the page's CPU
// while the game idles in its main loop, from Chromium's own performance metrics.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import zlib from 'node:zlib';
import { SITE, browserSession, figures, openGame, reportText, settled, until } from './support.mjs';

const IDLE_SECONDS = 3;
const PACKED_BOUND = 170000;  // bytes, all the site's files gzipped

test('figures: sizes, time to the intro\'s first picture, CPU of an idle game', async (t) => {
  let plain = 0;
  let packed = 0;
  const rows = [];
  // What a visit and the service worker download: the worker and the files it keeps, which must
  // be the whole site.
  const worker = fs.readFileSync(path.join(SITE, 'sw.js'), 'utf8');
  const kept = worker.match(/const FILES\s*=\s*\[([^\]]*)\]/)[1].split(',').map((n) => n.trim().slice(1, -1));
  const served = ['sw.js', ...kept].sort();
  assert.deepEqual(fs.readdirSync(SITE).sort(), served, 'the site holds what the worker keeps, and nothing else');
  for (const name of served) {
    const bytes = fs.readFileSync(path.join(SITE, name));
    const gz = zlib.gzipSync(bytes, { level: 9 }).length;
    plain += bytes.length;
    packed += gz;
    rows.push(`  ${name.padEnd(12)} ${String(bytes.length).padStart(8)} ${String(gz).padStart(8)}`);
  }
  console.log(`figures: the site, bytes plain and gzipped:\n${rows.join('\n')}\n  ${'all'.padEnd(12)} ` +
    `${String(plain).padStart(8)} ${String(packed).padStart(8)} (bound: under ${PACKED_BOUND} bytes compressed)`);
  assert.ok(packed < PACKED_BOUND, `the site weighs ${packed} bytes gzipped, not under ${PACKED_BOUND}`);
  for (const name of ['index.html', 'karmu.js', 'karmu.wasm']) assert.ok(fs.existsSync(path.join(SITE, name)), name);

  const session = await browserSession(t);
  const context = await session.context();
  const page = await openGame(context, session.url);
  await page.click('#start');
  const f = await until(page, (g) => g.firstPictureMs !== null, 'the intro\'s first picture');
  const toPicture = f.firstPictureMs - f.startClickMs;
  console.log(`figures: page load to the start button ${f.readyMs.toFixed(0)} ms; click to the intro's first ` +
    `picture ${toPicture.toFixed(0)} ms; together ${(f.readyMs + toPicture).toFixed(0)} ms (goal: under 1 s)`);

  // Esc ends the intro once its music plays (a press during the fade-in is not looked for).
  await until(page, (g) => g.machine.audibleSamples > 0, 'the intro music');
  await page.keyboard.press('Escape');
  await settled(page, 'the machine idling in its main loop');
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const metric = (m, name) => m.metrics.find((x) => x.name === name).value;
  const m0 = await cdp.send('Performance.getMetrics');
  const sleeps0 = (await figures(page)).machine.sleeps;
  await page.waitForTimeout(IDLE_SECONDS * 1000);
  const m1 = await cdp.send('Performance.getMetrics');
  const sleeps1 = (await figures(page)).machine.sleeps;
  const busy = metric(m1, 'TaskDuration') - metric(m0, 'TaskDuration');
  const wall = metric(m1, 'Timestamp') - metric(m0, 'Timestamp');
  console.log(`figures: idle in the main loop: ${(100 * busy / wall).toFixed(2)} % of a core on the page's main ` +
    `thread, ${((sleeps1 - sleeps0) / wall).toFixed(0)} wake-ups a second (goal: under 2 %)`);
  assert.ok(wall > IDLE_SECONDS * 0.9 && busy >= 0);

  await page.keyboard.press('Escape');
  assert.match(await reportText(page), /Palautusprosentti/);
  assert.deepEqual(page.errors, []);
});
