// mugstudio in a real browser (Debian's chromium, headless): each case
// starts the studio on a bank of its own in a scratch folder, works in the
// page as a user would, and then reads the bank file, comparing it with
// what the other programs make.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, readFileSync, truncateSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';

import {
  centreOf,
  clickFace,
  faceRect,
  gridPixels,
  colourOf,
  dropFile,
  kBankSize,
  kSlotSize,
  launchBrowser,
  openStudio,
  pixelChanges,
  programPath,
  programs,
  randomBank,
  readBank,
  removeFolder,
  run,
  scratchFolder,
  skimagePicture,
  slotPixel,
  startStudio,
  stopStudio,
} from './studio.mjs';

let browser;
let folder, bankPath, bank, studio;

before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

beforeEach(async () => {
  folder = scratchFolder('studio');
  bankPath = path.join(folder, 'mugstore.s5');
  bank = randomBank(1234);
  writeFileSync(bankPath, bank);
  studio = await startStudio(bankPath);
});
afterEach(async () => {
  await stopStudio(studio);
  removeFolder(folder);
});

/// A JPEG by ImageMagick: a 480 x 360 plasma, recorded as turned by an
/// Exif block of one tag, orientation 6, so that upright it is 360 x 480.
function makePhoto(file) {
  const jpeg = execFileSync('convert', ['-seed', '7', '-size', '480x360', 'plasma:red-blue', '-quality', '90', 'jpeg:-']);
  const exif = Buffer.from([
    ...Buffer.from('Exif\0\0', 'latin1'),
    ...[0x4d, 0x4d, 0, 42, 0, 0, 0, 8],  // TIFF header, big-endian, first IFD at 8
    ...[0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0],  // one entry: tag 274, SHORT, 6
    ...[0, 0, 0, 0],  // no further IFD
  ]);
  const segment = Buffer.from([0xff, 0xe1, (exif.length + 2) >> 8, (exif.length + 2) & 0xff]);
  writeFileSync(file, Buffer.concat([jpeg.subarray(0, 2), segment, exif, jpeg.subarray(2)]));
}

async function saveAndWait(page) {
  await page.click('#save');
  await page.waitForFunction(() => /^Saved /.test(document.getElementById('message').textContent) || document.querySelector('dialog[open]'));
}

describe('the grid', () => {
  test("shows each face's pixels as the bank holds them, at every size", async () => {
    const page = await openStudio(browser, studio);
    for (const zoom of ['1', '2', '3']) {
      await page.select('#zoom', zoom);
      for (const n of [1, 2, 400, 783]) {
        const pixels = await gridPixels(page, n);
        for (let y = 0; y < 80; y++) {
          for (let x = 0; x < 64; x++) {
            assert.deepEqual(pixels[y * 64 + x], colourOf(slotPixel(bank, n, x, y)), `face ${n} at ${x},${y}, ${zoom}x`);
          }
        }
      }
    }
    assert.deepEqual(page.errors, []);
  });

  test('moves with the arrow keys and opens a face with Enter', async () => {
    const page = await openStudio(browser, studio);
    await clickFace(page, 30);
    const columns = await page.evaluate(() => globalThis.mugstudio.grid.columns);
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    assert.equal(await page.$eval('#face-number', (e) => e.textContent), String(31 + columns));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'canvas');
    await page.type('#jump', '777');
    await page.keyboard.press('Enter');
    assert.equal(await page.$eval('#face-number', (e) => e.textContent), '777');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'canvas', 'the keys on the editor');
  });
});

/// The mugconvert options of the picture dialog's line, once the face
/// shown is the one of the choices made.
async function settledArguments(page) {
  await page.waitForFunction(() => {
    const ready = document.getElementById('preview-new').dataset.ready;
    return ready !== undefined && ready === document.getElementById('picture-dialog').dataset.wanted;
  });
  return page.$eval('#convert-arguments', (e) => e.textContent);
}

function cropOf(options) {
  const [x, y, width, height] = /--crop (\d+),(\d+),(\d+),(\d+)/.exec(options).slice(1).map(Number);
  return { x, y, width, height };
}

/// The largest 4:5 region at the centre of a picture.
function centreCrop(width, height) {
  const h = Math.min(height, Math.floor((width * 5) / 4)), w = Math.round((h * 4) / 5);
  return { x: Math.floor((width - w) / 2), y: Math.floor((height - h) / 2), width: w, height: h };
}

