// Undo and redo over every change of the session. A step is one change as
// the user made it (a stroke, a fill, a paste, a swap, a picture applied, a
// revert): for each face it touched, its pixels before and after.
import { face, setFace } from './bank.js';

const done = [];
const undone = [];
const listeners = [];

export function onHistory(listener) {
  listeners.push(listener);
}

function tell() {
  for (const listener of listeners) listener();
}

export const canUndo = () => done.length > 0;
export const canRedo = () => undone.length > 0;

/// Makes the faces of changes (a Map from face number to new pixels) so, as
/// one step. Faces that would not change are left out; nothing happens when
/// none would.
export async function change(changes) {
  const step = [];
  for (const [n, after] of changes) {
    const before = face(n).slice();
    if (!before.every((value, i) => value === after[i])) step.push({ n, before, after: after.slice() });
  }
  if (step.length === 0) return false;
  done.push(step);
  undone.length = 0;
  tell();
  await Promise.all(step.map(({ n, after }) => setFace(n, after)));
  return true;
}

/// A step whose pixels are in the page already (a pencil stroke drawn as it
/// went): it is only recorded, and sent to the studio.
export async function record(n, before, after) {
  if (before.every((value, i) => value === after[i])) return;
  done.push([{ n, before, after: after.slice() }]);
  undone.length = 0;
  tell();
  await setFace(n, after);
}

export async function undo() {
  const step = done.pop();
  if (!step) return null;
  undone.push(step);
  tell();
  await Promise.all(step.map(({ n, before }) => setFace(n, before)));
  return step;
}

export async function redo() {
  const step = undone.pop();
  if (!step) return null;
  done.push(step);
  tell();
  await Promise.all(step.map(({ n, after }) => setFace(n, after)));
  return step;
}
