// The statistics kept in the browser, with several tabs of one profile in Chromium: tabs that
// play at the same time, a tab that quits before another starts, a tab reloaded or closed in the
// middle of a game, two tabs starting together with a journal left, and a browser without
// IndexedDB. Every run's money ends in the totals exactly once.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  COIN5, CREDITS, QUIT, browserSession, click, expectCounter, expectedReport, openGame, reportText, settled,
} from './support.mjs';

// Starts the game in `page` and drops `coins` 5 mk coins; the game goes on.
async function playCoins(page, coins, button = '#start') {
  await page.click(button);
  await settled(page, 'the machine to be on the screen');
  for (let k = 0; k < coins; ++k) {
    await click(page, COIN5);
    await settled(page);
  }
  await expectCounter(page, CREDITS, 5 * coins, `${coins} coins in`);
}

async function quit(page) {
  await click(page, QUIT);
  return reportText(page);
}

// A fresh tab's report of a run with nothing in: the lifetime totals the storage holds.
async function lifetimeIn(context, url) {
  const page = await openGame(context, url, '/G');
  await page.click('#start');
  await settled(page);
  await page.keyboard.press('Escape');
  const text = await reportText(page);
  assert.deepEqual(page.errors, []);
  await page.close();
  const m = /\(\s*(-?\d+) mk\)/.exec(text);
  return m ? Number(m[1]) : NaN;
}

test('tabs playing at the same time all count', async (t) => {
  const session = await browserSession(t);
  const context = await session.context();
  const a = await openGame(context, session.url, '/G');
  const b = await openGame(context, session.url, '/G');
  await playCoins(a, 2);
  await playCoins(b, 1);
  // Each report shows what its game computed from the totals it started with.
  assert.equal(await quit(a), expectedReport(10, 10, 0, 0));
  assert.equal(await quit(b), expectedReport(5, 5, 0, 0));
  assert.equal(await lifetimeIn(context, session.url), 15, 'the storage holds both runs');

  // One tab quits before the other starts: the second starts from the first one's totals.
  const c = await openGame(context, session.url, '/G');
  const d = await openGame(context, session.url, '/G');
  await playCoins(c, 2);
  assert.equal(await quit(c), expectedReport(10, 25, 0, 0));
  await playCoins(d, 1);
  assert.equal(await quit(d), expectedReport(5, 30, 0, 0));
  assert.equal(await lifetimeIn(context, session.url), 30);
  for (const p of [a, b, c, d]) assert.deepEqual(p.errors, []);
});

test('a tab reloaded or closed in the middle of a game keeps its money', async (t) => {
  const session = await browserSession(t);
  const context = await session.context();
  const page = await openGame(context, session.url, '/G');
  await playCoins(page, 1);
  await page.reload();
  await page.waitForSelector('#start:not([disabled])');
  await playCoins(page, 2);
  await page.close();
  assert.equal(await lifetimeIn(context, session.url), 15, 'the reloaded and the closed run both count');
  assert.equal(await lifetimeIn(context, session.url), 15, 'and only once');
});

test('two tabs starting together fold a journal left once', async (t) => {
  const session = await browserSession(t);
  const context = await session.context();
  const first = await openGame(context, session.url, '/G');
  await playCoins(first, 1);
  await first.close();
  const [a, b] = await Promise.all([openGame(context, session.url, '/G'), openGame(context, session.url, '/G')]);
  await Promise.all([a.click('#start'), b.click('#start')]);
  await Promise.all([settled(a), settled(b)]);
  await a.keyboard.press('Escape');
  await b.keyboard.press('Escape');
  assert.equal(await reportText(a), expectedReport(0, 5, 0, 0));
  assert.equal(await reportText(b), expectedReport(0, 5, 0, 0));
  assert.equal(await lifetimeIn(context, session.url), 5);
  const journals = await a.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('karmu.run.')));
  assert.deepEqual(journals, [], 'no journal is left');
  for (const p of [a, b]) assert.deepEqual(p.errors, []);
});

test('without IndexedDB the page says that the statistics cannot be kept, and the game plays', async (t) => {
  const session = await browserSession(t);
  const context = await session.context();
  await context.addInitScript(() => {
    Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true });
  });
  const page = await openGame(context, session.url, '/G');
  const notice = await page.locator('#notice');
  assert.equal(await notice.isVisible(), true);
  assert.match(await notice.textContent(), /The statistics cannot be kept in this browser: .*no IndexedDB/);
  await playCoins(page, 1);
  const text = await quit(page);
  assert.ok(text.startsWith(expectedReport(5, 5, 0, 0)), text);
  assert.match(text, /The statistics could not be kept in this browser/);
  // Within the page the totals go on from run to run.
  await playCoins(page, 1, '#again');
  assert.ok((await quit(page)).startsWith(expectedReport(5, 10, 0, 0)));
  assert.deepEqual(page.errors, []);
});

test('the statistics an earlier version of the page kept are taken over', async (t) => {
  const session = await browserSession(t);
  const context = await session.context();
  const page = await openGame(context, session.url, '/G');
  // The earlier page kept its folder /save in Emscripten's IDBFS database of that name.
  await page.evaluate(() => new Promise((resolve, reject) => {
    const r = indexedDB.open('/save', 21);
    r.onupgradeneeded = () => r.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp');
    r.onerror = () => reject(r.error);
    r.onsuccess = () => {
      const db = r.result;
      const tx = db.transaction('FILE_DATA', 'readwrite');
      tx.objectStore('FILE_DATA').put({ timestamp: new Date(), mode: 33206,
        contents: new TextEncoder().encode('100\r\n80\r\n80\r\n(dpros=8)\r\n') }, '/save/karmu.til');
      tx.oncomplete = () => { db.close(); resolve(); };
      tx.onerror = () => reject(tx.error);
    };
  }));
  await page.reload();
  await page.waitForSelector('#start:not([disabled])');
  await playCoins(page, 1);
  assert.equal(await quit(page), expectedReport(5, 105, 0, 80));
  assert.equal(await lifetimeIn(context, session.url), 105);
  assert.deepEqual(page.errors, []);
});