/// Face n of the saved bank, as mugexport writes it, against the bitmap
/// that mugconvert makes of picture with options (a line of the page).
function assertSavedAsConverted(n, options, picture) {
  const name = `${String(n).padStart(4, '0')}.bmp`;
  const converted = path.join(folder, `converted-${n}`), exported = path.join(folder, `exported-${n}`);
  return (async () => {
    await run(programs.convert, ['--face', String(n), '--out', programPath(converted), ...options.split(' ').filter((o) => o), programPath(picture)]);
    await run(programs.export, ['--bank', programPath(bankPath), '--out', programPath(exported), '--sheet', programPath(path.join(exported, 'sheet.png'))]);
    assert.deepEqual(readFileSync(path.join(exported, name)), readFileSync(path.join(converted, name)), `face ${n}: mugconvert ${options}`);
  })();
}

/// python3-skimage's astronaut turned 12 degrees clockwise, her head too
/// (the corners grey), kept at 512 x 512: a picture in folder; null where
/// the astronaut cannot be had.
function tiltedAstronaut(name) {
  const photo = skimagePicture('astronaut.png', process.env.MUG_TEST_TMP || tmpdir());
  if (!photo) return null;
  const tilted = path.join(folder, name);
  execFileSync('convert', [photo, '-background', 'gray50', '-rotate', '12', '-gravity', 'center', '-crop', '512x512+0+0', '+repage', tilted]);
  return tilted;
}

/// The turn, in degrees clockwise, that an element's CSS transform gives
/// it on the screen (0 for none).
function turnShown(page, selector) {
  return page.$eval(selector, (element) => {
    const { a, b } = new DOMMatrix(getComputedStyle(element).transform);
    return (Math.atan2(b, a) * 180) / Math.PI;
  });
}

/// A new page of the studio with the picture dialog open on photo, dropped
/// on face n, its crop box shown.
async function dialogOn(photo, n) {
  const page = await openStudio(browser, studio);
  const cell = await faceRect(page, n);
  await dropFile(page, photo, cell.x + 10, cell.y + 10);
  await page.waitForSelector('#picture-dialog[open] #crop-box:not([hidden])');
  return page;
}

/// The options of the tones the studio chose for a face found (its
/// sliders start at them), in the order a mugconvert line gives them.
const tonesOf = (face) =>
  [['contrast', '0'], ['gamma', '1'], ['sharpen', '0']]
    .filter(([name, plain]) => face.tones && face.tones[name] !== plain)
    .map(([name]) => ` --${name} ${face.tones[name]}`)
    .join('');

/// The dither chosen for a face found, as its option (it comes before the
/// tones in a mugconvert line).
const ditherOf = (face) => (face.tones && face.tones.dither !== 'search' ? ` --dither ${face.tones.dither}` : '');

/// The --rotate of a mugconvert line, 0 when it has none.
const rotateOf = (options) => Number(/--rotate (\S+)/.exec(options)?.[1] ?? 0);

async function applyAndSave(page, n) {
  await page.click('#apply');
  await page.waitForFunction((n) => new RegExp(`face ${n} now`).test(document.getElementById('message').textContent), {}, n);
  assert.deepEqual(await page.evaluate(() => [document.getElementById('face-number').textContent, document.activeElement.id]), [String(n), 'canvas']);
  await saveAndWait(page);
}

