// The face editor in a real browser (Debian's chromium, headless): its
// tools driven with the mouse and the keys as a user drives them, on a bank
// of known pixels. After each step the editor must show the face that the
// page's own pixel functions (studio/page/pixels.js, tested on their own)
// make of the face before it; each step is then undone and redone, one key
// a step, and the bank saved is read back and compared. Also the help, the
// views at 1x and 2x, and the reference picture over the face.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';

// The page's modules, made for the bank as the studio describes it.
import '../../studio/page/fixtures.js';
import {
  checker,
  cut,
  fill,
  flipAcross,
  flipDown,
  linePoints,
  mirrored,
  move,
  paste,
  penPoints,
  plot,
  rectanglePoints,
  shift,
  solid,
} from '../../studio/page/pixels.js';
import { kKeys } from '../../studio/page/tools.js';
import {
  clickFace,
  colourOf,
  dropFile,
  faceRect,
  kSlotSize,
  launchBrowser,
  openStudio,
  pixelChanges,
  randomBank,
  readBank,
  removeFolder,
  scratchFolder,
  slotPixel,
  startStudio,
  stopStudio,
} from './studio.mjs';
import { kPixels } from '../../studio/page/shape.js';

// Faces 5 and 6 are black; the others random.
const kBlack = [5, 6];

let browser;
let folder, bankPath, bank, studio;

before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

beforeEach(async () => {
  folder = scratchFolder('editor');
  bankPath = path.join(folder, 'mugstore.s5');
  bank = randomBank(4321);
  for (const n of kBlack) bank.fill(0, (n - 1) * kSlotSize, n * kSlotSize);
  writeFileSync(bankPath, bank);
  studio = await startStudio(bankPath);
});
afterEach(async () => {
  await stopStudio(studio);
  removeFolder(folder);
});

/// Face n of a bank's bytes as colour indices, top row first.
function slotFace(bytes, n) {
  const pixels = new Uint8Array(kPixels);
  for (let y = 0; y < 80; y++) {
    for (let x = 0; x < 64; x++) pixels[y * 64 + x] = slotPixel(bytes, n, x, y);
  }
  return pixels;
}

/// The studio's page, with a reader of the editor's canvas: the colour
/// index at the centre of each face pixel, or its [r, g, b].
async function open() {
  const page = await openStudio(browser, studio);
  await page.evaluate(() => {
    globalThis.editorColours = () => {
      const canvas = document.getElementById('canvas');
      const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
      const scale = canvas.width / 64;
      const colours = [];
      for (let y = 0; y < 80; y++) {
        for (let x = 0; x < 64; x++) {
          const at = (Math.floor((y + 0.5) * scale) * canvas.width + Math.floor((x + 0.5) * scale)) * 4;
          colours.push([data[at], data[at + 1], data[at + 2]]);
        }
      }
      return colours;
    };
    // The bank's colours: bit 0 blue, bit 1 red, bit 2 green.
    globalThis.editorIndices = () => editorColours().map(([r, g, b]) => (b ? 1 : 0) | (r ? 2 : 0) | (g ? 4 : 0));
  });
  return page;
}

const shownFace = async (page) => Uint8Array.from(await page.evaluate(() => editorIndices()));

/// The face as the editor shows it with the reference hidden.
const shownFaceWithout = async (page) => {
  assert.equal(await page.$eval('#canvas', (e) => e.dataset.reference), 'hidden');
  return shownFace(page);
};

/// The pixels where two faces differ, the first few of them.
function differing(shown, expected) {
  const found = [];
  for (let i = 0; i < kPixels; i++) if (shown[i] !== expected[i]) found.push(`${i % 64},${Math.floor(i / 64)}: ${shown[i]} for ${expected[i]}`);
  return `${found.length} pixels differ (${found.slice(0, 6).join('; ')})`;
}

/// Waits until the editor shows the face expected.
async function expectShown(page, expected, what) {
  try {
    await page.waitForFunction((pixels) => editorIndices().every((index, i) => index === pixels[i]), { timeout: 20_000 }, [...expected]);
  } catch {
    assert.fail(`${what}: ${differing(await shownFace(page), expected)}`);
  }
}

/// A point of face pixel (x, y) on the editor's canvas, in the page: its
/// centre, or with a third number, that share of the pixel from its
/// top-left corner.
async function pixelPoint(page, [x, y, within = 0.5]) {
  const box = await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const rect = canvas.getBoundingClientRect();
    return { left: rect.left + canvas.clientLeft, top: rect.top + canvas.clientTop, scale: canvas.clientWidth / 64 };
  });
  return { x: box.left + (x + within) * box.scale, y: box.top + (y + within) * box.scale };
}

