// Undo and redo over every change of the session. A step is one change as
// the user made it (a stroke, a fill, a paste, a swap, a picture applied, a
// revert): for each face it touched, its pixels before and after, and the
// step's note: what else the change changed, for the page to put back with
// the pixels ({selection: {before, after}}: the editor's selection).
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
/// one step with note. Faces that would not change are left out; nothing
/// happens when none would.
export async function change(changes, note = null) {
  const step = [];
  for (const [n, after] of changes) {
    const before = face(n).slice();
    if (!before.every((value, i) => value === after[i])) step.push({ n, before, after: after.slice() });
  }
  if (step.length === 0) return false;
  step.note = note;
  done.push(step);
  undone.length = 0;
  tell();
  await Promise.all(step.map(({ n, after }) => setFace(n, after)));
  return true;
}

/// A step whose pixels are in the page already (a pencil stroke drawn as it
/// went): it is only recorded, and sent to the studio.
export async function record(n, before, after, note = null) {
  if (before.every((value, i) => value === after[i])) return;
  const step = [{ n, before, after: after.slice() }];
  step.note = note;
  done.push(step);
  undone.length = 0;
  tell();
  await setFace(n, after);
}

/// The last step undone: its faces as they were, in the page at once
/// (sent: resolves once the studio has them). The step, or null.
export function undo() {
  const step = done.pop();
  if (!step) return null;
  undone.push(step);
  tell();
  step.sent = Promise.all(step.map(({ n, before }) => setFace(n, before)));
  return step;
}

/// The last step undone done again, as undo does it.
export function redo() {
  const step = undone.pop();
  if (!step) return null;
  done.push(step);
  tell();
  step.sent = Promise.all(step.map(({ n, after }) => setFace(n, after)));
  return step;
}