describe('a picture dropped on a face', () => {
  test("with a face: the crop box starts on it, and the face saved is mugconvert's with the line shown", async (t) => {
    const photo = skimagePicture('astronaut.png', process.env.MUG_TEST_TMP || tmpdir());
    if (!photo) {
      t.skip('python3-skimage could not be fetched');
      return;
    }
    const page = await dialogOn(photo, 12);
    // The picture as the studio answered it: its size and the face it found.
    const picture = await page.evaluate(() => globalThis.mugstudio.pictures.picture);
    assert.notEqual(picture.face, null, "the astronaut's face is found");
    const options = await settledArguments(page);
    assert.match(await page.$eval('#face-found', (e) => e.textContent), /^face found/);
    // A face's own dithering is the diffusion, quick enough to need no quicker face first.
    assert.equal(picture.face.tones.dither, 'diffusion');
    assert.equal(await page.$eval('#preview-new', (e) => e.dataset.quick), undefined);
    assert.notEqual(await page.$eval('#preview-new', (e) => e.dataset.ready), undefined);
    const crop = cropOf(options);
    for (const key of ['x', 'y', 'width', 'height']) assert.ok(Math.abs(crop[key] - picture.face[key]) <= 1, `${key}: ${options} on ${JSON.stringify(picture.face)}`);
    assert.notDeepEqual(crop, centreCrop(picture.width, picture.height));
    // The box on the screen is there too (its rect, before its turn).
    const shown = await page.evaluate(() => {
      const view = document.getElementById('picture-view');
      const box = document.getElementById('crop-box');
      return { left: box.offsetLeft - view.offsetLeft, top: box.offsetTop - view.offsetTop, width: box.offsetWidth, scale: view.clientWidth };
    });
    const scale = shown.scale / picture.width;
    assert.ok(Math.abs(shown.left / scale - crop.x) < 3 && Math.abs(shown.top / scale - crop.y) < 3 && Math.abs(shown.width / scale - crop.width) < 3, JSON.stringify(shown));

    await applyAndSave(page, 12);
    await assertSavedAsConverted(12, options, photo);
    assert.deepEqual([...new Set(pixelChanges(bank, readBank(bankPath)).map((change) => change.n))], [12]);
    assert.deepEqual(page.errors, []);
  });

  test("without a face: the centre; the box moved and a tone slider moved show in the line, and the face is mugconvert's with it", async () => {
    const photo = path.join(folder, 'photo.jpg');
    makePhoto(photo);
    const page = await dialogOn(photo, 12);
    assert.equal(await settledArguments(page), '--crop 0,15,360,450');  // the largest 4:5 region of the upright picture
    assert.match(await page.$eval('#face-found', (e) => e.textContent), /^no face found/);

    // Smaller with the wheel, then dragged up and to the left.
    const box = await centreOf(page, '#crop-box');
    await page.mouse.move(box.x, box.y);
    await page.mouse.wheel({ deltaY: -300 });
    await page.mouse.down();
    await page.mouse.move(box.x - 40, box.y - 60, { steps: 5 });
    await page.mouse.up();
    // Brighter by four steps of its slider, from the keyboard.
    await page.focus('#setting-brightness');
    for (let i = 0; i < 4; i++) await page.keyboard.press('ArrowRight');
    const brightness = Number(await page.$eval('#setting-brightness', (e) => e.value));
    assert.ok(brightness > 0);
    const options = await settledArguments(page);
    assert.notEqual(cropOf(options).height, 450);
    assert.equal(Number(/--brightness (\S+)/.exec(options)?.[1]), brightness, options);
    assert.match(await page.$eval('#convert-line', (e) => e.textContent), /^mugconvert --face 12 --crop .* photo\.jpg$/);

    await applyAndSave(page, 12);
    assert.equal(await page.$eval('#unsaved', (e) => e.textContent), '');
    await assertSavedAsConverted(12, options, photo);
    assert.deepEqual([...new Set(pixelChanges(bank, readBank(bankPath)).map((change) => change.n))], [12]);
    assert.deepEqual(page.errors, []);
  });

  test("with a tilted face: the box starts turned as the studio framed it; its knob turns it, and the face saved is mugconvert's with the line shown", async (t) => {
    const photo = tiltedAstronaut('tilted.png');
    if (!photo) {
      t.skip('python3-skimage could not be fetched');
      return;
    }
    const page = await dialogOn(photo, 12);
    const { face } = await page.evaluate(() => globalThis.mugstudio.pictures.picture);
    // Her eye on the right sits lower: the region is turned clockwise, about as far as the picture.
    assert.ok(face && face.rotate > 6 && face.rotate < 20, JSON.stringify(face));
    const rect = `--crop ${face.x},${face.y},${face.width},${face.height}`;
    // The sliders start at the tones the studio chose from her face (her light skin darkened a little).
    const tones = `${ditherOf(face)}${tonesOf(face)}`;
    assert.ok(face.tones && Number(face.tones.gamma) < 1, JSON.stringify(face));
    assert.equal(await page.$eval('#picture-settings [data-setting="gamma"] output', (e) => e.textContent), Number(face.tones.gamma).toFixed(2));
    assert.equal(await settledArguments(page), `${rect} --rotate ${face.rotate}${tones}`);
    assert.ok(Math.abs((await turnShown(page, '#crop-box')) - face.rotate) < 0.01);
    assert.equal(await page.$eval('#crop-turn', (e) => e.getAttribute('aria-valuenow')), String(face.rotate));
    // The turn is the box's alone: no control of the settings sets it, nor --level.
    const controls = await page.$$eval('#picture-settings [data-setting]', (list) => list.map((e) => e.dataset.setting));
    assert.ok(controls.includes('brightness') && !controls.includes('rotate') && !controls.includes('level'), controls.join());
    // Its corners where the region's turned corners are on the picture.
    const corner = (name) => page.$eval(`#crop-box .handle.${name}`, (e) => {
      const box = e.getBoundingClientRect(), view = document.getElementById('picture-view').getBoundingClientRect();
      return { x: box.left + box.width / 2 - view.left, y: box.top + box.height / 2 - view.top, scale: view.width / 512 };
    });
    const radians = (face.rotate * Math.PI) / 180;
    for (const [name, sx, sy] of [['nw', -1, -1], ['se', 1, 1], ['ne', 1, -1]]) {
      const shown = await corner(name);
      const [dx, dy] = [(sx * face.width) / 2, (sy * face.height) / 2];
      const x = face.x + face.width / 2 + dx * Math.cos(radians) - dy * Math.sin(radians);
      const y = face.y + face.height / 2 + dx * Math.sin(radians) + dy * Math.cos(radians);
      assert.ok(Math.hypot(shown.x / shown.scale - x, shown.y / shown.scale - y) < 2, `${name}: ${JSON.stringify(shown)} for ${x}, ${y}`);
    }

    // A double click on the knob takes the turn away; Shift+Left turns a degree back.
    const knob = await centreOf(page, '#crop-turn');
    await page.mouse.click(knob.x, knob.y, { count: 2 });
    assert.equal(await settledArguments(page), `${rect}${tones}`);
    assert.equal(await turnShown(page, '#crop-box'), 0);
    await page.keyboard.down('Shift');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.up('Shift');
    assert.equal(await settledArguments(page), `${rect} --rotate -1${tones}`);

    // Dragged to the right, the knob turns the box clockwise, the rect staying.
    const from = await centreOf(page, '#crop-turn');
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + 50, from.y, { steps: 5 });
    await page.mouse.up();
    const options = await settledArguments(page);
    const turn = rotateOf(options);
    assert.match(options, new RegExp(`^${rect} --rotate \\d+\\.?\\d?${tones}$`));
    assert.ok(turn > 5 && turn !== face.rotate, options);
    assert.ok(Math.abs((await turnShown(page, '#crop-box')) - turn) < 0.01, options);
    assert.match(await page.$eval('#convert-line', (e) => e.textContent), new RegExp(`^mugconvert --face 12 ${rect} --rotate ${turn}${tones} tilted\\.png$`));

    await applyAndSave(page, 12);
    await assertSavedAsConverted(12, options, photo);
    assert.deepEqual([...new Set(pixelChanges(bank, readBank(bankPath)).map((change) => change.n))], [12]);
    assert.deepEqual(page.errors, []);
  });

  test('that is no picture gets a message, and the bank stays as it was', async () => {
    const broken = path.join(folder, 'broken.png');
    writeFileSync(broken, Buffer.from('\x89PNG\r\n\x1a\n this is not a picture'));
    const page = await openStudio(browser, studio);
    const cell = await faceRect(page, 3);
    await dropFile(page, broken, cell.x + 10, cell.y + 10);
    await page.waitForFunction(() => /cannot be used/.test(document.getElementById('message').textContent));
    assert.match(await page.$eval('#message', (e) => e.textContent), /^broken\.png: this picture cannot be used: /);
    assert.equal(await page.$eval('#picture-dialog', (e) => e.open), false);

    // A file over the upload limit is refused before it is sent.
    const huge = path.join(folder, 'huge.jpg');
    writeFileSync(huge, Buffer.from([0xff, 0xd8, 0xff]));
    truncateSync(huge, 65 << 20);
    await dropFile(page, huge, cell.x + 10, cell.y + 10);
    await page.waitForFunction(() => /^huge\.jpg: the file is larger than 64 MB$/.test(document.getElementById('message').textContent));
    assert.equal(await page.$eval('#unsaved', (e) => e.textContent), '');
    await saveAndWait(page);
    assert.deepEqual(readBank(bankPath), bank);
  });
});

