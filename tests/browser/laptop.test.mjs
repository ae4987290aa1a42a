// The studio on a laptop's screen (Debian's chromium, headless): at the
// window sizes that laptops leave a page, with a face open, the whole
// editor and every dialog's buttons in view, nothing scrolled; the face's
// zoom, about the pointer; the pixel under the pointer outlined and told.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import '../../studio/page/fixtures.js';
import { kColourNames } from '../../studio/page/shape.js';
import { dropFile, faceRect, launchBrowser, openStudio, randomBank, removeFolder, scratchFolder, skimagePicture, slotPixel, startStudio, stopStudio } from './studio.mjs';

// A 1920 × 1080 laptop at 150 %, a 1366 × 768 one, and one at 125 %: what
// their browsers leave the page, in CSS pixels.
const kLaptops = [
  { width: 1280, height: 640 },
  { width: 1366, height: 660 },
  { width: 1536, height: 730 },
];

// What must be in view with a face open.
const kEditorControls = [
  '#save', '#save-as', '#reload', '#download-selected', '#sheet', 'label:has(#open-other)', '#help', '#quit', '#jump', '#zoom',
  '#canvas', '#tools .tool', '.swatch', '#mirror', '#pen', '#reference', '#place-reference', '#reference-opacity', 'label:has(#choose-reference)',
  '#undo', '#redo', '#revert', '#copy', '#paste', '#swap-with', '#swap', 'label:has(#choose-picture)', '#download',
  '#view-1x', '#view-2x', '#message',
];

let browser, folder, bank, studio;

before(async () => {
  folder = scratchFolder('laptop');
  bank = randomBank(2468);
  writeFileSync(path.join(folder, 'mugstore.s5'), bank);
  execFileSync('convert', ['-seed', '3', '-size', '480x360', 'plasma:red-blue', path.join(folder, 'wide.jpg')]);
  execFileSync('convert', ['-seed', '4', '-size', '300x600', 'plasma:green-white', path.join(folder, 'tall.png')]);
  studio = await startStudio(path.join(folder, 'mugstore.s5'));
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  if (studio) await stopStudio(studio);
  removeFolder(folder);
});

/// The selectors (each element they select) whose boxes are not wholly in
/// the window, or have no size.
async function outOfView(page, selectors) {
  return page.evaluate((selectors) => {
    const out = [];
    for (const selector of selectors) {
      const elements = [...document.querySelectorAll(selector)];
      if (elements.length === 0) out.push(`${selector}: none`);
      for (const element of elements) {
        const box = element.getBoundingClientRect();
        if (box.width === 0 || box.height === 0 || box.left < 0 || box.top < 0 || box.right > innerWidth || box.bottom > innerHeight) {
          out.push(`${selector} "${element.textContent.trim().slice(0, 20)}" at ${Math.round(box.left)},${Math.round(box.top)} to ${Math.round(box.right)},${Math.round(box.bottom)}`);
        }
      }
    }
    return out;
  }, selectors);
}

/// Every element of the page that is scrolled from its start, but for the
/// grids (which the user scrolls to the faces).
const scrolled = (page) =>
  page.evaluate(() =>
    [document.scrollingElement, ...document.querySelectorAll('body *:not(.grid)')].filter((e) => e.scrollTop !== 0 || e.scrollLeft !== 0).map((e) => e.id || e.className),
  );

/// The studio at a window's size, face n opened from the grid with Enter.
async function openFace(viewport, n) {
  const page = await openStudio(browser, studio, viewport);
  await faceRect(page, n);
  await page.evaluate((n) => globalThis.mugstudio.grid.select(n), n);
  await page.focus('#grid');
  await page.keyboard.press('Enter');
  await page.waitForFunction((n) => document.getElementById('face-number').textContent === String(n), {}, n);
  return page;
}

const canvasBox = (page) => page.$eval('#canvas', (e) => JSON.parse(JSON.stringify(e.getBoundingClientRect())));
const zoomOf = (page) => page.$eval('#canvas', (e) => e.getBoundingClientRect().width / 64);

