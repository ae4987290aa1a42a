// The other bank: a bank beside the working one, only read, to compare with
// and copy faces from (mugstudio --compare, or a file that the page sent).
// Which of its faces differ from the working bank's is kept as the working
// bank changes.
import * as api from './api.js';
import { bank, onChange } from './bank.js';
import { faceDiffers, unpack } from './slots.js';
import { kFaces, kPixels } from './shape.js';

export const other = {
  info: null,  // {name, path} while there is one (path "" for a file that the page sent)
  pixels: new Uint8Array(kFaces * kPixels),
};

const differ = new Uint8Array(kFaces + 1);
const listeners = [];

export const hasOther = () => other.info !== null;
export const differs = (n) => differ[n] === 1;

export function differentCount() {
  let count = 0;
  for (let n = 1; n <= kFaces; n++) count += differ[n];
  return count;
}

/// Calls listener(n) after face n of either bank changed, and with it
/// whether it differs; listener(0) after every face may have (the other
/// bank came, or went, or the working bank was read again).
export function onOther(listener) {
  listeners.push(listener);
}

function tell(n) {
  for (const listener of listeners) listener(n);
}

function compare(n) {
  differ[n] = faceDiffers(bank.current, other.pixels, n) ? 1 : 0;
}

function compareAll() {
  if (!hasOther()) differ.fill(0);
  else for (let n = 1; n <= kFaces; n++) compare(n);
}

onChange((n) => {
  if (!hasOther()) return;
  if (n === 0) compareAll();
  else compare(n);
  tell(n);
});

/// The other bank as the studio holds it: info as /api/bank gives it (null:
/// there is none).
export async function loadOther(info) {
  if (info) unpack(await api.slots('other'), other.pixels);
  else other.pixels.fill(0);
  other.info = info;
  compareAll();
  tell(0);
}

/// A bank file that the user chose becomes the other bank. The studio
/// refuses a file that is no bank with its message (a StudioError), and
/// the other bank stays as it was.
export async function openOther(file) {
  const answer = await api.takeOtherBank(file);
  await loadOther({ name: answer.name, path: '' });
}

export async function closeOther() {
  await api.dropOtherBank();
  await loadOther(null);
}