describe('several pictures dropped on the grid', () => {
  test("a tilted face in the review: its box turned as the studio framed it, and the face accepted is mugconvert's with its line", async (t) => {
    const photo = tiltedAstronaut('tilted 40.png');
    if (!photo) {
      t.skip('python3-skimage could not be fetched');
      return;
    }
    const rose = path.join(folder, 'rose 41.png');
    execFileSync('convert', ['rose:', rose]);
    const page = await openStudio(browser, studio);
    const cell = await faceRect(page, 40);
    await dropFile(page, [photo, rose], cell.x + 10, cell.y + 10);
    await page.waitForSelector('#review-dialog[open][data-ready]', { timeout: 60_000 });
    const { face } = await page.evaluate(() => globalThis.mugstudio.review.items[0].picture);
    assert.ok(face && face.rotate > 6, JSON.stringify(face));
    const item = (n) => `.review-item[data-face="${n}"]`;
    const options = await page.$eval(`${item(40)} [data-part="arguments"]`, (e) => e.textContent);
    assert.equal(options, `--crop ${face.x},${face.y},${face.width},${face.height} --rotate ${face.rotate}${ditherOf(face)}${tonesOf(face)}`);
    assert.ok(Math.abs((await turnShown(page, `${item(40)} [data-part="box"]`)) - face.rotate) < 0.01);
    assert.equal(await turnShown(page, `${item(41)} [data-part="box"]`), 0);
    // Adjusted, the dialog's box has the same turn.
    await page.click(`${item(40)} [data-part="adjust"]`);
    await page.waitForSelector('#picture-dialog[open] #crop-box:not([hidden])');
    assert.equal(await settledArguments(page), options);
    assert.ok(Math.abs((await turnShown(page, '#crop-box')) - face.rotate) < 0.01);
    await page.click('#picture-dialog button[value="cancel"]');

    await page.click('#accept-all');
    await page.waitForFunction(() => document.getElementById('unsaved').textContent === '2 faces not saved');
    await page.click('#review-dialog button[value="close"]');
    await saveAndWait(page);
    await assertSavedAsConverted(40, options, photo);
    assert.deepEqual(page.errors, []);
  });

  test('go to a review: two accepted, one skipped, each accepted face one step of the history', async () => {
    const files = { 101: 'wizard 101.png', 102: 'rose 102.png', 300: 'logo.png' };
    execFileSync('convert', ['wizard:', path.join(folder, files[101])]);
    execFileSync('convert', ['rose:', path.join(folder, files[102])]);
    execFileSync('convert', ['logo:', path.join(folder, files[300])]);
    const page = await openStudio(browser, studio);
    const cell = await faceRect(page, 300);
    // Named 101 and 102 by their numbers; the one without a number goes to the face dropped on.
    await dropFile(page, Object.values(files).map((name) => path.join(folder, name)), cell.x + 10, cell.y + 10);
    await page.waitForSelector('#review-dialog[open][data-ready]', { timeout: 60_000 });
    const items = await page.$$eval('.review-item', (list) => list.map((e) => [e.dataset.face, e.dataset.state]));
    assert.deepEqual(items, [['101', 'ready'], ['102', 'ready'], ['300', 'ready']]);
    const item = (n) => `.review-item[data-face="${n}"]`;
    const options = {};
    for (const n of [101, 300]) options[n] = await page.$eval(`${item(n)} [data-part="arguments"]`, (e) => e.textContent);

    await page.click(`${item(102)} [data-part="skip"]`);
    await page.click(`${item(101)} [data-part="accept"]`);
    await page.click('#accept-all');
    await page.waitForFunction(() => document.getElementById('unsaved').textContent === '2 faces not saved');
    assert.deepEqual(await page.$$eval('.review-item', (list) => list.map((e) => e.dataset.state)), ['accepted', 'skipped', 'accepted']);
    await page.click('#review-dialog button[value="close"]');
    // The first face made is open, the keys on the editor.
    await page.waitForFunction(() => document.getElementById('face-number').textContent === '101' && document.activeElement.id === 'canvas');
    await saveAndWait(page);
    assert.deepEqual([...new Set(pixelChanges(bank, readBank(bankPath)).map((change) => change.n))], [101, 300]);
    for (const n of [101, 300]) await assertSavedAsConverted(n, options[n], path.join(folder, files[n]));

    // Undone, the faces go back one a step: face 300 (accepted last), then 101.
    const slot = (image, n) => image.subarray((n - 1) * kSlotSize, n * kSlotSize);
    const saved = readBank(bankPath);
    await page.click('#undo');
    await page.waitForFunction(() => /^Undone: face 300\.$/.test(document.getElementById('message').textContent));
    await saveAndWait(page);
    assert.deepEqual([...new Set(pixelChanges(bank, readBank(bankPath)).map((change) => change.n))], [101]);
    assert.deepEqual(slot(readBank(bankPath), 101), slot(saved, 101));
    await page.click('#undo');
    await page.waitForFunction(() => /^Undone: face 101\.$/.test(document.getElementById('message').textContent));
    await saveAndWait(page);
    assert.deepEqual(readBank(bankPath), bank);
    assert.deepEqual(page.errors, []);
  });
});

