// mugstudio's grids in a real browser (Debian's chromium, headless): faces
// selected several at a time, copied and pasted as a run, their bitmaps
// downloaded in one ZIP file, and another bank beside the working one,
// compared with it and copied from. Each case starts the studio on a bank
// of its own in a scratch folder and reads the files afterwards.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';

import {
  clickFace,
  dragBetween,
  faceRect,
  kSlotSize,
  launchBrowser,
  openStudio,
  programPath,
  programs,
  randomBank,
  readBank,
  removeFolder,
  run,
  scratchFolder,
  slotPixel,
  startStudio,
  stopStudio,
} from './studio.mjs';

let browser;
let folder, bankPath, bank;

before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

beforeEach(() => {
  folder = scratchFolder('grid');
  bankPath = path.join(folder, 'mugstore.s5');
  bank = randomBank(4321);
  writeFileSync(bankPath, bank);
});
afterEach(() => {
  removeFolder(folder);
});

/// A studio on the bank (with more arguments), stopped after use(studio).
async function withStudio(args, use) {
  const studio = await startStudio(bankPath, { args });
  try {
    await use(studio);
  } finally {
    await stopStudio(studio);
  }
}

const slot = (image, n) => image.subarray((n - 1) * kSlotSize, n * kSlotSize);

/// The bank with the slots of faces (n => slot bytes) put in.
function withSlots(image, slots) {
  const result = Buffer.from(image);
  for (const [n, bytes] of Object.entries(slots)) result.set(bytes, (Number(n) - 1) * kSlotSize);
  return result;
}

const message = (page) => page.$eval('#message', (e) => e.textContent);

async function saidSo(page, expected) {
  await page.waitForFunction((text) => document.getElementById('message').textContent === text, { timeout: 10_000 }, expected).catch(() => {});
  assert.equal(await message(page), expected);
}

async function press(page, ...keys) {
  for (const key of keys.slice(0, -1)) await page.keyboard.down(key);
  await page.keyboard.press(keys.at(-1));
  for (const key of keys.slice(0, -1).reverse()) await page.keyboard.up(key);
}

async function save(page) {
  await page.click('#save');
  await page.waitForFunction(() => /^Saved /.test(document.getElementById('message').textContent));
}

const selected = (page, which = 'grid') => page.evaluate((which) => globalThis.mugstudio[which].selectedFaces(), which);

describe('faces selected in the grid', () => {
  test('Shift+click takes a range and Ctrl+click one face more or less; the run copied pastes as one step, clipped at the last face', async () => {
    await withStudio([], async (studio) => {
      const page = await openStudio(browser, studio);
      const steps = [
        [3, [], [3]],
        [5, ['Shift'], [3, 4, 5]],
        [9, ['Control'], [3, 4, 5, 9]],
        [4, ['Control'], [3, 5, 9]],
      ];
      for (const [n, holding, faces] of steps) {
        await clickFace(page, n, { holding });
        assert.deepEqual(await selected(page), faces, `${holding.join('+')} click on ${n}`);
      }
      // The editor shows the face last added; taking one out leaves it there.
      assert.equal(await page.$eval('#face-number', (e) => e.textContent), '9');
      await press(page, 'Control', 'c');
      await saidSo(page, '3 faces copied.');

      const pastes = [
        [20, 'Pasted 3 faces into faces 20 to 22.', { 20: slot(bank, 3), 21: slot(bank, 5), 22: slot(bank, 9) }],
        [782, 'Pasted 3 faces into faces 782 to 783 (2 of them: the bank ends at face 783).', { 782: slot(bank, 3), 783: slot(bank, 5) }],
      ];
      for (const [n, said, slots] of pastes) {
        await clickFace(page, n);
        await press(page, 'Control', 'v');
        await saidSo(page, said);
        assert.deepEqual(await selected(page), Object.keys(slots).map(Number), `pasted at ${n}: the faces pasted are selected`);
        await save(page);
        assert.deepEqual(readBank(bankPath), withSlots(bank, slots), `pasted at ${n}`);
        // One Ctrl+Z takes the whole run back.
        await press(page, 'Control', 'z');
        const faces = Object.keys(slots);
        await saidSo(page, `Undone: faces ${faces[0]} to ${faces.at(-1)}.`);
        await save(page);
        assert.deepEqual(readBank(bankPath), bank, `undone at ${n}`);
      }
      assert.deepEqual(page.errors, []);
    });
  });

  test("the selected faces' bitmaps download in one ZIP file, each as mugexport writes it", async () => {
    await withStudio([], async (studio) => {
      const page = await openStudio(browser, studio);
      const downloads = path.join(folder, 'downloads');
      const session = await page.createCDPSession();
      await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
      await clickFace(page, 2);
      await clickFace(page, 4, { holding: ['Shift'] });
      await clickFace(page, 10, { holding: ['Control'] });
      await page.click('#download-selected');
      const zip = path.join(downloads, 'mugstore-faces.zip');
      // The browser writes the file under another name and renames it when whole.
      for (let i = 0; i < 200 && !existsSync(zip); i++) await new Promise((resolve) => setTimeout(resolve, 50));
      await saidSo(page, 'The bitmaps of faces 2 to 4 and 10 downloaded (mugstore-faces.zip).');

      const unpacked = path.join(folder, 'unpacked'), exported = path.join(folder, 'exported');
      execFileSync('unzip', ['-q', zip, '-d', unpacked]);
      await run(programs.export, ['--bank', programPath(bankPath), '--out', programPath(exported), '--sheet', programPath(path.join(folder, 'sheet.png'))]);
      const names = ['0002.bmp', '0003.bmp', '0004.bmp', '0010.bmp'];
      assert.deepEqual(readdirSync(unpacked).sort(), names);
      for (const name of names) assert.deepEqual(readFileSync(path.join(unpacked, name)), readFileSync(path.join(exported, name)), name);
    });
  });
});

