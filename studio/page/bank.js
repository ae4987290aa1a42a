// The bank as the page has it: every face's pixels as the file holds them
// (saved) and as they are now (current), each 5,120 colour indices, top row
// first. Every change goes to the studio at once, so that Save, the bitmaps
// and the contact sheet are made from what the page shows.
import { getBytes, getJson, putBytes } from './api.js';
import { kColours, kFaces, kHeight, kPixels, kPixelWords, kWidth, unpack } from './slots.js';

export { kColours, kFaces, kHeight, kPixels, kWidth };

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

// Whether each face differs from the file's, kept as faces change.
const changed = new Uint8Array(kFaces + 1);

function compare(n) {
  const at = (n - 1) * kPixels;
  const a = new Uint32Array(bank.current.buffer, at, kPixels / 4);
  const b = new Uint32Array(bank.saved.buffer, at, kPixels / 4);
  changed[n] = 0;
  for (let i = 0; i < a.length; i++) {
    if (a[i] !== b[i]) {
      changed[n] = 1;
      break;
    }
  }
}

function compareAll() {
  for (let n = 1; n <= kFaces; n++) compare(n);
}

export const isChanged = (n) => changed[n] === 1;

export function changedCount() {
  let count = 0;
  for (let n = 1; n <= kFaces; n++) count += changed[n];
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
  const [info, current] = await Promise.all([getJson('/api/bank'), getBytes('/api/slots?of=working')]);
  bank.info = info;
  unpack(current, bank.current);
  // As the file holds them: the same faces, unless the studio has changes
  // that are not saved (the page was opened again, or reloaded).
  if (info.unsaved.length === 0) {
    bank.saved.set(bank.current);
    changed.fill(0);
  } else {
    unpack(await getBytes('/api/slots?of=saved'), bank.saved);
    compareAll();
  }
  tell(0);
}

// The studio takes the changes one after another, in the order they were
// made, so that a quick undo never arrives before the change it undoes.
let sent = Promise.resolve();

/// Makes face n these pixels: at once in the page, then in the studio.
export function setFace(n, pixels) {
  face(n).set(pixels);
  compare(n);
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
  compareAll();
  tell(0);
}

// One picture of a face that every drawing reuses.
let shared = null;

/// Draws a face's pixels into a canvas context, its top-left corner at x, y.
export function drawFace(context, pixels, x = 0, y = 0) {
  shared ??= new ImageData(kWidth, kHeight);
  const words = new Uint32Array(shared.data.buffer);
  for (let i = 0; i < kPixels; i++) words[i] = kPixelWords[pixels[i]];
  context.putImageData(shared, x, y);
}