describe('the editor', () => {
  test('three pixels pencilled and two undone save one changed pixel', async () => {
    const page = await openStudio(browser, studio);
    await clickFace(page, 5);
    // Pixels that are not white now, each clicked in white.
    const spots = [[3, 4], [30, 40], [60, 75]];
    for (const [x, y] of spots) assert.notEqual(slotPixel(bank, 5, x, y), 7);
    await page.click('.swatch[data-colour="7"]');
    const canvas = await (await page.$('#canvas')).boundingBox();
    for (const [x, y] of spots) {
      await page.mouse.click(canvas.x + (x + 0.5) * (canvas.width / 64), canvas.y + (y + 0.5) * (canvas.height / 80));
    }
    await page.waitForFunction(() => document.getElementById('unsaved').textContent === '1 face not saved');
    await page.keyboard.down('Control');
    await page.keyboard.press('z');
    await page.keyboard.press('z');
    await page.keyboard.up('Control');
    await page.waitForFunction(() => /^Undone/.test(document.getElementById('message').textContent));
    await saveAndWait(page);
    assert.deepEqual(pixelChanges(bank, readBank(bankPath)), [
      { n: 5, x: 3, y: 4, from: slotPixel(bank, 5, 3, 4), to: 7 },
    ]);
  });

  test('a face and the contact sheet downloaded are the files mugexport writes', async () => {
    const page = await openStudio(browser, studio);
    const downloads = path.join(folder, 'downloads');
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await clickFace(page, 7);
    await page.click('#download');
    const file = path.join(downloads, '0007.bmp');
    // The browser writes the file under another name and renames it when whole.
    for (let i = 0; i < 200 && !existsSync(file); i++) await new Promise((resolve) => setTimeout(resolve, 50));
    await page.click('#sheet');
    const sheet = path.join(downloads, 'mugstore.png');
    for (let i = 0; i < 200 && !existsSync(sheet); i++) await new Promise((resolve) => setTimeout(resolve, 50));
    await run(programs.export, ['--bank', programPath(bankPath), '--out', programPath(path.join(folder, 'exported')), '--sheet', programPath(path.join(folder, 'sheet.png'))]);
    assert.deepEqual(readFileSync(file), readFileSync(path.join(folder, 'exported/0007.bmp')));
    assert.deepEqual(readFileSync(sheet), readFileSync(path.join(folder, 'sheet.png')));
  });
});