/// A button pressed on the first pixel of way, the pointer moved to each
/// next pixel in one move, and released on the last.
async function drag(page, way, { button = 'left' } = {}) {
  const start = await pixelPoint(page, way[0]);
  await page.mouse.move(start.x, start.y);
  await page.mouse.down({ button });
  for (const pixel of way.slice(1)) {
    const at = await pixelPoint(page, pixel);
    await page.mouse.move(at.x, at.y);
  }
  await page.mouse.up({ button });
}

/// A key as the table names it: "L", "Shift+R", "Ctrl+Z", "[", "Shift+ArrowLeft".
async function key(page, name) {
  const parts = name.length > 1 ? name.split('+') : [name];
  const main = parts.pop();
  const modifiers = parts.map((part) => ({ Ctrl: 'Control', Shift: 'Shift', Alt: 'Alt' })[part]);
  for (const modifier of modifiers) await page.keyboard.down(modifier);
  await page.keyboard.press(main.length === 1 ? main.toLowerCase() : main);
  for (const modifier of modifiers.reverse()) await page.keyboard.up(modifier);
}

const point = ([x, y]) => ({ x, y });
const textOf = (page, selector) => page.$eval(selector, (e) => e.textContent);

async function save(page) {
  await page.$eval('#message', (e) => (e.textContent = ''));
  await page.click('#save');
  await page.waitForFunction(() => /^Saved /.test(document.getElementById('message').textContent));
}

/// The steps of one session: each done, checked in the editor and kept
/// ({n, before, after}); then all undone one Ctrl+Z a step, the editor
/// showing each face as it was, and redone (Ctrl+Y and Ctrl+Shift+Z
/// taking turns), each face as the step made it.
class Steps {
  constructor(page) {
    this.page = page;
    this.steps = [];
  }

  async step(n, what, action, makeAfter) {
    const before = this.steps.findLast((s) => s.n === n)?.after ?? slotFace(bank, n);
    const after = makeAfter(before.slice());
    assert.notDeepEqual(after, before, `${what} changes the face`);
    await action();
    await expectShown(this.page, after, what);
    this.steps.push({ n, what, before, after });
    return after;
  }

  async undoAndRedo() {
    for (const { n, what, before } of [...this.steps].reverse()) {
      await key(this.page, 'Ctrl+Z');
      await expectShown(this.page, before, `${what}, undone`);
      assert.equal(await textOf(this.page, '#face-number'), String(n), `${what}, undone`);
    }
    assert.equal(await this.page.$eval('#undo', (e) => e.disabled), true, 'every step undone');
    for (const [i, { n, what, after }] of this.steps.entries()) {
      await key(this.page, i % 2 === 0 ? 'Ctrl+Y' : 'Ctrl+Shift+Z');
      await expectShown(this.page, after, `${what}, redone`);
      assert.equal(await textOf(this.page, '#face-number'), String(n), `${what}, redone`);
    }
    assert.equal(await this.page.$eval('#redo', (e) => e.disabled), true, 'every step redone');
  }

  /// The bank saved: the faces as the last steps left them, the others as they were.
  async assertSaved() {
    await save(this.page);
    const saved = readBank(bankPath);
    const faces = [...new Set(this.steps.map((s) => s.n))];
    for (const n of faces) assert.deepEqual(slotFace(saved, n), this.steps.findLast((s) => s.n === n).after, `face ${n} saved`);
    assert.deepEqual([...new Set(pixelChanges(bank, saved).map((change) => change.n))], faces);
  }
}

