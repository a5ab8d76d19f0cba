// The game's files that the page makes (the six pictures and the intro tune, by the same drawing
// and composing code as the native make_assets, and the English machine's six pictures) are byte
// for byte the native files.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { browserSession, openGame } from './support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
// What the native make_assets wrote (./web.sh builds it before the page).
const NATIVE = process.env.KARMU_NATIVE_FILES || path.resolve(here, '../../build/game');
const PICTURES = ['KARMU_A.PCX', 'KARMU_B.PCX', 'KARMU_C.PCX', 'KARMU_D.PCX', 'KARMU_E.PCX', 'KARMU_F.PCX'];
const NAMES = [...PICTURES, 'karmu.wav', ...PICTURES.map((name) => `en/${name}`)];
const DATA = '/data';  // the page's data folder

test('the pictures, the tune and the English pictures the page makes are the native files byte for byte', async (t) => {
  for (const name of NAMES) {
    assert.ok(fs.existsSync(path.join(NATIVE, name)), `no native ${name} in ${NATIVE}: run ./web.sh --build-only`);
  }
  const want = Object.fromEntries(NAMES.map((name) => {
    const bytes = fs.readFileSync(path.join(NATIVE, name));
    return [name, { size: bytes.length, sha256: crypto.createHash('sha256').update(bytes).digest('hex') }];
  }));

  const session = await browserSession(t);
  const page = await openGame(await session.context(), session.url);
  // A second instance of the page's program, which makes every file at once.
  const got = await page.evaluate(async ({ names, data }) => {
    const m = await createKarmu({ onConsole() {}, onVideo() {}, onPicture() {}, keepFiles: async () => {} });
    if (m._karmu_make_files(1) !== 1) return 'the files could not be made';
    const out = {};
    for (const name of names) {
      const bytes = m.FS.readFile(`${data}/${name}`);
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
      out[name] = { size: bytes.length, sha256: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('') };
    }
    return out;
  }, { names: NAMES, data: DATA });
  assert.deepEqual(got, want);
  assert.deepEqual(page.errors, []);
});

// The program is ready before any file is made (the start button does not wait for them); the
// Finnish machine's files are then made while the page waits for the click, and no English ones.
test('the page makes the Finnish files after its program is ready, and no English ones', async (t) => {
  const session = await browserSession(t);
  const page = await openGame(await session.context(), session.url);
  const seen = await page.evaluate(async ({ names, data, limitMs }) => {
    const m = await createKarmu({ onConsole() {}, onVideo() {}, onPicture() {}, keepFiles: async () => {} });
    const made = () => names.filter((name) => m.FS.analyzePath(`${data}/${name}`).exists);
    const atReady = made();
    const end = performance.now() + limitMs;
    while (made().length < 7 && performance.now() < end) await new Promise((resolve) => setTimeout(resolve, 20));
    return { atReady, later: made() };
  }, { names: NAMES, data: DATA, limitMs: 20000 });
  assert.deepEqual(seen, { atReady: [], later: [...PICTURES, 'karmu.wav'] });
  assert.deepEqual(page.errors, []);
});