describe("the editor's other steps", () => {
  test('swap, paste and revert are steps of the history, and saved as such', async () => {
    const page = await openStudio(browser, studio);
    await clickFace(page, 1);
    await page.type('#swap-with', '2');
    await page.click('#swap');
    await page.waitForFunction(() => document.getElementById('unsaved').textContent === '2 faces not saved');
    await clickFace(page, 3);
    await page.click('#copy');
    await clickFace(page, 4);
    await page.click('#paste');
    await page.waitForFunction(() => document.getElementById('unsaved').textContent === '3 faces not saved');
    await clickFace(page, 1);
    await page.click('#revert');
    await page.waitForFunction(() => document.getElementById('unsaved').textContent === '2 faces not saved');
    await saveAndWait(page);
    const slot = (image, n) => image.subarray((n - 1) * kSlotSize, n * kSlotSize);
    const saved = readBank(bankPath);
    assert.deepEqual(slot(saved, 1), slot(bank, 1));  // swapped, then reverted
    assert.deepEqual(slot(saved, 2), slot(bank, 1));
    assert.deepEqual(slot(saved, 4), slot(bank, 3));
    assert.deepEqual(saved.subarray(4 * kSlotSize), bank.subarray(4 * kSlotSize));

    // Undone back to the start and saved, the bank is as it was.
    for (let i = 0; i < 3; i++) await page.click('#undo');
    await page.waitForFunction(
      () => document.getElementById('undo').disabled && document.getElementById('unsaved').textContent === '2 faces not saved',
    );
    await saveAndWait(page);
    assert.deepEqual(readBank(bankPath), bank);
  });

  test('leaving the page with changes not saved asks first', async () => {
    const page = await openStudio(browser, studio);
    await clickFace(page, 9);
    const canvas = await (await page.$('#canvas')).boundingBox();
    await page.click('.swatch[data-colour="' + ((slotPixel(bank, 9, 0, 0) + 1) % 8) + '"]');
    await page.mouse.click(canvas.x + 2, canvas.y + 2);
    await page.waitForFunction(() => document.getElementById('unsaved').textContent === '1 face not saved');
    const asked = new Promise((resolve) =>
      page.once('dialog', async (dialog) => {
        resolve(dialog.type());
        await dialog.accept();
      }),
    );
    await page.close({ runBeforeUnload: true });
    assert.equal(await Promise.race([asked, new Promise((resolve) => setTimeout(() => resolve('no question'), 5000))]), 'beforeunload');
  });
});

