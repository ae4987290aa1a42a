// The slot format read into pixels, and the atlas's pictures made of them,
// against the format read bit by bit.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import './fixtures.js';
import { atlasRowFaces, atlasRows, faceDiffers, facesPicture, kAtlasColumns, unpack } from './slots.js';
import { kColours, kFaces, kHeight, kPixels, kWidth } from './shape.js';

const kSlotSize = 1920;

/// Colour index of pixel (x, y) of face n of slots: row y is 8 groups of 3
/// bytes, byte p of a group holding bit p of its 8 pixels, the leftmost in bit 7.
function slotPixel(slots, n, x, y) {
  const group = (n - 1) * kSlotSize + y * 24 + Math.floor(x / 8) * 3;
  const bit = 7 - (x % 8);
  return ((slots[group] >> bit) & 1) | (((slots[group + 1] >> bit) & 1) << 1) | (((slots[group + 2] >> bit) & 1) << 2);
}

/// Slots of random bytes, the same for the same seed.
function randomSlots(seed) {
  const slots = new Uint8Array(kFaces * kSlotSize);
  let state = seed;
  for (let i = 0; i < slots.length; i++) {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    slots[i] = state >>> 24;
  }
  return slots;
}

describe('unpack', () => {
  test('gives every pixel of every face the index that its three bits make', () => {
    const slots = randomSlots(7);
    const pixels = new Uint8Array(kFaces * kPixels);
    unpack(slots, pixels);
    for (let n = 1; n <= kFaces; n++) {
      for (let y = 0; y < kHeight; y++) {
        for (let x = 0; x < kWidth; x++) {
          const index = pixels[(n - 1) * kPixels + y * kWidth + x];
          if (index !== slotPixel(slots, n, x, y)) assert.fail(`face ${n} at ${x},${y}: ${index}, not ${slotPixel(slots, n, x, y)}`);
        }
      }
    }
  });

  test('reads each colour from its own bits: a face of one colour is that colour throughout', () => {
    for (let colour = 0; colour < 8; colour++) {
      const slots = new Uint8Array(kFaces * kSlotSize);
      for (let i = 0; i < slots.length; i++) slots[i] = (colour >> (i % 3)) & 1 ? 0xff : 0;
      const pixels = new Uint8Array(kFaces * kPixels);
      unpack(slots, pixels);
      assert.ok(pixels.every((index) => index === colour), `colour ${colour}`);
    }
  });
});

describe("the atlas's pictures", () => {
  test('hold every face once, each row of the atlas in its place', () => {
    const seen = [];
    for (let row = 0; row < atlasRows(); row++) {
      const { first, count } = atlasRowFaces(row);
      assert.ok(count >= 1 && count <= kAtlasColumns, `row ${row}: ${count} faces`);
      for (let n = first; n < first + count; n++) seen.push(n);
    }
    assert.deepEqual(seen, Array.from({ length: kFaces }, (_, i) => i + 1));
  });

  test("show each pixel in the bank's colour of its index, the faces side by side", () => {
    const slots = randomSlots(11);
    const pixels = new Uint8Array(kFaces * kPixels);
    unpack(slots, pixels);
    for (const [first, count] of [[1, 1], [30, 29], [755, 29], [783, 1]]) {
      const picture = facesPicture(pixels, first, count);
      const width = count * kWidth;
      assert.equal(picture.length, width * kHeight * 4);
      for (let i = 0; i < count; i++) {
        for (const [x, y] of [[0, 0], [63, 0], [17, 41], [0, 79], [63, 79]]) {
          const at = (y * width + i * kWidth + x) * 4;
          const shown = [...picture.subarray(at, at + 4)];
          assert.deepEqual(shown, [...kColours[slotPixel(slots, first + i, x, y)], 255], `face ${first + i} at ${x},${y}`);
        }
      }
    }
  });
});

test('a face differs when any one of its pixels does, and no other face with it', () => {
  const a = new Uint8Array(kFaces * kPixels), b = a.slice();
  for (const at of [kPixels, 2 * kPixels - 1]) {
    b.set(a);
    b[at] = 7;  // the first and the last pixel of face 2
    assert.deepEqual([1, 2, 3].map((n) => faceDiffers(a, b, n)), [false, true, false], `pixel ${at}`);
  }
});
