// The page offline, in Chromium: after a first visit its service worker serves the whole site, so
// with the server stopped the page reloads, plays a game and keeps its statistics; a new version
// served later replaces the kept one on the next visits, and the statistics stay.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { SITE, expectedReport, launch, openGame, playOneCoin, serve } from './support.mjs';

// Waits until the page's service worker controls it and has kept the site's files.
async function keptOffline(page) {
  return page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    while (!navigator.serviceWorker.controller) await new Promise((resolve) => setTimeout(resolve, 50));
    return caches.keys();
  });
}

test('after a first visit the page plays offline, keeps its statistics and updates to a new version', async (t) => {
  // A copy of the site, so that a new version can be served from it later.
  const site = fs.mkdtempSync(path.join(os.tmpdir(), 'karmu-site-'));
  t.after(() => fs.rmSync(site, { recursive: true, force: true }));
  fs.cpSync(SITE, site, { recursive: true });
  assert.ok(fs.existsSync(path.join(site, 'sw.js')), 'the site has its service worker');
  const manifest = JSON.parse(fs.readFileSync(path.join(site, 'manifest.webmanifest'), 'utf8'));
  assert.equal(manifest.orientation, 'landscape');
  assert.ok(manifest.icons.length >= 1, 'the manifest names icons');
  for (const icon of manifest.icons) assert.ok(fs.existsSync(path.join(site, icon.src)), icon.src);

  let server = await serve(site);
  const port = Number(new URL(server.url).port);
  t.after(() => server && server.close());
  const browser = await launch();
  t.after(() => browser.close());
  const context = await browser.newContext({ viewport: { width: 960, height: 760 } });

  // The first visit: the worker keeps the site while the player plays.
  let page = await openGame(context, server.url, '/G');
  const firstCaches = await keptOffline(page);
  assert.equal(firstCaches.length, 1, `one cache of the site: ${firstCaches}`);
  assert.equal(await playOneCoin(page), expectedReport(5, 5, 0, 0));

  // The server stopped: the page comes whole from the cache and plays.
  await server.close();
  server = null;
  await page.goto(`http://127.0.0.1:${port}/index.html?args=%2FG`);
  await page.waitForSelector('#start:not([disabled])', { timeout: 20000 });
  const network = await page.evaluate(() => fetch('not-kept.txt').then((r) => `status ${r.status}`, () => 'none'));
  assert.equal(network, 'none', 'nothing answers but the cache');
  const failed = page.errors.findIndex((e) => e.includes('ERR_FAILED'));
  if (failed >= 0) page.errors.splice(failed, 1);  // that fetch's own report
  assert.equal(await playOneCoin(page), expectedReport(5, 10, 0, 0), 'the statistics kept offline');

  // A new version served: the next visit installs it, the one after shows it.
  const index = path.join(site, 'index.html');
  fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('<title>', '<meta name="karmu-test" content="new">\n  <title>'));
  const worker = path.join(site, 'sw.js');
  const script = fs.readFileSync(worker, 'utf8');
  const newScript = script.replace(/const VERSION\s*=\s*'([0-9a-f]+)'/, "const VERSION = '$1new'");
  assert.notEqual(newScript, script, 'the worker names its version');
  fs.writeFileSync(worker, newScript);
  server = await serve(site, port);
  await page.goto(`http://127.0.0.1:${port}/index.html?args=%2FG`);
  const newCaches = await page.evaluate(async () => {
    for (let i = 0; i < 400; ++i) {
      const names = await caches.keys();
      if (names.length === 1 && names[0].endsWith('new')) return names;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return caches.keys();
  });
  assert.equal(newCaches.length, 1, `only the new version is kept: ${newCaches}`);
  assert.match(newCaches[0], /new$/);
  await server.close();
  server = null;
  await page.goto(`http://127.0.0.1:${port}/index.html?args=%2FG`);
  await page.waitForSelector('#start:not([disabled])', { timeout: 20000 });
  assert.equal(await page.locator('meta[name="karmu-test"]').count(), 1, 'the new version shown offline');
  assert.equal(await playOneCoin(page), expectedReport(5, 15, 0, 0), 'the statistics kept across the update');
  assert.deepEqual(page.errors, []);
});
