// The bank's faces as the studio sends them (the slot format) and the
// pictures of the grid's atlas: pure functions, with no page around them
// (node's test runner loads them too), for the bank that shape.js holds.

import { kFaces, kHeight, kPixels, kPixelWords, kWidth } from './shape.js';

/// The faces of one picture of the grid's atlas, side by side.
export const kAtlasColumns = 29;
/// The atlas's pictures, one a row.
export const atlasRows = () => Math.ceil(kFaces / kAtlasColumns);

// A face's row is groups of 3 bytes, one group for each 8 pixels, byte p of
// a group holding bit p of its 8 pixels' colour indices, the leftmost pixel
// in bit 7. One table for the three bytes and the two halves of a group: at
// (p * 2 + half) * 256 + byte, the 4 pixels of that half, one a byte (the
// first pixel in the lowest), with bit p set where byte has it.
const spread = new Uint32Array(6 * 256);
for (let p = 0; p < 3; p++) {
  for (let half = 0; half < 2; half++) {
    for (let byte = 0; byte < 256; byte++) {
      let word = 0;
      for (let k = 0; k < 4; k++) word |= ((byte >> (7 - (half * 4 + k))) & 1) << (8 * k + p);
      spread[(p * 2 + half) * 256 + byte] = word;
    }
  }
}

/// Whether face n differs between two images of the bank's faces (colour
/// indices, face after face).
export function faceDiffers(a, b, n) {
  const at = (n - 1) * kPixels;
  const x = new Uint32Array(a.buffer, a.byteOffset + at, kPixels / 4);
  const y = new Uint32Array(b.buffer, b.byteOffset + at, kPixels / 4);
  for (let i = 0; i < x.length; i++) {
    if (x[i] !== y[i]) return true;
  }
  return false;
}

/// Slots (the faces one after another in the slot format) into pixels:
/// each face's colour indices, top row first.
export function unpack(slots, pixels) {
  const words = new Uint32Array(pixels.buffer, pixels.byteOffset, pixels.length >> 2);
  const t = spread;
  for (let s = 0, w = 0; s < slots.length; s += 3, w += 2) {
    const x = slots[s], y = slots[s + 1] | 512, z = slots[s + 2] | 1024;
    words[w] = t[x] | t[y] | t[z];
    words[w + 1] = t[x | 256] | t[y | 256] | t[z | 256];
  }
}

/// The picture of count faces from face first on, side by side (RGBA,
/// count faces across, one down), of a bank's pixels.
export function facesPicture(pixels, first, count) {
  const width = count * kWidth;
  const picture = new Uint8ClampedArray(width * kHeight * 4);
  const words = new Uint32Array(picture.buffer);
  for (let i = 0; i < count; i++) {
    const from = (first - 1 + i) * kPixels;
    for (let y = 0; y < kHeight; y++) {
      const source = from + y * kWidth, target = y * width + i * kWidth;
      for (let x = 0; x < kWidth; x++) words[target + x] = kPixelWords[pixels[source + x]];
    }
  }
  return picture;
}

/// The faces of row of the atlas: the first and how many.
export function atlasRowFaces(row) {
  const first = row * kAtlasColumns + 1;
  return { first, count: Math.min(kAtlasColumns, kFaces - first + 1) };
}
