// The studio's timings in headless chromium (bench/run runs this):
//
//   MUG_BUILD=build/bench node bench/studio.mjs WORK_DIR REPS
//
// - from the studio's start to its grid of 783 faces drawn: the program
//   started, the page opened and its faces fetched and drawn, up to the
//   frame that shows them;
// - from a 4000 x 3000 JPEG dropped on a face to its preview drawn: the
//   diffusion's face, shown first, and the search's, which follows it;
// - from a move of the crop box to the new preview drawn, the same two (the
//   largest crop of that photo, and one a quarter as high);
// - from a move of a tone's slider (the brightness, by 0.2) to the new
//   preview drawn, the same two, at the largest crop;
// - a Save after a face changed, against the floor of writing the bank with
//   the same atomic, flushed save (mugbench_save_floor): the request as the
//   page sees it, and the studio's own part of it (its Server-Timing);
// - the page's small requests (a face sent, the bank's description) made
//   while the studio takes that photo in, and the bank's description while
//   40 uploads of it are under way.
// Medians of REPS runs. Nothing here asserts a time.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

const { centreOf, dropFile, faceRect, launchBrowser, openStudio, randomBank, startStudio, stopStudio } = await import(
  '../tests/browser/studio.mjs'
);

const [work, repsText] = process.argv.slice(2);
const reps = Number(repsText || 11);
mkdirSync(work, { recursive: true });
const bankPath = path.join(work, 'mugstore.s5');
writeFileSync(bankPath, randomBank(99));
const photo = path.join(work, 'photo-4000x3000.jpg');
execFileSync('convert', ['-seed', '3', '-size', '400x300', 'plasma:', '-resize', '4000x3000!', '-attenuate', '0.3', '+noise', 'Gaussian', '-quality', '92', photo]);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;
const report = (name, values, budget) =>
  console.log(`  ${name.padEnd(44)} ${ms(median(values)).padStart(10)}   (budget ${budget}; min ${ms(Math.min(...values))}, max ${ms(Math.max(...values))})`);

const browser = await launchBrowser();
const nextFrame = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

// ---- start to drawn grid
const grid = [], inPage = [];
for (let i = 0; i < reps; i++) {
  const start = performance.now();
  const studio = await startStudio(bankPath);
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 900 });
  await page.goto(studio.url);
  await page.waitForSelector('body[data-ready]');
  await nextFrame(page);
  grid.push(performance.now() - start);
  // The page's own clock runs from the start of its navigation.
  inPage.push(await page.evaluate(() => performance.now()));
  await page.close();
  await stopStudio(studio);
}
report('start to a drawn grid of 783 faces', grid, '300 ms');
report('  of which: the page opened to its grid drawn', inPage, '-');

// ---- a dropped photo, crop moves, Save
const studio = await startStudio(bankPath);
const page = await openStudio(browser, studio);
const face = await faceRect(page, 10);
const cell = { x: face.x + 10, y: face.y + 10 };

/// Resolves, in the page, with the times from the first event of type to
/// the next preview drawn: the diffusion's face, shown first (quick), and
/// the search's (ready).
const armed = (type) =>
  page.evaluate((type) => {
    window.measured = new Promise((resolve) => {
      let from = null, quick = null;
      document.addEventListener(type, () => (from ??= performance.now()), { capture: true, once: true });
      const preview = document.getElementById('preview-new');
      new MutationObserver((records, observer) => {
        if (from === null) return;
        if (quick === null && records.some((r) => r.attributeName === 'data-quick') &&
            preview.hasAttribute('data-quick')) {
          requestAnimationFrame(() => (quick ??= performance.now() - from));
        }
        if (!preview.hasAttribute('data-ready')) return;  // not yet drawn
        observer.disconnect();
        requestAnimationFrame(() => {
          const ready = performance.now() - from;
          resolve({ quick: quick ?? ready, ready });
        });
      }).observe(preview, { attributes: true, attributeFilter: ['data-ready', 'data-quick'] });
    });
  }, type);

const dropped = [], droppedQuick = [];
for (let i = 0; i < reps; i++) {
  await armed('drop');
  await dropFile(page, photo, cell.x, cell.y);
  const { quick, ready } = await page.evaluate(() => window.measured);
  dropped.push(ready);
  droppedQuick.push(quick);
  if (i < reps - 1) {
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.getElementById('picture-dialog').open);
  }
}
report('a 4000 x 3000 JPEG dropped, to its first preview (diffusion)', droppedQuick, '300 ms');
report('  and to the search\'s face', dropped, '-');

