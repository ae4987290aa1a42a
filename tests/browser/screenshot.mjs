// Makes the README's pictures of the studio: node screenshot.mjs OUT_DIR
// BUILD_DIR. A bank of faces that mugconvert makes from ImageMagick's
// built-in pictures and plasmas is imported with mugimport into a folder
// under BUILD_DIR; the studio is opened on it in headless chromium, and
// OUT_DIR gets studio.png (the grid and the editor) and studio-picture.png
// (a picture being made into a face).
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { clickFace, dropFile, faceRect, launchBrowser, openStudio, startStudio, stopStudio } from './studio.mjs';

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
  const page = await openStudio(browser, studio, { width: 1440, height: 900 });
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

  const photo = path.join(folder, 'photo.jpg');
  execFileSync('convert', ['rose:', '-resize', '800%', '-quality', '92', photo]);
  const cell = await faceRect(page, 6);
  await dropFile(page, photo, cell.x + 10, cell.y + 10);
  await page.waitForSelector('#picture-dialog[open] #preview-new[data-ready]');
  await page.waitForSelector('#crop-box:not([hidden])');
  await page.screenshot({ path: path.join(out, 'studio-picture.png') });
  console.log(`wrote ${path.join(out, 'studio.png')} and studio-picture.png`);
} finally {
  await browser.close();
  await stopStudio(studio);
}
