// Faces for the tests of the page's pure modules (not a page file): the
// bank as the studio describes it, and a part of a face written as rows of
// digits, its colour indices, so that ['700', '070'] is a 3 x 2 part whose
// top-left pixel is white. The page's words are the English catalogue's,
// as in the page of an English browser.
import { readFileSync } from 'node:fs';

import { useCatalogue } from './messages.js';
import { describeBank, kPixels, kWidth } from './shape.js';

useCatalogue('en', JSON.parse(readFileSync(new URL('../../messages/en.json', import.meta.url), 'utf8')));

/// The bank's description as GET /api/bank gives it, which the modules
/// under test take as the page does.
const kBank = {
  faces: 783,
  width: 64,
  height: 80,
  colours: [
    { name: 'black', rgb: [0, 0, 0] },
    { name: 'blue', rgb: [0, 0, 255] },
    { name: 'red', rgb: [255, 0, 0] },
    { name: 'magenta', rgb: [255, 0, 255] },
    { name: 'green', rgb: [0, 255, 0] },
    { name: 'cyan', rgb: [0, 255, 255] },
    { name: 'yellow', rgb: [255, 255, 0] },
    { name: 'white', rgb: [255, 255, 255] },
  ],
};
describeBank(kBank);

/// A face of one colour with rows of digits laid on it, their top-left
/// corner at x, y.
export function faceWith(background, rows = [], x = 0, y = 0) {
  const pixels = new Uint8Array(kPixels).fill(background);
  rows.forEach((row, dy) => [...row].forEach((digit, dx) => (pixels[(y + dy) * kWidth + x + dx] = Number(digit))));
  return pixels;
}

/// The rows of digits of a part of a face.
export function rowsOf(pixels, x, y, width, height) {
  return Array.from({ length: height }, (_, dy) => Array.from({ length: width }, (_, dx) => pixels[(y + dy) * kWidth + x + dx]).join(''));
}

/// Points as text, "x,y x,y", in their order.
export const xy = (points) => points.map(({ x, y }) => `${x},${y}`).join(' ');

/// Points as text, row by row, left to right.
export const sorted = (points) => xy([...points].sort((a, b) => a.y - b.y || a.x - b.x));

/// The points where two faces differ, row by row.
export function differences(a, b) {
  const found = [];
  for (let i = 0; i < kPixels; i++) if (a[i] !== b[i]) found.push({ x: i % kWidth, y: Math.floor(i / kWidth) });
  return found;
}
