// The time from loading the page to the intro's first picture, five visits in a row (each in a
// fresh browser context, the click as soon as the start button is ready), min / median / max.
// Run after ./web.sh --build-only:  npm run first-picture  (KARMU_SITE names another site)
import { figures, launch, openGame, serve, until } from './support.mjs';

const VISITS = 5;
const server = await serve();
const browser = await launch();
const spread = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return `${s[0].toFixed(0)} / ${s[s.length >> 1].toFixed(0)} / ${s[s.length - 1].toFixed(0)} ms`;
};
try {
  const ready = [];
  const toPicture = [];
  const loadToPicture = [];
  for (let i = 0; i < VISITS; ++i) {
    const context = await browser.newContext({ viewport: { width: 960, height: 760 } });
    const page = await openGame(context, server.url);
    await page.click('#start');
    const f = await until(page, (g) => g.firstPictureMs !== null, 'the intro\'s first picture');
    ready.push(f.readyMs);
    toPicture.push(f.firstPictureMs - f.startClickMs);
    // The player's own time to click left out: as if the click came when the button was ready.
    loadToPicture.push(f.readyMs + f.firstPictureMs - f.startClickMs);
    if ((await figures(page)).running) await page.keyboard.press('Escape');
    await context.close();
  }
  console.log(`page load to the start button:       ${spread(ready)}`);
  console.log(`click to the intro's first picture:  ${spread(toPicture)}`);
  console.log(`page load to the first picture:      ${spread(loadToPicture)} (min / median / max of ${VISITS})`);
} finally {
  await browser.close();
  await server.close();
}