describe('save', () => {
  test('refuses a bank changed on disk, and nothing is lost', async () => {
    const page = await openStudio(browser, studio);
    await clickFace(page, 20);
    await page.click('.swatch[data-colour="0"]');
    const canvas = await (await page.$('#canvas')).boundingBox();
    const x = 10, y = 10;
    assert.notEqual(slotPixel(bank, 20, x, y), 0);
    await page.mouse.click(canvas.x + (x + 0.5) * (canvas.width / 64), canvas.y + (y + 0.5) * (canvas.height / 80));
    await page.waitForFunction(() => document.getElementById('unsaved').textContent === '1 face not saved');

    // mugimport, say, changes face 30 meanwhile.
    const theirs = Buffer.from(bank);
    theirs.fill(0, 29 * kSlotSize, 30 * kSlotSize);
    writeFileSync(bankPath, theirs);
    await saveAndWait(page);
    assert.equal(await page.$eval('#changed-dialog', (e) => e.open), true);
    assert.match(await page.$eval('#changed-text', (e) => e.textContent), /changed on disk/);
    assert.deepEqual(readBank(bankPath), theirs);

    await page.click('#changed-dialog button[value="reload"]');
    await page.waitForFunction(() => /^Reloaded: 1 face changed on disk/.test(document.getElementById('message').textContent));
    await saveAndWait(page);
    const saved = readBank(bankPath);
    assert.deepEqual(pixelChanges(theirs, saved), [{ n: 20, x, y, from: slotPixel(bank, 20, x, y), to: 0 }]);
    assert.equal(saved.length, kBankSize);
  });
});

describe('the program', () => {
  test("a page opened without the studio's token, or with another, says so and shows no bank", async () => {
    const cases = {
      'no token': [`http://127.0.0.1:${studio.port}/`, /needs the address that mugstudio printed/],
      'a wrong token': [`http://127.0.0.1:${studio.port}/#token=00ff`, /token/],
    };
    for (const [what, [address, message]] of Object.entries(cases)) {
      const page = await browser.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.goto(address);
      await page.waitForSelector('#message.error', { timeout: 60_000 });
      assert.match(await page.$eval('#message', (element) => element.textContent), message, what);
      assert.equal(await page.$eval('#bank-name', (element) => element.textContent), '', what);
      assert.deepEqual(errors, [], what);
      await page.close();
    }
  });

  test('says so when there is no bank', async () => {
    await assert.rejects(run(programs.studio, ['--bank', programPath(path.join(folder, 'none.s5')), '--no-browser']), (error) => {
      assert.equal(error.code, 1);
      assert.match(error.stderr, /^mugstudio: the bank ".*none\.s5" does not exist\r?\n/);
      return true;
    });
  });

  test('says so when the bank to compare with is not there', async () => {
    const none = programPath(path.join(folder, 'none.s5'));
    await assert.rejects(run(programs.studio, ['--bank', programPath(bankPath), '--compare', none, '--no-browser']), (error) => {
      assert.equal(error.code, 1);
      assert.match(error.stderr, /^mugstudio: the bank ".*none\.s5" does not exist\r?\n/);
      return true;
    });
  });

  test('says it in Japanese with --lang ja: its help and its errors', async () => {
    const help = await run(programs.studio, ['--help', '--lang', 'ja']);
    assert.match(help, /^使い方: mugstudio /);
    assert.match(help, /--no-browser\s+ブラウザーを開かず、アドレスを表示するだけにする/);
    const none = programPath(path.join(folder, '顔のない.s5'));
    await assert.rejects(run(programs.studio, ['--bank', none, '--no-browser', '--lang', 'ja']), (error) => {
      assert.equal(error.code, 1);
      assert.match(error.stderr, /^mugstudio: バンク ".*顔のない\.s5" がありません\r?\n/);
      return true;
    });
  });

  test('compares with another bank, which it never writes', async () => {
    const otherPath = path.join(folder, 'other.s5');
    const other = randomBank(99);
    writeFileSync(otherPath, other);
    const compared = await startStudio(bankPath, { args: ['--compare', programPath(otherPath)] });
    try {
      assert.match(compared.output(), /^Other bank ".*other\.s5" \(read-only, to compare and copy from\)\r?$/m);
      const api = (method, target, body) =>
        fetch(`http://127.0.0.1:${compared.port}${target}`, { method, body, headers: { 'X-Mug-Token': compared.token } });
      const described = await (await api('GET', '/api/bank')).json();
      assert.deepEqual(described.other, { name: 'other.s5', path: programPath(otherPath) });
      assert.deepEqual(Buffer.from(await (await api('GET', '/api/slots?of=other')).arrayBuffer()), other);
      assert.equal((await api('PUT', '/api/faces/1', Buffer.alloc(5120, 7))).status, 200);
      assert.equal((await api('POST', '/api/save')).status, 200);
      assert.equal((await api('POST', '/api/other?name=other.s5', bank)).status, 200);
    } finally {
      await stopStudio(compared);
    }
    assert.deepEqual(readBank(otherPath), other);
    assert.deepEqual(readBank(bankPath).subarray(0, kSlotSize), Buffer.alloc(kSlotSize, 0xff));
  });

  test('opens a read-only bank with Save off', async () => {
    const lockedPath = path.join(folder, 'locked.s5');
    writeFileSync(lockedPath, bank);
    chmodSync(lockedPath, 0o444);
    const locked = await startStudio(lockedPath);
    try {
      assert.match(locked.output(), /\(read-only: Save is off\)/);
      const page = await openStudio(browser, locked);
      assert.equal(await page.$eval('#save', (e) => e.disabled), true);
      assert.equal(await page.$eval('#read-only', (e) => e.hidden), false);
      assert.match(await page.$eval('#message', (e) => e.textContent), /read-only/);
    } finally {
      await stopStudio(locked);
    }
    assert.deepEqual(readBank(lockedPath), bank);
  });
});