describe('the tools', () => {
  test('line, rectangles, the right button, the pen sizes and a mirrored stroke', async () => {
    const page = await open();
    const n = 5;
    await clickFace(page, n);
    await page.click('.swatch[data-colour="2"]');
    await page.click('.swatch[data-colour="6"]', { button: 'right' });
    assert.deepEqual(await page.$eval('#palette', (e) => [e.dataset.first, e.dataset.second]), ['2', '6']);
    const steps = new Steps(page);

    await key(page, 'L');
    await steps.step(n, 'a line, the pointer wandering first', () => drag(page, [[3, 4], [40, 60], [20, 15]]),
      (face) => plot(face, linePoints({ x: 3, y: 4 }, { x: 20, y: 15 }), solid(2)));
    await key(page, 'R');
    await steps.step(n, 'a rectangle', () => drag(page, [[40, 20], [60, 70], [25, 5]]),
      (face) => plot(face, rectanglePoints({ x: 25, y: 5 }, { x: 40, y: 20 }, false), solid(2)));
    await key(page, 'Shift+R');
    await steps.step(n, 'a filled rectangle with the right button', () => drag(page, [[45, 30], [50, 40]], { button: 'right' }),
      (face) => plot(face, rectanglePoints({ x: 45, y: 30 }, { x: 50, y: 40 }, true), solid(6)));

    await key(page, 'P');
    for (let i = 0; i < 3; i++) await key(page, ']');
    assert.equal(await textOf(page, '#pen'), 'Pen 3');
    await key(page, 'M');
    assert.equal(await page.$eval('#mirror', (e) => e.getAttribute('aria-pressed')), 'true');
    await steps.step(n, 'a mirrored stroke of the pen of 3', () => drag(page, [[5, 50], [12, 58]]),
      (face) => plot(face, mirrored(linePoints({ x: 5, y: 50 }, { x: 12, y: 58 }).flatMap((at) => penPoints(at, 3))), solid(2)));
    await key(page, 'M');
    await key(page, '[');
    assert.equal(await textOf(page, '#pen'), 'Pen 2');
    await steps.step(n, 'a dot of the pen of 2 with the right button', () => drag(page, [[30, 70]], { button: 'right' }),
      (face) => plot(face, penPoints({ x: 30, y: 70 }, 2), solid(6)));
    await key(page, '[');
    await key(page, '[');
    assert.equal(await textOf(page, '#pen'), 'Pen 1');
    // Its end pressed just inside the last pixel's top-left corner.
    await steps.step(n, 'a stroke of the pen of 1 to the last column and row', () => drag(page, [[60, 76], [63, 79, 0.1]]),
      (face) => plot(face, linePoints({ x: 60, y: 76 }, { x: 63, y: 79 }), solid(2)));

    await steps.undoAndRedo();
    await steps.assertSaved();
    assert.deepEqual(page.errors, []);
  });

  test('the dither brush and the fills, with two colours chosen and swapped', async () => {
    const page = await open();
    const n = 6;
    await clickFace(page, n);
    await page.click('.swatch[data-colour="1"]');
    await page.click('.swatch[data-colour="3"]', { button: 'right' });
    await key(page, 'X');
    assert.deepEqual(await page.$eval('#palette', (e) => [e.dataset.first, e.dataset.second]), ['3', '1']);
    const marked = await page.$$eval('.swatch.first, .swatch.second', (list) => list.map((e) => [e.dataset.colour, e.classList.contains('first') ? 'first' : 'second']));
    assert.deepEqual(marked, [['1', 'second'], ['3', 'first']]);
    const steps = new Steps(page);

    await key(page, 'D');
    await steps.step(n, 'the dither brush', () => drag(page, [[0, 2], [20, 2]]),
      (face) => plot(face, linePoints({ x: 0, y: 2 }, { x: 20, y: 2 }), checker(3, 1)));
    await steps.step(n, 'the dither brush with the right button', () => drag(page, [[0, 4], [9, 4]], { button: 'right' }),
      (face) => plot(face, linePoints({ x: 0, y: 4 }, { x: 9, y: 4 }), checker(1, 3)));
    await key(page, 'R');
    await steps.step(n, 'a rectangle around an area', () => drag(page, [[10, 20], [30, 40]]),
      (face) => plot(face, rectanglePoints({ x: 10, y: 20 }, { x: 30, y: 40 }, false), solid(3)));
    await key(page, 'Shift+F');
    await steps.step(n, 'the pattern fill inside it', () => drag(page, [[20, 30]]),
      (face) => fill(face, [{ x: 20, y: 30 }], checker(3, 1)));
    await key(page, 'F');
    await steps.step(n, 'the fill outside it with the right button', () => drag(page, [[0, 79]], { button: 'right' }),
      (face) => fill(face, [{ x: 0, y: 79 }], solid(1)));
    await key(page, '5');
    assert.equal(await page.$eval('#palette', (e) => e.dataset.first), '5');
    await steps.step(n, 'the fill of one pixel of the pattern, its neighbours touching at corners only', () => drag(page, [[20, 30]]),
      (face) => fill(face, [{ x: 20, y: 30 }], solid(5)));
    // The picker takes a pixel's colour for the button's; then the pencil
    // is the tool again.
    await key(page, 'I');
    await drag(page, [[0, 79]]);
    assert.equal(await page.$eval('.tool.active', (e) => e.dataset.tool), 'pencil');
    await key(page, 'I');
    await drag(page, [[20, 30]], { button: 'right' });
    assert.deepEqual(await page.$eval('#palette', (e) => [e.dataset.first, e.dataset.second]), ['1', '5']);
    assert.equal(await page.$eval('.tool.active', (e) => e.dataset.tool), 'pencil');
    await steps.step(n, 'the pencil in the colour picked', () => drag(page, [[20, 29], [20, 31]]),
      (face) => plot(face, linePoints({ x: 20, y: 29 }, { x: 20, y: 31 }), solid(1)));

    await steps.undoAndRedo();
    await steps.assertSaved();
    assert.deepEqual(page.errors, []);
  });

  test('the flips and the shifts, what leaves one side coming in at the other', async () => {
    const page = await open();
    const n = 7;
    await clickFace(page, n);
    await page.focus('#canvas');
    const steps = new Steps(page);
    const cases = [
      ['Shift+H', flipAcross],
      ['Shift+V', flipDown],
      ['Shift+ArrowRight', (face) => shift(face, 1, 0)],
      ['Shift+ArrowRight', (face) => shift(face, 1, 0)],
      ['Shift+ArrowDown', (face) => shift(face, 0, 1)],
      ['Shift+ArrowLeft', (face) => shift(face, -1, 0)],
      ['Shift+ArrowUp', (face) => shift(face, 0, -1)],
      ['Shift+ArrowUp', (face) => shift(face, 0, -1)],
    ];
    for (const [name, command] of cases) await steps.step(n, name, () => key(page, name), command);
    await steps.undoAndRedo();
    await steps.assertSaved();
    assert.deepEqual(page.errors, []);
  });

  test('a selection moved by dragging, copied, pasted into another face at the same place, and cleared', async () => {
    const page = await open();
    await clickFace(page, 8);
    await page.click('.swatch[data-colour="5"]', { button: 'right' });
    const steps = new Steps(page);
    const selection = () => page.evaluate(() => globalThis.mugstudio.editor.selection);

    await key(page, 'S');
    await drag(page, [[10, 10], [15, 20], [19, 14]]);
    assert.deepEqual(await selection(), { x: 10, y: 10, width: 10, height: 5 });
    await expectShown(page, slotFace(bank, 8), 'selecting changes nothing');
    const moved = await steps.step(8, 'the selection moved', () => drag(page, [[12, 12], [30, 50], [22, 30]]),
      (face) => move(face, { x: 10, y: 10, width: 10, height: 5 }, 10, 18, 5));
    const rect = { x: 20, y: 28, width: 10, height: 5 };
    assert.deepEqual(await selection(), rect);
    await key(page, 'Ctrl+C');
    assert.equal(await textOf(page, '#message'), '10 × 5 pixels of face 8 copied.');

    await clickFace(page, 9);
    await page.focus('#canvas');
    await steps.step(9, 'the part pasted', () => key(page, 'Ctrl+V'), (face) => paste(face, cut(moved, rect), rect.x, rect.y));
    // Said once the studio has taken it, which may be after the face shows.
    await page.waitForFunction(() => document.getElementById('message').textContent === 'Pasted into face 9 at 20, 28.');
    assert.deepEqual(await selection(), rect);
    await steps.step(9, 'the selection cleared', () => key(page, 'Delete'),
      (face) => plot(face, rectanglePoints({ x: 20, y: 28 }, { x: 29, y: 32 }, true), solid(5)));
    // Let go, there is nothing for Delete to clear: no step.
    await key(page, 'Escape');
    assert.equal(await selection(), null);
    await key(page, 'Delete');

    await steps.undoAndRedo();
    await steps.assertSaved();
    assert.deepEqual(page.errors, []);
  });
});