/// The colour of the top-left corner of face n's picture in a grid, where
/// a face that differs from the other bank's is marked.
async function cornerOf(page, n, which) {
  const rect = await faceRect(page, n, which);
  return page.evaluate(
    (which, x, y) => {
      const grid = globalThis.mugstudio[which];
      const box = grid.canvas.getBoundingClientRect();
      const ratio = grid.canvas.width / grid.element.clientWidth;
      return [...grid.context.getImageData(Math.floor((x - box.left) * ratio), Math.floor((y - box.top) * ratio), 1, 1).data.subarray(0, 3)];
    },
    which,
    rect.x + 3,
    rect.y + 3,
  );
}

const kBlue = [0x4a, 0xa3, 0xff];  // grid.js's mark of a face that differs

/// The faces among faces that each grid marks as differing.
async function marked(page, faces) {
  const marks = {};
  for (const which of ['grid', 'otherGrid']) {
    marks[which] = [];
    for (const n of faces) if ((await cornerOf(page, n, which)).join() === kBlue.join()) marks[which].push(n);
  }
  return marks;
}

/// Once the page's next frame is made: the pane of the other bank and its
/// count are shown a frame after a change.
const nextFrame = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
const differCount = async (page) => {
  await nextFrame(page);
  return page.$eval('#differ-count', (e) => e.textContent);
};
const otherHidden = async (page) => {
  await nextFrame(page);
  return page.$eval('#other-pane', (e) => e.hidden);
};