describe('on a laptop', () => {
  for (const viewport of kLaptops) {
    test(`at ${viewport.width} × ${viewport.height}: the whole editor in view, the face at a whole zoom, nothing moved by the first stroke`, async () => {
      const page = await openFace(viewport, 12);
      assert.deepEqual(await outOfView(page, kEditorControls), []);
      const box = await canvasBox(page);
      assert.ok(box.height >= 240, `the face ${box.height} px tall`);
      assert.equal(box.width / 64, Math.round(box.width / 64), `a whole zoom (${box.width / 64})`);
      assert.equal(box.height, (box.width / 64) * 80);
      assert.deepEqual(await scrolled(page), []);

      const header = await page.$eval('header', (e) => e.getBoundingClientRect().height);
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await page.waitForFunction(() => document.getElementById('unsaved').textContent !== '');
      assert.equal(await page.$eval('header', (e) => e.getBoundingClientRect().height), header, 'the header keeps its height');
      assert.deepEqual(await canvasBox(page), box, 'the face stays where it was');
      assert.deepEqual(await scrolled(page), []);
      assert.deepEqual(await outOfView(page, kEditorControls), []);
      await page.close();
    });
  }

  test('at 1280 × 640 with another bank beside this one: the whole editor in view, the panes named', async () => {
    const page = await openFace(kLaptops[0], 12);
    const otherPath = path.join(folder, 'other.s5');
    writeFileSync(otherPath, randomBank(1357));
    await (await page.$('#open-other')).uploadFile(otherPath);
    await page.waitForSelector('#other-pane:not([hidden]) #other-grid[data-complete]');
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.deepEqual(await outOfView(page, [...kEditorControls, '#this-name', '#other-name', '#differ-count', '#scroll-together', '#close-other']), []);
    const box = await canvasBox(page);
    assert.ok(box.height >= 240, `the face ${box.height} px tall`);
    // The two grids' faces side by side, row by row.
    const tops = await page.evaluate(() => ['grid', 'other-grid'].map((id) => document.getElementById(id).getBoundingClientRect().top));
    assert.equal(tops[0], tops[1], 'the grids start at one height');
    await page.click('#close-other');
    await page.close();
  });

  for (const viewport of [kLaptops[0], kLaptops[2]]) {
    test(`at ${viewport.width} × ${viewport.height}: every dialog and its buttons in view`, async () => {
      const page = await openFace(viewport, 12);
      const dialogs = [
        ['the picture dialog', '#picture-dialog', async () => {
          const cell = await faceRect(page, 3);
          await dropFile(page, path.join(folder, 'wide.jpg'), cell.x + 10, cell.y + 10);
          await page.waitForSelector('#picture-dialog[open] #crop-box:not([hidden])');
          await page.waitForFunction(() => document.getElementById('convert-arguments').textContent !== '');
        }],
        // A face found: its line holds the tones and the dither chosen for it, the longest.
        ['the picture dialog with a face', '#picture-dialog', async () => {
          const photo = skimagePicture('astronaut.png', folder);
          if (!photo) return false;  // python3-skimage could not be fetched
          const cell = await faceRect(page, 3);
          await dropFile(page, photo, cell.x + 10, cell.y + 10);
          await page.waitForSelector('#picture-dialog[open] #crop-box:not([hidden])');
          await page.waitForFunction(() => /--sharpen/.test(document.getElementById('convert-arguments').textContent));
        }],
        ['the review', '#review-dialog', async () => {
          const cell = await faceRect(page, 3);
          await dropFile(page, [path.join(folder, 'wide.jpg'), path.join(folder, 'tall.png')], cell.x + 10, cell.y + 10);
          await page.waitForSelector('#review-dialog[open] .review-item img[src]');
        }],
        ['the help', '#help-dialog', () => page.click('#help')],
        ['Save as', '#save-as-dialog', () => page.click('#save-as')],
      ];
      for (const [what, id, show] of dialogs) {
        if ((await show()) === false) continue;
        await page.waitForSelector(`${id}[open]`);
        assert.deepEqual(await outOfView(page, [id, `${id} .dialog-buttons button`, `${id} h2`]), [], what);
        await page.$eval(id, (e) => e.close());
      }
      // The help scrolls inside itself, down to its last key.
      await page.click('#help');
      const last = await page.$eval('#help-list', (list) => {
        list.scrollTop = list.scrollHeight;
        const row = list.querySelector('table:last-of-type tr:last-child').getBoundingClientRect();
        const box = list.getBoundingClientRect();
        return row.top >= box.top && row.bottom <= box.bottom + 1;
      });
      assert.ok(last, 'the last key of the help in view once scrolled to');
      await page.close();
    });
  }
});