describe('the server', () => {
  /// A request with the given Host, Origin and token; its status.
  function ask(method, target, { host, origin, token, body }) {
    return new Promise((resolve, reject) => {
      const headers = { Host: host ?? `127.0.0.1:${studio.port}` };
      if (origin) headers.Origin = origin;
      if (token) headers['X-Mug-Token'] = token;
      const request = http.request({ host: '127.0.0.1', port: studio.port, method, path: target, headers }, (response) => {
        response.resume();
        response.on('end', () => resolve(response.statusCode));
      });
      request.on('error', reject);
      request.end(body);
    });
  }

  test('a wrong Host, a foreign Origin and a missing token get 403, and the bank stays', async () => {
    const white = Buffer.alloc(5120, 7);
    const cases = {
      'a wrong Host': { host: `rebound.example:${studio.port}`, token: studio.token },
      'a foreign Origin': { origin: 'http://elsewhere.example', token: studio.token },
      'no token': {},
    };
    for (const [what, headers] of Object.entries(cases)) {
      assert.equal(await ask('PUT', '/api/faces/1', { ...headers, body: white }), 403, what);
      assert.equal(await ask('POST', '/api/save', headers), 403, what);
      assert.equal(await ask('POST', '/api/quit', headers), 403, what);
      assert.deepEqual(readBank(bankPath), bank, what);
    }
    // The same requests with the studio's own address and token are taken.
    assert.equal(await ask('PUT', '/api/faces/1', { token: studio.token, body: white }), 200);
    assert.equal(await ask('POST', '/api/save', { token: studio.token }), 200);
    assert.deepEqual(readBank(bankPath).subarray(0, kSlotSize), Buffer.alloc(kSlotSize, 0xff));
  });

  test('answers a client that asks before it sends a large upload', async () => {
    const photo = path.join(folder, 'photo.jpg');
    makePhoto(photo);
    const body = readFileSync(photo);
    const answer = await new Promise((resolve, reject) => {
      const request = http.request({
        host: '127.0.0.1', port: studio.port, method: 'POST', path: '/api/picture',
        headers: { 'X-Mug-Token': studio.token, Expect: '100-continue', 'Content-Length': body.length },
      });
      request.on('continue', () => request.end(body));
      request.on('response', (response) => {
        let text = '';
        response.on('data', (chunk) => (text += chunk));
        response.on('end', () => resolve({ status: response.statusCode, text }));
      });
      request.on('error', reject);
    });
    assert.equal(answer.status, 200);
    assert.match(answer.text, /"height":480,"id":1,"width":360/);
  });
});