describe('another bank beside this one', () => {
  test('with three faces different, both grids mark them; faces dragged and pasted across are saved, and the other file stays as it was', async () => {
    const otherPath = path.join(folder, 'other.s5');
    const other = randomBank(99);
    // The same bank but for faces 2, 7 and 40.
    const otherBank = Buffer.from(bank);
    for (const n of [2, 7, 40]) otherBank.set(slot(other, n), (n - 1) * kSlotSize);
    writeFileSync(otherPath, otherBank);
    await withStudio(['--compare', programPath(otherPath)], async (studio) => {
      const page = await openStudio(browser, studio);
      await page.waitForSelector('#other-pane:not([hidden]) #other-grid[data-complete]');
      assert.equal(await page.$eval('#other-name', (e) => e.textContent), 'other.s5');
      assert.equal(await differCount(page), '3 faces differ');
      const looked = [1, 2, 3, 7, 12, 39, 40, 41, 100];
      assert.deepEqual(await marked(page, looked), { grid: [2, 7, 40], otherGrid: [2, 7, 40] });

      // Face 7 of the other bank dragged onto face 12 of this one: 12 differs now.
      const from = await faceRect(page, 7, 'otherGrid'), to = await faceRect(page, 12);
      await dragBetween(page, { x: from.x + 20, y: from.y + 20 }, { x: to.x + 20, y: to.y + 20 });
      await saidSo(page, 'Put 1 face of other.s5 into face 12.');
      // Faces 39 to 41 of the other bank, selected there, dragged from 40 onto face 100.
      await clickFace(page, 39, { which: 'otherGrid' });
      await clickFace(page, 41, { which: 'otherGrid', holding: ['Shift'] });
      const run40 = await faceRect(page, 40, 'otherGrid'), at100 = await faceRect(page, 100);
      await dragBetween(page, { x: run40.x + 20, y: run40.y + 20 }, { x: at100.x + 20, y: at100.y + 20 });
      await saidSo(page, 'Put 3 faces of other.s5 into faces 100 to 102.');
      // Face 2 of the other bank copied there and pasted on face 2 here: equal, it differs no more.
      await clickFace(page, 2, { which: 'otherGrid' });
      await press(page, 'Control', 'c');
      await saidSo(page, '1 face of other.s5 copied.');
      await clickFace(page, 2);
      await press(page, 'Control', 'v');
      await saidSo(page, 'Pasted 1 face of other.s5 into face 2.');
      // 2 differs no more; 12 and 100 to 102 do now.
      await page.waitForFunction(() => document.getElementById('differ-count').textContent === '6 faces differ');
      assert.deepEqual(await marked(page, looked), { grid: [7, 12, 40, 100], otherGrid: [7, 12, 40, 100] });

      await save(page);
      const saved = { 12: slot(otherBank, 7), 100: slot(otherBank, 39), 101: slot(otherBank, 40), 102: slot(otherBank, 41), 2: slot(otherBank, 2) };
      assert.deepEqual(readBank(bankPath), withSlots(bank, saved));
      // The paste undone: face 2 differs again.
      await press(page, 'Control', 'z');
      await saidSo(page, 'Undone: face 2.');
      await page.waitForFunction(() => document.getElementById('differ-count').textContent === '7 faces differ');
      assert.deepEqual(await marked(page, [2]), { grid: [2], otherGrid: [2] });
      assert.deepEqual(page.errors, []);
    });
    assert.deepEqual(readBank(otherPath), otherBank);
  });

  test('two banks of one name are told apart by their folders, in the panes and every message; the grids scroll together when asked', async () => {
    const otherPath = path.join(folder, 'old', 'mugstore.s5');
    mkdirSync(path.dirname(otherPath));
    writeFileSync(otherPath, withSlots(bank, { 7: slot(randomBank(7), 7) }));
    const [mine, theirs] = [`mugstore.s5 (${path.basename(folder)})`, 'mugstore.s5 (old)'];
    await withStudio(['--compare', programPath(otherPath)], async (studio) => {
      const page = await openStudio(browser, studio, { width: 1280, height: 640 });
      await page.waitForSelector('#other-pane:not([hidden]) #other-grid[data-complete]');
      assert.deepEqual(await page.evaluate(() => ['this-name', 'other-name'].map((id) => document.getElementById(id).textContent)), [mine, theirs]);
      const from = await faceRect(page, 7, 'otherGrid'), to = await faceRect(page, 12);
      await dragBetween(page, { x: from.x + 20, y: from.y + 20 }, { x: to.x + 20, y: to.y + 20 });
      await saidSo(page, `Put 1 face of ${theirs} into face 12.`);
      await clickFace(page, 3);
      await press(page, 'Control', 'c');
      await saidSo(page, `1 face of ${mine} copied.`);
      await clickFace(page, 3, { which: 'otherGrid' });
      await press(page, 'Control', 'c');
      await saidSo(page, `1 face of ${theirs} copied.`);

      // A face of the other bank clicked: shown in the editor, read-only; its
      // pixels copied there and pasted into a face of this bank.
      const otherBank = readBank(otherPath);
      const editorIndices = () =>
        page.evaluate(() => {
          const canvas = document.getElementById('canvas');
          const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
          const scale = canvas.width / 64, indices = [];
          for (let i = 0; i < 64 * 80; i++) {
            const at = (Math.floor((Math.floor(i / 64) + 0.5) * scale) * canvas.width + Math.floor(((i % 64) + 0.5) * scale)) * 4;
            indices.push((data[at + 2] ? 1 : 0) | (data[at] ? 2 : 0) | (data[at + 1] ? 4 : 0));
          }
          return indices;
        });
      const faceOf = (image, n) => Array.from({ length: 64 * 80 }, (_, i) => slotPixel(image, n, i % 64, Math.floor(i / 64)));
      await clickFace(page, 7, { which: 'otherGrid' });
      assert.deepEqual(await page.evaluate(() => ['face-number', 'face-of'].map((id) => document.getElementById(id).textContent)), ['7', `of ${theirs}, read-only`]);
      assert.deepEqual(await editorIndices(), faceOf(otherBank, 7));
      assert.deepEqual(await page.evaluate(() => ['revert', 'swap', 'download'].map((id) => document.getElementById(id).disabled)), [true, true, true]);
      const undoable = await page.$eval('#undo', (e) => e.disabled);
      const canvas = await (await page.$('#canvas')).boundingBox();
      await page.mouse.click(canvas.x + 20, canvas.y + 20);
      await saidSo(page, `Face 7 of ${theirs} is read-only: copy it (Ctrl+C), or drag it onto a face of this bank.`);
      assert.deepEqual(await editorIndices(), faceOf(otherBank, 7), 'no pixel drawn');
      assert.equal(await page.$eval('#undo', (e) => e.disabled), undoable, 'no step');
      await press(page, 'Control', 'c');
      await saidSo(page, `Face 7 of ${theirs} copied.`);
      await clickFace(page, 20);
      assert.equal(await page.$eval('#face-of', (e) => e.hidden), true);
      await press(page, 'Control', 'v');
      await saidSo(page, 'Pasted into face 20.');
      assert.deepEqual(await editorIndices(), faceOf(otherBank, 7), "face 20 is the other bank's 7 now");

      // Scrolled together: to the same faces, either way; apart once unchecked.
      const at = () => page.evaluate(() => [globalThis.mugstudio.grid.scrolledTo().n, globalThis.mugstudio.otherGrid.scrolledTo().n]);
      const scroll = (id, top) => page.$eval(`#${id}`, (e, top) => (e.scrollTop = top), top);
      const settled = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      await scroll('grid', 0);
      await scroll('other-grid', 0);
      await page.click('#scroll-together');
      for (const [id, top] of [['grid', 3000], ['other-grid', 9000], ['grid', 200]]) {
        await scroll(id, top);
        await settled();
        const [here, there] = await at();
        assert.ok(here > 1, `scrolled to ${top}`);
        assert.equal(there, here, `${id} scrolled to ${top}: the same faces at the top of both`);
      }
      await page.click('#scroll-together');
      await scroll('grid', 5000);
      await settled();
      const [here, there] = await at();
      assert.notEqual(here, there, 'apart');

      await page.click('#close-other');
      await saidSo(page, `${theirs} is put away.`);
      assert.deepEqual(page.errors, []);
    });
  });

  test('a file that is no bank, opened with "Open another bank…", gets the studio\'s message, and the grids stay as they were', async () => {
    const refused = path.join(folder, 'short.s5');
    writeFileSync(refused, bank.subarray(0, 339_854));
    const otherPath = path.join(folder, 'other.s5');
    writeFileSync(otherPath, withSlots(bank, { 5: slot(randomBank(5), 5) }));
    const refusal = 'the bank "short.s5" is 339,854 bytes long, a length that is refused as no bank';
    await withStudio([], async (studio) => {
      const page = await openStudio(browser, studio);
      const input = await page.$('#open-other');
      const cases = [
        [refused, refusal, null],
        [otherPath, 'other.s5 is beside this bank, read-only: 1 face differs. Drag its faces onto this bank\'s, or copy them.', '1 face differs'],
        [refused, refusal, '1 face differs'],
      ];
      for (const [file, said, counted] of cases) {
        await input.uploadFile(file);
        await saidSo(page, said);
        assert.equal(await page.$eval('#message', (e) => e.classList.contains('error')), file === refused, path.basename(file));
        assert.equal(await otherHidden(page), counted === null, path.basename(file));
        if (counted) assert.equal(await differCount(page), counted);
      }
      // The other bank is still the one opened before.
      assert.equal(await page.$eval('#other-name', (e) => e.textContent), 'other.s5');
      await page.click('#close-other');
      await saidSo(page, 'other.s5 is put away.');
      assert.equal(await otherHidden(page), true);
      const described = await (await fetch(`http://127.0.0.1:${studio.port}/api/bank`, { headers: { 'X-Mug-Token': studio.token } })).json();
      assert.equal(described.other, null);
      assert.deepEqual(page.errors, []);
    });
    assert.deepEqual(readBank(bankPath), bank);
  });
});
