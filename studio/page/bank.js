// The bank as the page has it: every face's pixels as the file holds them
// (saved) and as they are now (current), each its colour indices, top row
// first. Every change goes to the studio at once, so that Save, the bitmaps
// and the contact sheet are made from what the page shows.
import * as api from './api.js';
import { hasToken, StudioError } from './api.js';
import { describeBank, kFaces, kHeight, kPixels, kPixelWords, kWidth } from './shape.js';
import { faceDiffers, unpack } from './slots.js';

// The bank's description comes first (GET /api/bank, which boot.js asked
// for at once): the faces' count and size and the bank's colours, for
// which this module and every one that imports it are made, and so wait
// here before their own code runs. With the answer in already, as it
// usually is, the wait is no turn of the browser's loop.
async function describe() {
  if (!hasToken()) return { error: { code: 'page_needs_token', values: {} } };
  try {
    const info = await api.bankInfo();
    describeBank(info);
    return { info };
  } catch (error) {
    return { error };
  }
}

/// The bank as the studio described it when the page opened: {info}, or
/// {error}, why there is no bank to show (as api.errorWords words it).
export const opened = await describe();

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
  changed[n] = faceDiffers(bank.current, bank.saved, n) ? 1 : 0;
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

/// Reads the bank from the studio: its description (info, when the page
/// has it already) and its faces.
export async function load(known = null) {
  const [info, current] = await Promise.all([known ?? api.bankInfo(), api.slots('working')]);
  bank.info = info;
  info.versions?.forEach((version, i) => versions.set(i + 1, version));
  unpack(current, bank.current);
  // As the file holds them: the same faces, unless the studio has changes
  // that are not saved (the page was opened again, or reloaded).
  if (info.unsaved.length === 0) {
    bank.saved.set(bank.current);
    changed.fill(0);
  } else {
    unpack(await api.slots('saved'), bank.saved);
    compareAll();
  }
  tell(0);
}

// The studio takes the changes one after another, in the order they were
// made, so that a quick undo never arrives before the change it undoes.
// A change it did not take stays unsent: it is sent again before a Save,
// and Save says which faces it still could not send. Each change names
// the version of the face it was made from; one that another page changed
// meanwhile is refused (409), and the face is then fetched as it is.
let sending = Promise.resolve();
const unsent = new Set();
const versions = new Map();
async function refetch(n) {
  const { pixels, version } = await api.face(n);
  versions.set(n, version);
  face(n).set(pixels);
  unsent.delete(n);
  compare(n);
  tell(n);
}

function send(n) {
  unsent.add(n);
  const body = face(n).slice();
  const put = sending.then(async () => {
    try {
      const answer = await api.putFace(n, body, versions.get(n));
      versions.set(n, answer.version);
      if (answer.journalProblem) globalThis.dispatchEvent(new CustomEvent('mug-journal-problem', { detail: answer.journalProblem }));
      // A later change of the face is on its way, and clears it then.
      if (face(n).every((value, i) => value === body[i])) unsent.delete(n);
    } catch (error) {
      if (error instanceof StudioError && error.status === 409) await refetch(n);
      throw error;
    }
  });
  sending = put.catch(() => {});
  return put;
}

/// Makes face n these pixels: at once in the page, then in the studio.
export function setFace(n, pixels) {
  face(n).set(pixels);
  compare(n);
  tell(n);
  return send(n);
}

/// Resolves when the studio has every change sent so far, each that it did
/// not take sent once more: to the faces it still does not have.
export async function sentAll() {
  await sending;
  for (const n of [...unsent]) send(n);
  await sending;
  return [...unsent].sort((a, b) => a - b);
}

/// After a Save: what the page shows is what the file holds, but for the
/// faces the studio did not have.
export function markSaved(except = []) {
  const kept = except.map((n) => face(n, bank.saved).slice());
  bank.saved.set(bank.current);
  except.forEach((n, i) => face(n, bank.saved).set(kept[i]));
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

/// Gives every canvas under root that shows one face at its size (marked
/// data-face-size) the face's width and height.
export function sizeFaceCanvases(root) {
  for (const canvas of root.querySelectorAll('canvas[data-face-size]')) {
    canvas.width = kWidth;
    canvas.height = kHeight;
  }
}
