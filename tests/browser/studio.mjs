// What the studio's browser tests, its screenshot and its benchmark share:
// the programs under test, a studio started on a bank of its own, Debian's
// chromium driven by puppeteer-core, and the bank's slot format read back
// independently of the programs.
//
// The programs come from the environment: MUG_STUDIO, MUG_CONVERT and
// MUG_EXPORT name them (the Linux build's by default); with
// MUG_WINE_PREFIX set they are Windows programs, run under Wine in that
// prefix, and the paths given to them are Wine's (Z:\...).
import { execFile, execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import puppeteer from 'puppeteer-core';

export { puppeteer };

const here = path.dirname(fileURLToPath(import.meta.url));
export const sourceRoot = path.resolve(here, '../..');
const build = process.env.MUG_BUILD || path.join(sourceRoot, 'build/native');
const winePrefix = process.env.MUG_WINE_PREFIX || '';
const exe = winePrefix ? '.exe' : '';

export const programs = {
  studio: process.env.MUG_STUDIO || path.join(build, `studio/mugstudio${exe}`),
  convert: process.env.MUG_CONVERT || path.join(build, `converter/mugconvert${exe}`),
  export: process.env.MUG_EXPORT || path.join(build, `exporter/mugexport${exe}`),
};
export const onWine = winePrefix !== '';

export const kFaces = 783;
export const kSlotSize = 1920;
export const kBankSize = kFaces * kSlotSize;

/// A path as the program under test takes it.
export function programPath(file) {
  if (!onWine) return file;
  return path.isAbsolute(file) ? `Z:${file.replaceAll('/', '\\')}` : file.replaceAll('/', '\\');
}

function command(program, args) {
  return onWine
    ? [path.join(sourceRoot, 'scripts/wine-run'), [winePrefix, program, ...args]]
    : [program, args];
}

/// Runs a program to its end; its standard output.
export async function run(program, args) {
  const [file, argv] = command(program, args);
  const { stdout } = await promisify(execFile)(file, argv, { maxBuffer: 1 << 24 });
  return stdout;
}

export function scratchFolder(name) {
  const base = process.env.MUG_TEST_TMP || tmpdir();
  return mkdtempSync(path.join(base, `${name}-`));
}

export function removeFolder(folder) {
  rmSync(folder, { recursive: true, force: true });
}

/// Starts the studio on bank (a path, taken from cwd when relative)
/// without a browser, with more arguments when args has them; resolves to
/// {url, port, token, process, output()} once it listens.
/// With fileLimit (Linux only), the studio may open at most that many
/// descriptors, as under `ulimit -n`.
export function startStudio(bank, { cwd, args = [], fileLimit } = {}) {
  let [file, argv] = command(programs.studio, ['--bank', programPath(bank), ...args, '--no-browser']);
  if (fileLimit !== undefined) {
    [file, argv] = ['bash', ['-c', `ulimit -n ${Number(fileLimit)} && exec "$0" "$@"`, file, ...argv]];
  }
  // Its console in English, whatever the machine's language: the address is
  // read from its line.
  const env = { ...process.env, LC_ALL: '', LC_MESSAGES: 'en_US.UTF-8' };
  const child = spawn(file, argv, { cwd, env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the studio did not start:\n${output}`)), 60_000);
    const take = (chunk) => {
      output += chunk;
      const match = /The studio is at (http:\/\/127\.0\.0\.1:(\d+)\/#token=([0-9a-f]+))/.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve({ url: match[1], port: Number(match[2]), token: match[3], process: child, output: () => output });
      }
    };
    child.stdout.on('data', take);
    child.stderr.on('data', take);
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the studio ended (${code}):\n${output}`));
    });
  });
}

