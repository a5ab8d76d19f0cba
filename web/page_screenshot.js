// The page's screenshots (F12 or the Screenshot button): the picture the game shows now, as a PNG
// download named by the time of day as the window names its own ("karmu-YYYYMMDD-HHMMSS.png").
// It is the 320 x 200 screen, or with the 4:3 setting the picture as a VGA monitor showed it,
// 960 x 720: each pixel enlarged to 3 x 4, then the last small step to 720 lines made smoothly, as
// the page's canvas is shown.
'use strict';

window.KarmuScreenshot = (function () {
  const SCALED = { w: 960, h: 720, kx: 3, ky: 4 };

  const two = (n) => String(n).padStart(2, '0');
  function fileName(t = new Date()) {
    return `karmu-${t.getFullYear()}${two(t.getMonth() + 1)}${two(t.getDate())}-` +
      `${two(t.getHours())}${two(t.getMinutes())}${two(t.getSeconds())}.png`;
  }

  function canvasOf(w, h) {
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    return c;
  }

  // `screen` (a 320 x 200 canvas) as the picture to save.
  function picture(screen, scaled) {
    if (!scaled) return screen;
    const whole = canvasOf(screen.width * SCALED.kx, screen.height * SCALED.ky);
    const w = whole.getContext('2d');
    w.imageSmoothingEnabled = false;
    w.drawImage(screen, 0, 0, whole.width, whole.height);
    const out = canvasOf(SCALED.w, SCALED.h);
    const o = out.getContext('2d');
    o.imageSmoothingEnabled = true;
    o.imageSmoothingQuality = 'high';
    o.drawImage(whole, 0, 0, out.width, out.height);
    return out;
  }

  // Offers the screen as a PNG download; resolves to the file's name.
  function save(screen, scaled) {
    const name = fileName();
    return new Promise((resolve, reject) => {
      picture(screen, scaled).toBlob((blob) => {
        if (!blob) {
          reject(new Error('the browser could not make the PNG picture'));
          return;
        }
        const url = URL.createObjectURL(blob);
        const link = document.createElement('a');
        link.href = url;
        link.download = name;
        link.click();
        setTimeout(() => URL.revokeObjectURL(url), 60000);
        resolve(name);
      }, 'image/png');
    });
  }

  return { save, fileName };
})();
