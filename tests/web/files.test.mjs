// The game's files that the page makes as it starts (the six pictures and the intro tune, by the
// same drawing and composing code as the native make_assets) are byte for byte the native files.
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
const NAMES = ['KARMU_A.PCX', 'KARMU_B.PCX', 'KARMU_C.PCX', 'KARMU_D.PCX', 'KARMU_E.PCX', 'KARMU_F.PCX', 'karmu.wav'];

test('the pictures and the tune the page makes are the native files byte for byte', async (t) => {
  for (const name of NAMES) {
    assert.ok(fs.existsSync(path.join(NATIVE, name)), `no native ${name} in ${NATIVE}: run ./web.sh --build-only`);
  }
  const want = Object.fromEntries(NAMES.map((name) => {
    const bytes = fs.readFileSync(path.join(NATIVE, name));
    return [name, { size: bytes.length, sha256: crypto.createHash('sha256').update(bytes).digest('hex') }];
  }));

  const session = await browserSession(t);
  const page = await openGame(await session.context(), session.url);
  // A second instance of the page's program, made as the page makes its own: its DOS folder holds
  // the files by the time the instance is ready, as the page's does when it shows its start button.
  const got = await page.evaluate(async (names) => {
    const m = await createKarmu({ onConsole() {}, onVideo() {}, onPicture() {}, keepFiles: async () => {} });
    const out = {};
    for (const name of names) {
      const bytes = m.FS.readFile(`/dos/${name}`);
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
      out[name] = { size: bytes.length, sha256: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('') };
    }
    return out;
  }, NAMES);
  assert.deepEqual(got, want);
  assert.deepEqual(page.errors, []);
});