describe('keys and state', () => {
  const selection = (page) => page.evaluate(() => globalThis.mugstudio.editor.selection);

  test('after a click on a face of the grid the keys draw in it; Ctrl+A selects the face, not the page; Ctrl+V in the grid pastes the pixels copied last', async () => {
    const page = await open();
    await clickFace(page, 8);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'grid');
    await key(page, 'L');
    await key(page, '2');
    const lined = plot(slotFace(bank, 8), linePoints({ x: 5, y: 5 }, { x: 20, y: 12 }), solid(2));
    await drag(page, [[5, 5], [20, 12]]);
    await expectShown(page, lined, 'a line in red');

    await clickFace(page, 9);
    await key(page, 'Ctrl+A');
    assert.deepEqual(await selection(page), { x: 0, y: 0, width: 64, height: 80 });
    assert.equal(await page.evaluate(() => String(getSelection())), '', 'no text of the page selected');
    const moved = move(slotFace(bank, 9), { x: 0, y: 0, width: 64, height: 80 }, 1, 2, 7);
    await drag(page, [[30, 40], [31, 42]]);
    await expectShown(page, moved, 'the whole face moved');
    const rect = { x: 1, y: 2, width: 63, height: 78 };
    assert.deepEqual(await selection(page), rect);
    await key(page, 'Ctrl+C');

    await clickFace(page, 10);
    await key(page, 'Ctrl+V');
    await expectShown(page, paste(slotFace(bank, 10), cut(moved, rect), 1, 2), 'the pixels pasted into face 10');
    await page.waitForFunction(() => document.getElementById('message').textContent === 'Pasted into face 10 at 1, 2.');
    assert.deepEqual(page.errors, []);
  });

  test('Alt+click picks, Shift holds a line to a row; arrows nudge the selection, Shift+arrows move its pixels; undo and redo put the selection back with them', async () => {
    const page = await open();
    await clickFace(page, 8);
    const face = slotFace(bank, 8);
    const picked = face[3 * 64 + 3];
    await page.keyboard.down('Alt');
    await drag(page, [[3, 3]]);
    await page.keyboard.up('Alt');
    assert.deepEqual(await page.evaluate(() => [globalThis.mugstudio.editor.colours[0], globalThis.mugstudio.editor.tool.id]), [picked, 'pencil']);
    await expectShown(page, face, 'picking changes nothing');

    await key(page, 'L');
    const start = await pixelPoint(page, [10, 10]), end = await pixelPoint(page, [30, 14]);
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.keyboard.down('Shift');
    await page.mouse.move(end.x, end.y);
    await page.mouse.up();
    await page.keyboard.up('Shift');
    const lined = plot(face.slice(), linePoints({ x: 10, y: 10 }, { x: 30, y: 10 }), solid(picked));
    await expectShown(page, lined, 'the line held to its row');

    await key(page, 'S');
    await drag(page, [[5, 40], [14, 49]]);
    for (const name of ['ArrowRight', 'ArrowRight', 'ArrowDown']) await key(page, name);
    const nudged = { x: 7, y: 41, width: 10, height: 10 };
    assert.deepEqual(await selection(page), nudged);
    await expectShown(page, lined, 'a nudge moves no pixel');
    await key(page, 'Shift+ArrowLeft');
    const shifted = move(lined, nudged, -1, 0, 7);
    await expectShown(page, shifted, "the selection's pixels one to the left");
    const left = { ...nudged, x: 6 };
    assert.deepEqual(await selection(page), left);
    await drag(page, [[10, 45], [20, 50]]);
    const dragged = move(shifted, left, 10, 5, 7);
    await expectShown(page, dragged, 'the selection dragged');
    assert.deepEqual(await selection(page), { ...left, x: 16, y: 46 });

    for (const [name, shown, rect] of [['Ctrl+Z', shifted, left], ['Ctrl+Z', lined, nudged], ['Ctrl+Y', shifted, left]]) {
      await key(page, name);
      await expectShown(page, shown, name);
      assert.deepEqual(await selection(page), rect, `the selection after ${name}`);
    }
    await key(page, 'Ctrl+C');
    assert.deepEqual(await page.evaluate(() => { const { x, y } = globalThis.mugstudio.editor.clip; return { x, y }; }), { x: 6, y: 41 }, 'copied where the selection is');
    await key(page, 'Ctrl+D');
    assert.equal(await selection(page), null);
    assert.deepEqual(page.errors, []);
  });

  test('Revert follows the face open', async () => {
    const page = await open();
    const revertOff = () => page.$eval('#revert', (e) => e.disabled);
    await clickFace(page, 8);
    await drag(page, [[1, 1], [9, 1]]);
    await page.waitForFunction(() => !document.getElementById('revert').disabled);
    for (const [n, off] of [[9, true], [8, false], [783, true]]) {
      await clickFace(page, n);
      assert.equal(await revertOff(), off, `face ${n}`);
    }
    await clickFace(page, 8);
    await page.click('#revert');
    await expectShown(page, slotFace(bank, 8), 'face 8 reverted');
    await page.waitForFunction(() => document.getElementById('revert').disabled);
    await page.waitForFunction(() => document.getElementById('message').textContent === 'Face 8 is as it was saved.');
  });
});