/// Stops a studio: Quit, as the page asks; killed when it does not end.
export async function stopStudio(studio) {
  if (studio.process.exitCode !== null) return;
  const ended = new Promise((resolve) => studio.process.once('exit', resolve));
  try {
    await fetch(`http://127.0.0.1:${studio.port}/api/quit`, { method: 'POST', headers: { 'X-Mug-Token': studio.token } });
  } catch {
    // it may have stopped already
  }
  const timer = setTimeout(() => studio.process.kill('SIGKILL'), 10_000);
  await ended;
  clearTimeout(timer);
}

export async function launchBrowser() {
  const executablePath = process.env.MUG_CHROMIUM || '/usr/bin/chromium';
  if (!existsSync(executablePath)) throw new Error(`no chromium at ${executablePath} (Debian's package chromium)`);
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-timer-throttling'];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath, headless: true, args, protocolTimeout: 120_000 });
}

/// A page of the studio, its grid drawn.
export async function openStudio(browser, studio, viewport = { width: 1400, height: 900 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  await page.goto(studio.url);
  await page.waitForSelector('body[data-ready]', { timeout: 60_000 });
  // Every face drawn, not only those in sight.
  await page.waitForSelector('#grid[data-complete]', { timeout: 60_000 });
  return page;
}

/// Colour index of pixel (x, y) of face n (1 to 783) of a bank's bytes:
/// row y of the slot is 8 groups of 3 bytes, byte p of a group holding bit
/// p of its 8 pixels' indices, the leftmost pixel in bit 7.
export function slotPixel(bank, n, x, y) {
  const group = (n - 1) * kSlotSize + y * 24 + Math.floor(x / 8) * 3;
  const bit = 7 - (x % 8);
  return ((bank[group] >> bit) & 1) | (((bank[group + 1] >> bit) & 1) << 1) | (((bank[group + 2] >> bit) & 1) << 2);
}

/// The bank's default colour of an index: bit 0 blue, bit 1 red, bit 2 green.
export function colourOf(index) {
  return [index & 2 ? 255 : 0, index & 4 ? 255 : 0, index & 1 ? 255 : 0];
}

/// A bank of random faces, the same for the same seed.
export function randomBank(seed) {
  const bank = Buffer.alloc(kBankSize);
  let state = seed >>> 0 || 1;
  for (let i = 0; i < bank.length; i++) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    bank[i] = state & 0xff;
  }
  return bank;
}

/// The faces whose pixels differ between two banks: [{n, x, y, from, to}].
export function pixelChanges(before, after) {
  const changes = [];
  for (let n = 1; n <= kFaces; n++) {
    const offset = (n - 1) * kSlotSize;
    if (before.subarray(offset, offset + kSlotSize).equals(after.subarray(offset, offset + kSlotSize))) continue;
    for (let y = 0; y < 80; y++) {
      for (let x = 0; x < 64; x++) {
        const from = slotPixel(before, n, x, y), to = slotPixel(after, n, x, y);
        if (from !== to) changes.push({ n, x, y, from, to });
      }
    }
  }
  return changes;
}

export const readBank = (file) => readFileSync(file);

/// A picture of python3-skimage's data (astronaut.png: a photograph with a
/// face): from the folder MUG_SKIMAGE_DATA names (where the build fetched
/// them), else from its Debian package, fetched with apt-get download into
/// folder/debs and unpacked there, not installed; null when it cannot be
/// fetched.
export function skimagePicture(name, folder) {
  const fetched = process.env.MUG_SKIMAGE_DATA && path.join(process.env.MUG_SKIMAGE_DATA, name);
  if (fetched && existsSync(fetched)) return fetched;
  const debs = path.join(folder, 'debs');
  const data = path.join(debs, 'skimage/usr/lib/python3/dist-packages/skimage/data');
  if (!existsSync(data)) {
    mkdirSync(debs, { recursive: true });
    try {
      execFileSync('sh', ['-c', 'apt-get download python3-skimage && dpkg-deb -x python3-skimage_*.deb skimage'], { cwd: debs, stdio: 'ignore' });
    } catch {
      return null;
    }
  }
  const file = path.join(data, name);
  return existsSync(file) ? file : null;
}

