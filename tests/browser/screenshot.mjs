// Makes the README's pictures of the studio: node screenshot.mjs OUT_DIR
// BUILD_DIR. A bank of faces that mugconvert makes from ImageMagick's
// built-in pictures and plasmas is imported with mugimport into a folder
// under BUILD_DIR; the studio is opened on it in headless chromium, in a
// laptop's window of 1280 × 720, and OUT_DIR gets studio.png (the grid and
// the editor), studio-picture.png
// (a picture being made into a face: python3-skimage's astronaut, its
// package fetched into BUILD_DIR, or an ImageMagick rose when it cannot be)
// and studio-review.png (three pictures dropped on the grid at once: a photo
// of dlib's examples, or the wizard, and two of ImageMagick's).
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { clickFace, dropFile, faceRect, launchBrowser, openStudio, skimagePicture, startStudio, stopStudio } from './studio.mjs';

const [out, build] = process.argv.slice(2).map((p) => path.resolve(p));
if (!out || !build) {
  console.error('usage: node screenshot.mjs OUT_DIR BUILD_DIR');
  process.exit(2);
}
const folder = path.join(build, 'studio-screenshot');
rmSync(folder, { recursive: true, force: true });
mkdirSync(path.join(folder, 'pictures'), { recursive: true });

// An empty bank: every face white.
writeFileSync(path.join(folder, 'mugstore.s5'), Buffer.alloc(783 * 1920, 0xff));
const builtIns = ['wizard:', 'rose:', 'logo:', 'netscape:', 'granite:'];
const pictures = [];
for (let n = 1; n <= 60; n++) {
  const file = path.join(folder, 'pictures', `${String(n).padStart(4, '0')}.png`);
  const source = n <= builtIns.length ? [builtIns[n - 1]] : ['-seed', String(n), '-size', '160x200', `plasma:${['red-yellow', 'blue-cyan', 'green-white', 'magenta-black'][n % 4]}`];
  execFileSync('convert', [...source, file]);
  pictures.push(file);
}
execFileSync(path.join(build, 'converter/mugconvert'), ['--out', path.join(folder, 'mug_3bit'), path.join(folder, 'pictures')]);
copyFileSync(path.join(build, 'mugimport'), path.join(folder, 'mugimport'));
execFileSync(path.join(folder, 'mugimport'), { input: '' });

const studio = await startStudio('mugstore.s5', { cwd: folder });
const browser = await launchBrowser();
try {
  const page = await openStudio(browser, studio, { width: 1280, height: 720 });
  await clickFace(page, 1);
  await page.click('.swatch[data-colour="6"]');
  const canvas = await (await page.$('#canvas')).boundingBox();
  for (let x = 20; x < 44; x++) {
    await page.mouse.click(canvas.x + (x + 0.5) * (canvas.width / 64), canvas.y + 70.5 * (canvas.height / 80));
  }
  await page.waitForFunction(() => document.getElementById('unsaved').textContent !== '');
  await clickFace(page, 1);
  mkdirSync(out, { recursive: true });
  await page.screenshot({ path: path.join(out, 'studio.png') });

  let photo = skimagePicture('astronaut.png', build);
  if (!photo) {
    photo = path.join(folder, 'photo.jpg');
    execFileSync('convert', ['rose:', '-resize', '800%', '-quality', '92', photo]);
  }
  const settled = () => page.waitForFunction(() => {
    const ready = document.getElementById('preview-new').dataset.ready;
    return ready !== undefined && ready === document.getElementById('picture-dialog').dataset.wanted;
  });
  let cell = await faceRect(page, 6);
  await dropFile(page, photo, cell.x + 10, cell.y + 10);
  await page.waitForSelector('#picture-dialog[open] #crop-box:not([hidden])');
  await settled();
  // A little more contrast, from the keyboard.
  await page.focus('#setting-contrast');
  for (let i = 0; i < 2; i++) await page.keyboard.press('ArrowRight');
  await page.mouse.move(0, 0);
  await settled();
  await page.screenshot({ path: path.join(out, 'studio-picture.png') });
  await page.click('#picture-dialog button[value="cancel"]');

  // Three pictures at once: two numbered by their names, one going to the
  // face dropped on. The first a photo of three people from dlib's
  // examples (in its sources, which the build fetches into build/dlib),
  // where it is there; else ImageMagick's wizard.
  const friends = fileURLToPath(new URL('../../build/dlib/dlib-19.24+dfsg/examples/faces/2008_001322.jpg', import.meta.url));
  const first = existsSync(friends) ? [friends, 'friends 9.jpg'] : ['wizard:', 'wizard 9.png'];
  const several = [first, ['netscape:', 'netscape 10.png'], ['rose:', 'rose.png']].map(([source, name]) => {
    const file = path.join(folder, name);
    execFileSync('convert', [source, file]);
    return file;
  });
  cell = await faceRect(page, 20);
  await dropFile(page, several, cell.x + 10, cell.y + 10);
  await page.waitForSelector('#review-dialog[open][data-ready]');
  await page.click('.review-item[data-face="10"] [data-part="skip"]');
  await page.click('.review-item[data-face="9"] [data-part="accept"]');
  await page.mouse.move(0, 0);
  await page.waitForFunction(() => [...document.querySelectorAll('.review-item img')].every((img) => img.complete && img.naturalWidth > 0));
  await page.screenshot({ path: path.join(out, 'studio-review.png') });
  console.log(`wrote ${path.join(out, 'studio.png')}, studio-picture.png and studio-review.png`);
} finally {
  await browser.close();
  await stopStudio(studio);
}