describe('beside the face', () => {
  test('the help lists every key of the table; the views at 1x and 2x show the face as it is', async () => {
    const page = await open();
    const expected = [];
    for (const where of ['editor', 'grid', 'page']) {
      for (const row of kKeys.filter((r) => r.where === where)) expected.push([row.key, row.does]);
    }
    const helpRows = () => page.$$eval('#help-list tr', (rows) => rows.map((row) => [row.cells[0].textContent, row.cells[1].textContent]));
    const ways = [
      ['? with the grid focused', () => key(page, '?')],
      ['the Help button', () => page.click('#help')],
      ['? with the editor focused', async () => {
        await page.focus('#canvas');
        await key(page, '?');
      }],
    ];
    for (const [what, show] of ways) {
      await show();
      await page.waitForSelector('#help-dialog[open]');
      assert.deepEqual(await helpRows(), expected, what);
      assert.deepEqual(await page.$$eval('#help-list h3', (list) => list.map((e) => e.textContent)), ['In the editor', 'In the grid', 'Anywhere'], what);
      await page.click('#help-dialog button[value="close"]');
      await page.waitForSelector('#help-dialog:not([open])');
    }

    /// The views' pixels against a face's colour indices: every pixel of
    /// the 1x view, every pixel of each 2x2 block of the 2x one.
    const viewsShow = async (face, what) => {
      const views = await page.evaluate(() => ['view-1x', 'view-2x'].map((id) => {
        const canvas = document.getElementById(id);
        return { width: canvas.width, data: [...canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data] };
      }));
      for (const [scale, view] of [[1, views[0]], [2, views[1]]]) {
        assert.equal(view.width, 64 * scale);
        for (let y = 0; y < 80 * scale; y++) {
          for (let x = 0; x < 64 * scale; x++) {
            const at = (y * view.width + x) * 4;
            const colour = colourOf(face[Math.floor(y / scale) * 64 + Math.floor(x / scale)]);
            if (view.data[at] !== colour[0] || view.data[at + 1] !== colour[1] || view.data[at + 2] !== colour[2]) {
              assert.fail(`${what}, ${scale}x: ${x},${y} is ${view.data.slice(at, at + 3)} for ${colour}`);
            }
          }
        }
      }
    };
    for (const n of [10, 783]) {
      await clickFace(page, n);
      await viewsShow(slotFace(bank, n), `face ${n}`);
    }
    await page.click('.swatch[data-colour="7"]');
    await drag(page, [[0, 0], [63, 79]]);
    const drawn = plot(slotFace(bank, 783), linePoints({ x: 0, y: 0 }, { x: 63, y: 79 }), solid(7));
    await expectShown(page, drawn, 'a line');
    await viewsShow(drawn, 'face 783 with a line');
    assert.deepEqual(page.errors, []);
  });
});