/// Drops a file (or several: an array) on the point (x, y) of the page, as
/// the system's drag and drop does (CDP Input.dispatchDragEvent).
export async function dropFile(page, file, x, y) {
  const session = await page.createCDPSession();
  const files = (Array.isArray(file) ? file : [file]).map((f) => path.resolve(f));
  const data = { items: [], files, dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await session.send('Input.dispatchDragEvent', { type, x, y, data });
  }
  await session.detach();
}

/// Face n scrolled into sight in a grid (which: 'grid', the working bank's,
/// or 'otherGrid'): the rectangle of its picture on the page, in CSS pixels.
export async function faceRect(page, n, which = 'grid') {
  return page.evaluate(
    (n, which) => {
      const grid = globalThis.mugstudio[which];
      const cell = grid.cellRect(n);
      grid.element.scrollTop = cell.y - 8;
      grid.paint();
      const box = grid.canvas.getBoundingClientRect();
      return { x: box.left + cell.x, y: box.top + cell.y - grid.element.scrollTop, width: cell.width, height: cell.height };
    },
    n,
    which,
  );
}

/// Clicks face n in a grid, with modifiers held ('Shift', 'Control').
export async function clickFace(page, n, { which = 'grid', holding = [] } = {}) {
  const rect = await faceRect(page, n, which);
  for (const key of holding) await page.keyboard.down(key);
  await page.mouse.click(rect.x + rect.width / 2, rect.y + rect.height / 2);
  for (const key of holding) await page.keyboard.up(key);
}

/// The pixels of face n as a grid shows them: [r, g, b] of each face
/// pixel, top row first, read off the grid's canvas.
export async function gridPixels(page, n, which = 'grid') {
  await faceRect(page, n, which);
  return page.evaluate(
    (n, which) => {
      const grid = globalThis.mugstudio[which];
      const cell = grid.cellRect(n);
      const ratio = grid.canvas.width / grid.element.clientWidth;
      const top = grid.element.scrollTop;
      const x0 = cell.x * ratio, y0 = (cell.y - top) * ratio, step = grid.zoom * ratio;
      const image = grid.context.getImageData(0, 0, grid.canvas.width, grid.canvas.height);
      const pixels = [];
      for (let y = 0; y < 80; y++) {
        for (let x = 0; x < 64; x++) {
          const at = (Math.floor(y0 + (y + 0.5) * step) * image.width + Math.floor(x0 + (x + 0.5) * step)) * 4;
          pixels.push([image.data[at], image.data[at + 1], image.data[at + 2]]);
        }
      }
      return pixels;
    },
    n,
    which,
  );
}

/// Drags with the mouse from one point of the page to another, as a user
/// does (HTML5 drag and drop): the browser's drag is caught when it starts
/// (CDP Input.setInterceptDrags) with the data that the page gave it, and
/// then dropped at the other point.
export async function dragBetween(page, from, to) {
  const session = await page.createCDPSession();
  await session.send('Input.setInterceptDrags', { enabled: true });
  const started = new Promise((resolve) => session.once('Input.dragIntercepted', ({ data }) => resolve(data)));
  const mouse = (type, { x, y }) => session.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', buttons: type === 'mouseReleased' ? 0 : 1, clickCount: 1 });
  await mouse('mouseMoved', from);
  await mouse('mousePressed', from);
  for (let i = 1; i <= 5; i++) await mouse('mouseMoved', { x: from.x + i * 4, y: from.y + i * 4 });
  const data = await started;
  for (const type of ['dragEnter', 'dragOver', 'drop']) await session.send('Input.dispatchDragEvent', { type, ...to, data });
  await mouse('mouseReleased', to);
  await session.send('Input.setInterceptDrags', { enabled: false });
  await session.detach();
}

/// The centre of an element, in the page's CSS pixels.
export async function centreOf(page, selector) {
  const box = await (await page.$(selector)).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}
