// The bank as the page has it: every face's pixels as the file holds them
// (saved) and as they are now (current), each 5,120 colour indices, top row
// first. Every change goes to the studio at once, so that Save, the bitmaps
// and the contact sheet are made from what the page shows.
import { getBytes, getJson, putBytes } from './api.js';

export const kFaces = 783;
export const kWidth = 64;
export const kHeight = 80;
export const kPixels = kWidth * kHeight;

/// The bank's eight colours, as the bank's default palette has them: bit 0
/// blue, bit 1 red, bit 2 green.
export const kColours = Array.from({ length: 8 }, (_, i) => [i & 2 ? 255 : 0, i & 4 ? 255 : 0, i & 1 ? 255 : 0]);
export const kColourNames = ['black', 'blue', 'red', 'magenta', 'green', 'cyan', 'yellow', 'white'];

export const bank = {
  info: null,
  saved: new Uint8Array(kFaces * kPixels),
  current: new Uint8Array(kFaces * kPixels),
  listeners: [],
};

export function face(n, of = bank.current) {
  return of.subarray((n - 1) * kPixels, n * kPixels);
}

export function isChanged(n) {
  const a = face(n), b = face(n, bank.saved);
  for (let i = 0; i < kPixels; i++) if (a[i] !== b[i]) return true;
  return false;
}

export function changedCount() {
  let count = 0;
  for (let n = 1; n <= kFaces; n++) count += isChanged(n);
  return count;
}

/// Calls listener(n) after face n changed, listener(0) after every face did.
export function onChange(listener) {
  bank.listeners.push(listener);
}

function tell(n) {
  for (const listener of bank.listeners) listener(n);
}

export async function load() {
  const [info, current, saved] = await Promise.all([
    getJson('/api/bank'),
    getBytes('/api/faces?of=working'),
    getBytes('/api/faces?of=saved'),
  ]);
  bank.info = info;
  bank.current.set(current);
  bank.saved.set(saved);
  tell(0);
}

// The studio takes the changes one after another, in the order they were
// made, so that a quick undo never arrives before the change it undoes.
let sent = Promise.resolve();

/// Makes face n these pixels: at once in the page, then in the studio.
export function setFace(n, pixels) {
  face(n).set(pixels);
  tell(n);
  const body = pixels.slice();
  const put = sent.then(() => putBytes(`/api/faces/${n}`, body));
  sent = put.catch(() => {});
  return put;
}

/// Resolves when the studio has every change sent so far.
export function sentAll() {
  return sent;
}

/// After a Save: what the page shows is what the file holds.
export function markSaved() {
  bank.saved.set(bank.current);
  tell(0);
}

/// Draws face n into a 64 x 80 canvas context.
export function drawFace(context, pixels) {
  const image = context.createImageData(kWidth, kHeight);
  const data = image.data;
  for (let i = 0; i < kPixels; i++) {
    const colour = kColours[pixels[i]];
    data[i * 4] = colour[0];
    data[i * 4 + 1] = colour[1];
    data[i * 4 + 2] = colour[2];
    data[i * 4 + 3] = 255;
  }
  context.putImageData(image, 0, 0);
}