describe('the reference picture', () => {
  test("shows over the face the part of the picture it was made from, or a picture chosen; never in the face", async () => {
    // 2000 x 1000: a red of no colour of the bank's in its left 800
    // columns, a blue in the rest. The studio shows it at 1024 x 512; its
    // largest 4:5 region at the centre, which the face is made from, is
    // x 600 to 1400: red in its first quarter.
    const [red, blue] = [[176, 48, 96], [48, 96, 176]];
    const picture = path.join(folder, 'halves.png');
    execFileSync('convert', ['-size', '800x1000', `xc:rgb(${red})`, '-size', '1200x1000', `xc:rgb(${blue})`, '+append', picture]);
    const page = await open();
    const n = 12;
    const cell = await faceRect(page, n);
    await dropFile(page, picture, cell.x + 10, cell.y + 10);
    await page.waitForFunction(() => {
      const ready = document.getElementById('preview-new').dataset.ready;
      return ready !== undefined && ready === document.getElementById('picture-dialog').dataset.wanted;
    }, { timeout: 60_000 });
    assert.equal(await textOf(page, '#convert-arguments'), '--crop 600,0,800,1000');
    await page.click('#apply');
    await page.waitForFunction((n) => new RegExp(`face ${n} now`).test(document.getElementById('message').textContent), {}, n);
    assert.equal(await textOf(page, '#face-number'), String(n));
    const face = await shownFace(page);
    const alone = await page.evaluate(() => editorColours());
    const state = () => page.$eval('#canvas', (e) => [e.dataset.reference, document.getElementById('reference').getAttribute('aria-pressed')]);
    assert.deepEqual(await state(), ['hidden', 'false']);

    /// At pixel (x, y) of the face, what the canvas shows with the
    /// reference at an opacity over the face alone (the reference's colour
    /// there given), within a step of rounding.
    const blends = (colours, reference, opacity, [x, y]) => {
      const shown = colours[y * 64 + x], under = alone[y * 64 + x];
      return shown.every((value, i) => Math.abs(value - (opacity * reference[i] + (1 - opacity) * under[i])) <= 2);
    };
    // Pixels clear of the edge between red and blue, at x = 16.
    const reds = [[0, 0], [5, 40], [14, 79]], blues = [[18, 0], [40, 40], [63, 79]];
    const shownWith = async (opacity) => {
      await page.focus('#reference-opacity');
      await page.$eval('#reference-opacity', (e, value) => {
        e.value = value;
        e.dispatchEvent(new Event('input', { bubbles: true }));
      }, String(opacity * 100));
      return page.evaluate(() => editorColours());
    };

    await page.focus('#canvas');
    await key(page, 'T');
    await page.waitForSelector('#canvas[data-reference="shown"]');
    assert.deepEqual(await state(), ['shown', 'true']);
    const half = await page.evaluate(() => editorColours());
    assert.equal(half.filter((colour, i) => colour.every((value, j) => value === alone[i][j])).length, 0, 'the reference over every pixel');
    for (const at of reds) assert.ok(blends(half, red, 0.5, at), `red at ${at}, at 50 %: ${half[at[1] * 64 + at[0]]}`);
    for (const at of blues) assert.ok(blends(half, blue, 0.5, at), `blue at ${at}, at 50 %: ${half[at[1] * 64 + at[0]]}`);
    const whole = await shownWith(1);
    for (const at of reds) assert.ok(blends(whole, red, 1, at), `red at ${at}, at 100 %: ${whole[at[1] * 64 + at[0]]}`);
    for (const at of blues) assert.ok(blends(whole, blue, 1, at), `blue at ${at}, at 100 %: ${whole[at[1] * 64 + at[0]]}`);
    assert.deepEqual(await shownWith(0), alone, 'at 0 %, the face alone');
    await shownWith(0.5);
    // Never in the views beside it.
    for (const id of ['view-1x', 'view-2x']) {
      const view = await page.$eval(`#${id}`, (canvas) => {
        const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
        const scale = canvas.width / 64, indices = [];
        for (let i = 0; i < 64 * 80; i++) {
          const at = ((Math.floor(i / 64) * scale) * canvas.width + (i % 64) * scale) * 4;
          indices.push((data[at + 2] ? 1 : 0) | (data[at] ? 2 : 0) | (data[at + 1] ? 4 : 0));
        }
        return indices;
      });
      assert.deepEqual(Uint8Array.from(view), face, id);
    }

    await page.focus('#canvas');
    await key(page, 'T');
    assert.deepEqual(await state(), ['hidden', 'false']);
    assert.deepEqual(await page.evaluate(() => editorColours()), alone, 'hidden again, the face alone');
    await page.click('#reference');
    assert.deepEqual(await state(), ['shown', 'true']);
    await page.click('#reference');
    assert.deepEqual(await state(), ['hidden', 'false']);

    // Face 13 has none, until a picture is chosen for it: 200 x 100,
    // yellow in its left 100 columns, cyan in the rest; its largest 4:5
    // region at the centre, x 60 to 140, is yellow in its left half.
    await clickFace(page, 13);
    await page.focus('#canvas');
    await key(page, 'T');
    assert.match(await textOf(page, '#message'), /^Face 13 has no reference picture/);
    assert.deepEqual(await state(), ['hidden', 'false']);
    // A file that is no picture is said so, and nothing is shown.
    const broken = path.join(folder, 'broken.png');
    writeFileSync(broken, 'no picture');
    await (await page.$('#choose-reference')).uploadFile(broken);
    await page.waitForFunction(() => /^The reference picture of face 13 cannot be shown/.test(document.getElementById('message').textContent));
    assert.deepEqual(await state(), ['hidden', 'false']);
    const chosen = path.join(folder, 'chosen.png');
    execFileSync('convert', ['-size', '100x100', 'xc:yellow', '-size', '100x100', 'xc:cyan', '+append', chosen]);
    const other = await page.evaluate(() => editorColours());
    await (await page.$('#choose-reference')).uploadFile(chosen);
    await page.waitForSelector('#canvas[data-reference="shown"]');
    assert.equal(await textOf(page, '#message'), 'chosen.png is the reference picture of face 13.');
    assert.deepEqual(await state(), ['shown', 'true']);
    await shownWith(1);
    const yellowCyan = await page.evaluate(() => editorColours());
    for (const [x, y] of [[0, 0], [30, 79]]) assert.deepEqual(yellowCyan[y * 64 + x], [255, 255, 0], `yellow at ${x},${y}`);
    for (const [x, y] of [[33, 0], [63, 79]]) assert.deepEqual(yellowCyan[y * 64 + x], [0, 255, 255], `cyan at ${x},${y}`);
    assert.notDeepEqual(other, yellowCyan);

    // Face 12 keeps its own: its picture, hidden as it was left, at its
    // opacity of 50 %; face 13 its own at 100 %.
    await clickFace(page, n);
    assert.deepEqual(await state(), ['hidden', 'false']);
    assert.equal(await page.$eval('#reference-opacity', (e) => e.value), '50');
    await page.focus('#canvas');
    await key(page, 'T');
    await page.waitForSelector('#canvas[data-reference="shown"]');
    assert.ok(blends(await page.evaluate(() => editorColours()), red, 0.5, [5, 40]), 'face 12 with its red at 50 %');
    await clickFace(page, 13);
    assert.deepEqual(await state(), ['shown', 'true']);
    assert.equal(await page.$eval('#reference-opacity', (e) => e.value), '100');
    await clickFace(page, n);

    // Faces made in the review of several pictures have theirs too.
    const colours = { 20: [200, 120, 40], 21: [40, 200, 120] };
    const files = Object.entries(colours).map(([face, colour]) => {
      const file = path.join(folder, `plain ${face}.png`);
      execFileSync('convert', ['-size', '80x100', `xc:rgb(${colour})`, file]);
      return file;
    });
    const first = await faceRect(page, 20);
    await dropFile(page, files, first.x + 10, first.y + 10);
    await page.waitForSelector('#review-dialog[open][data-ready]', { timeout: 60_000 });
    await page.click('#accept-all');
    await page.waitForFunction(() => document.getElementById('unsaved').textContent === '3 faces not saved');
    await page.click('#review-dialog button[value="close"]');
    for (const [face, colour] of Object.entries(colours)) {
      await clickFace(page, Number(face));
      await page.waitForSelector('#canvas[data-reference="shown"]');
      const shown = await page.evaluate(() => editorColours());
      for (const [x, y] of [[0, 0], [32, 40], [63, 79]]) assert.deepEqual(shown[y * 64 + x], colour, `face ${face} at ${x},${y}`);
    }

    await save(page);
    const saved = readBank(bankPath);
    assert.deepEqual(slotFace(saved, n), face, 'face 12 as made from the picture');
    assert.deepEqual([...new Set(pixelChanges(bank, saved).map((change) => change.n))], [n, 20, 21]);
    assert.deepEqual(page.errors, []);
  });
  test('is placed with the mouse: dragged over the face, sized about the pointer by the wheel, and kept so with its face', async () => {
    // Yellow in the left half, cyan in the right: over the face, the edge
    // between them lies at x = 32 as chosen.
    const chosen = path.join(folder, 'halves.png');
    execFileSync('convert', ['-size', '100x100', 'xc:yellow', '-size', '100x100', 'xc:cyan', '+append', chosen]);
    const page = await open();
    await clickFace(page, 30);
    const faceBefore = await shownFace(page);
    const zoom = () => page.$eval('#canvas', (e) => e.width / 64);
    const zoomBefore = await zoom();
    await (await page.$('#choose-reference')).uploadFile(chosen);
    await page.waitForSelector('#canvas[data-reference="shown"]');
    await page.$eval('#reference-opacity', (e) => {
      e.value = '100';
      e.dispatchEvent(new Event('input', { bubbles: true }));
    });
    const [yellow, cyan] = [[255, 255, 0], [0, 255, 255]];
    /// The colours over face pixels [x, 40].
    const row = (xs) => page.evaluate((xs) => xs.map((x) => editorColours()[40 * 64 + x]), xs);
    assert.deepEqual(await row([31, 32, 36, 39]), [yellow, cyan, cyan, cyan]);

    await page.focus('#canvas');
    await key(page, 'Shift+T');
    await drag(page, [[20, 40], [24, 44], [28, 40]]);
    assert.deepEqual(await row([31, 36, 39, 40]), [yellow, yellow, yellow, cyan], 'dragged 8 pixels to the right');
    const over = await pixelPoint(page, [50, 40]);
    await page.mouse.move(over.x, over.y);
    await page.mouse.wheel({ deltaY: -100 });
    // A tenth larger about x = 50.5: the edge from 40 to 38.95.
    assert.deepEqual(await row([38, 39, 50]), [yellow, cyan, cyan], 'sized about the pointer');
    assert.equal(await zoom(), zoomBefore, 'the wheel sized the reference, not the face');

    // Placing changed no pixel, and made no step.
    await key(page, 'T');
    assert.deepEqual(await shownFaceWithout(page), faceBefore);
    assert.equal(await page.$eval('#undo', (e) => e.disabled), true);
    await key(page, 'T');
    await clickFace(page, 31);
    await clickFace(page, 30);
    await page.waitForSelector('#canvas[data-reference="shown"]');
    assert.deepEqual(await row([38, 39]), [yellow, cyan], 'kept with its face');
    // Place again, and the pointer draws.
    await page.focus('#canvas');
    await key(page, 'Shift+T');
    await key(page, 'T');
    await key(page, '2');
    await drag(page, [[5, 5]]);
    const drawn = plot(slotFace(bank, 30), [{ x: 5, y: 5 }], solid(2));
    await expectShown(page, drawn, 'a pixel drawn once placing is done');
    assert.deepEqual(page.errors, []);
  });

  test('of a face made through a turned box is the region turned back, as the face was read', async () => {
    // The halves again: red up to x 800, blue past it; the box on the
    // largest region at the centre, x 600 to 1400, turned 45° clockwise.
    // Face pixel 24, 70 is read from 664, 703 of the picture then (red),
    // 906, 881 not turned (blue); 56, 40 from 1212, 721 (blue).
    const [red, blue] = [[176, 48, 96], [48, 96, 176]];
    const picture = path.join(folder, 'halves.png');
    execFileSync('convert', ['-size', '800x1000', `xc:rgb(${red})`, '-size', '1200x1000', `xc:rgb(${blue})`, '+append', picture]);
    const page = await open();
    const cell = await faceRect(page, 14);
    await dropFile(page, picture, cell.x + 10, cell.y + 10);
    await page.waitForSelector('#picture-dialog[open] #crop-box:not([hidden])');
    await page.focus('#crop-turn');
    for (let i = 0; i < 50; i++) await key(page, 'Shift+ArrowRight');
    await page.waitForFunction(() => {
      const ready = document.getElementById('preview-new').dataset.ready;
      return ready !== undefined && ready === document.getElementById('picture-dialog').dataset.wanted;
    }, { timeout: 60_000 });
    assert.equal(await textOf(page, '#convert-arguments'), '--crop 600,0,800,1000 --rotate 45');
    await page.click('#apply');
    await page.waitForFunction(() => /face 14 now/.test(document.getElementById('message').textContent));
    await page.focus('#canvas');
    await key(page, 'T');
    await page.waitForSelector('#canvas[data-reference="shown"]');
    await page.$eval('#reference-opacity', (e) => {
      e.value = '100';
      e.dispatchEvent(new Event('input', { bubbles: true }));
    });
    const shown = await page.evaluate(() => editorColours());
    assert.deepEqual(shown[70 * 64 + 24], red, 'at 24, 70');
    assert.deepEqual(shown[40 * 64 + 56], blue, 'at 56, 40');
    assert.deepEqual(page.errors, []);
  });
});