describe('the face on its stage', () => {
  /// The point of the page over face pixel (x, y) (its centre) at the zoom shown.
  async function pointOver(page, [x, y]) {
    const box = await canvasBox(page), z = box.width / 64;
    return { x: box.x + (x + 0.5) * z, y: box.y + (y + 0.5) * z };
  }

  /// The face pixel under a point of the page, by the canvas's place and size.
  async function pixelUnder(page, { x, y }) {
    const box = await canvasBox(page), z = box.width / 64;
    return [Math.floor((x - box.x) / z), Math.floor((y - box.y) / z)];
  }

  test('zooms in and out about the pointer (Ctrl+wheel, + and −), and Ctrl+0 fits it again', async () => {
    const page = await openFace(kLaptops[0], 12);
    const fitted = await zoomOf(page);
    for (const pixel of [[40, 30], [10, 70]]) {
      const at = await pointOver(page, pixel);
      await page.mouse.move(at.x, at.y);
      await page.keyboard.down('Control');
      for (let i = 0; i < 3; i++) await page.mouse.wheel({ deltaY: -100 });
      await page.keyboard.up('Control');
      assert.equal(await zoomOf(page), fitted + 3, 'three steps in');
      assert.deepEqual(await pixelUnder(page, at), pixel, `pixel ${pixel} under the pointer after zooming in`);
      await page.keyboard.press('-');
      assert.equal(await zoomOf(page), fitted + 2);
      await page.keyboard.press('=');
      await page.keyboard.press('=');
      assert.equal(await zoomOf(page), fitted + 4);
      assert.deepEqual(await pixelUnder(page, at), pixel, `pixel ${pixel} under the pointer after the keys`);
      assert.equal(await page.$eval('#zoom-shown', (e) => e.textContent), `Zoom ${fitted + 4}×`);
      await page.keyboard.down('Control');
      await page.keyboard.press('0');
      await page.keyboard.up('Control');
      assert.equal(await zoomOf(page), fitted, 'fitted again');
    }
    // Zoomed in, the stage is scrolled, never the page; the editor's keys stay with it.
    assert.deepEqual(await page.evaluate(() => [document.scrollingElement.scrollTop, document.activeElement.id]), [0, 'canvas']);
    await page.close();
  });

  test('the pixel under the pointer outlined in black and white and told with its colour, the grid drawn from 4× on', async () => {
    const page = await openFace(kLaptops[0], 12);
    /// The marks canvas's [r, g, b, a] at points of face pixel (x, y) at
    /// the zoom: [dx, dy] from its top-left corner, in canvas pixels.
    const marksAt = (pixel, offsets) =>
      page.evaluate(([x, y], offsets) => {
        const canvas = document.getElementById('canvas-marks');
        const z = canvas.width / 64;
        return offsets.map(([dx, dy]) => [...canvas.getContext('2d').getImageData(x * z + dx, y * z + dy, 1, 1).data]);
      }, pixel, offsets);
    const z = await zoomOf(page);
    const kWhite = [255, 255, 255, 255], kBlack = [0, 0, 0, 255], kNone = [0, 0, 0, 0];
    for (const pixel of [[0, 0], [33, 47], [63, 79]]) {
      const at = await pointOver(page, pixel);
      await page.mouse.move(at.x, at.y);
      const [x, y] = pixel;
      const index = slotPixel(bank, 12, x, y);
      assert.equal(await page.$eval('#pointer-pixel', (e) => e.textContent), `Pixel ${x}, ${y}\n${kColourNames[index]} (${index})`);
      // Its edge white inside, black outside (where the canvas has room), its middle clear.
      const inside = await marksAt(pixel, [[0, Math.floor(z / 2)], [z - 1, Math.floor(z / 2)], [Math.floor(z / 2), 0], [Math.floor(z / 2), z - 1]]);
      assert.deepEqual(inside, [kWhite, kWhite, kWhite, kWhite], `pixel ${pixel}'s edge`);
      if (x > 0) assert.deepEqual(await marksAt(pixel, [[-1, Math.floor(z / 2)]]), [kBlack], `left of pixel ${pixel}`);
      assert.deepEqual(await marksAt(pixel, [[Math.floor(z / 2), Math.floor(z / 2)]]), [kNone], `pixel ${pixel}'s middle`);
    }
    await page.mouse.move(5, 300);
    assert.equal(await page.$eval('#pointer-pixel', (e) => e.textContent), '');
    assert.deepEqual(await marksAt([63, 79], [[0, 2]]), [kNone], 'no outline once the pointer left');

    // The grid: lines between the pixels from 4× on, none below; Ctrl+' again hides it.
    const gridLine = () => marksAt([20, 20], [[0, 2]]).then(([[, , , alpha]]) => alpha > 0);
    const ctrlQuote = async () => {
      await page.focus('#canvas');
      await page.keyboard.down('Control');
      await page.keyboard.press("'");
      await page.keyboard.up('Control');
    };
    await ctrlQuote();
    assert.equal(await gridLine(), z >= 4, `the grid at ${z}×`);
    for (const [zoom, shown] of [[3, false], [4, true]]) {
      await page.evaluate((zoom) => globalThis.mugstudio.editor.setZoom(zoom), zoom);
      assert.equal(await gridLine(), shown, `the grid at ${zoom}×`);
    }
    await ctrlQuote();
    assert.equal(await gridLine(), false, 'the grid hidden');
    await page.close();
  });

  test('the cursor shows the tool: the picker\'s with Alt held, a move over a selection', async () => {
    const page = await openFace(kLaptops[0], 12);
    const cursor = () => page.$eval('#canvas', (e) => getComputedStyle(e).cursor);
    const cursors = {};
    for (const key of ['P', 'F', 'I', 'L', 'S']) {
      await page.keyboard.press(key.toLowerCase());
      cursors[key] = await cursor();
    }
    assert.equal(new Set(Object.values(cursors)).size, 4, JSON.stringify(cursors));
    assert.equal(cursors.L, cursors.S, 'a cross for the line and the selection');
    const [from, to, inside, outside] = await Promise.all([[10, 10], [20, 20], [15, 15], [40, 40]].map((pixel) => pointOver(page, pixel)));
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y);
    await page.mouse.up();
    for (const [at, expected] of [[inside, 'move'], [outside, cursors.S]]) {
      await page.mouse.move(at.x, at.y);
      assert.equal(await cursor(), expected);
    }
    await page.keyboard.press('p');
    await page.keyboard.down('Alt');
    await page.mouse.move(inside.x, inside.y);
    assert.equal(await cursor(), cursors.I, 'the picker with Alt');
    await page.keyboard.up('Alt');
    await page.close();
  });
});
