// The README's picture of the page: the game in Chromium with two coins in and three lines bet.
// Run after ./web.sh --build-only:  npm run screenshot  (writes docs/screenshots/page.png)
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { COIN5, click, launch, lineButton, openGame, serve, settled } from './support.mjs';

const out = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../docs/screenshots/page.png');
const server = await serve();
const browser = await launch();
try {
  const context = await browser.newContext({ viewport: { width: 720, height: 580 } });
  const page = await openGame(context, server.url, '/G');
  await page.click('#start');
  await settled(page);
  for (const p of [COIN5, COIN5, lineButton(0), lineButton(1), lineButton(2)]) {
    await click(page, p);
    await settled(page);
  }
  await page.mouse.move(700, 560);  // the pointer off the picture
  await settled(page);
  await page.screenshot({ path: out });
  console.log(`wrote ${out}`);
} finally {
  await browser.close();
  await server.close();
}