async function cropMoves(name) {
  const moves = [], quickMoves = [];
  const box = await centreOf(page, '#crop-box');
  await page.mouse.move(box.x, box.y);
  await page.mouse.down();
  for (let i = 0; i < reps; i++) {
    await armed('pointermove');
    await page.mouse.move(box.x + (i % 2 ? 0 : 6), box.y + (i % 2 ? 0 : 4));
    const { quick, ready } = await page.evaluate(() => window.measured);
    moves.push(ready);
    quickMoves.push(quick);
  }
  await page.mouse.up();
  report(`${name}, first (diffusion)`, quickMoves, '50 ms');
  report('  and the search\'s face', moves, '-');
}
/// The brightness slider moved as a drag moves it: its value set, then the
/// 'input' event that the page listens for (studio/page/settings.js), in
/// turns between 0.2 and 0; it is left at 0.
async function sliderMoves(name) {
  const moves = [], quickMoves = [];
  const slide = (value) =>
    page.evaluate((value) => {
      const range = document.getElementById('setting-brightness');
      range.value = value;
      range.dispatchEvent(new Event('input', { bubbles: true }));
    }, value);
  for (let i = 0; i < reps; i++) {
    await armed('input');
    await slide(i % 2 ? '0' : '0.2');
    const { quick, ready } = await page.evaluate(() => window.measured);
    moves.push(ready);
    quickMoves.push(quick);
  }
  if (reps % 2) {
    await armed('input');
    await slide('0');
    await page.evaluate(() => window.measured);
  }
  report(`${name}, first (diffusion)`, quickMoves, '50 ms');
  report('  and the search\'s face', moves, '-');
}
await page.waitForSelector('#crop-box:not([hidden])');
await cropMoves('a crop move, to its preview (crop 2400 x 3000)');
await sliderMoves('a slider move, to its preview (crop 2400 x 3000)');
const area = await centreOf(page, '#crop-box');
await page.mouse.move(area.x, area.y);
await armed('wheel');
await page.mouse.wheel({ deltaY: -1455 });  // 1.1^-14.55: a quarter as high
await page.evaluate(() => window.measured);
// The crop's size from the page's mugconvert line (--crop X,Y,W,H).
const cropSize = /--crop \d+,\d+,(\d+),(\d+)/.exec(await page.$eval('#convert-arguments', (e) => e.textContent)).slice(1).join(' x ');
await cropMoves(`a crop move, to its preview (crop ${cropSize})`);
await page.keyboard.press('Escape');

// Save and its floor taken in turns, so that both meet the disk in the same
// moods; the floor writes a copy of the bank beside it.
const saves = [], inStudio = [], floor = [];
const floorBank = path.join(work, 'floor.s5');
writeFileSync(floorBank, randomBank(99));
const pixels = new Uint8Array(5120);
for (let i = 0; i < reps; i++) {
  pixels.fill(i % 8);
  const headers = { 'X-Mug-Token': studio.token };
  await fetch(`http://127.0.0.1:${studio.port}/api/faces/1`, { method: 'PUT', headers, body: pixels });
  const start = performance.now();
  const response = await fetch(`http://127.0.0.1:${studio.port}/api/save`, { method: 'POST', headers });
  await response.arrayBuffer();
  saves.push(performance.now() - start);
  inStudio.push(Number(/dur=([0-9.]+)/.exec(response.headers.get('server-timing'))[1]));
  if (!response.ok) throw new Error(`Save failed: ${response.status}`);
  const us = execFileSync(path.join(process.env.MUG_BUILD, 'bench/mugbench_save_floor'), [floorBank, '1'], { encoding: 'utf8' });
  floor.push(Number(us.trim()) / 1000);
}
// The page's small requests while the studio works on a picture: a face
// sent and the bank's description asked for, each started a moment after
// the photo was sent (its decode, its view and the face finder, which the
// workers do while the server goes on answering).
const headers = { 'X-Mug-Token': studio.token };
const api = (method, target, body) => fetch(`http://127.0.0.1:${studio.port}${target}`, { method, headers, body });
const photoBytes = readFileSync(photo);
const small = [], pictures = [];
for (let i = 0; i < reps; i++) {
  const start = performance.now();
  const taken = api('POST', '/api/picture', new Blob([photoBytes])).then(async (response) => {
    await response.arrayBuffer();
    pictures.push(performance.now() - start);
  });
  await new Promise((resolve) => setTimeout(resolve, 50));
  const from = performance.now();
  await (await api('PUT', '/api/faces/2', pixels)).arrayBuffer();
  await (await api('GET', '/api/bank')).arrayBuffer();
  small.push((performance.now() - from) / 2);
  await taken;
}
// The bank's description while 40 uploads of that photo are under way:
// their decodes and face searches run on the pictures' own workers.
const underLoad = [], loadDone = [];
for (let i = 0; i < reps; i++) {
  const start = performance.now();
  const uploads = Array.from({ length: 40 }, () => api('POST', '/api/picture', new Blob([photoBytes])).then((response) => response.arrayBuffer()));
  await new Promise((resolve) => setTimeout(resolve, 100));
  const from = performance.now();
  await (await api('GET', '/api/bank')).arrayBuffer();
  underLoad.push(performance.now() - from);
  await Promise.all(uploads);
  loadDone.push(performance.now() - start);
}
await stopStudio(studio);
await browser.close();
report('a small request while a photo is taken in', small, '50 ms');
report('  the photo taken in (decoded, its face found)', pictures, '-');
report('/api/bank while 40 photos are taken in', underLoad, '100 ms');
report('  the 40 photos taken in', loadDone, '-');

report('Save (request to answer)', saves, '1.2 x floor');
report('  of which: in the studio (Server-Timing)', inStudio, '-');
report('floor: the bank written (WriteBankFile)', floor, '-');
console.log(`  Save over its floor: ${(median(saves) / median(floor)).toFixed(2)} x (in the studio: ${(median(inStudio) / median(floor)).toFixed(2)} x)`);
