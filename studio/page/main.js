// The studio's page: the grid, the editor, pictures into faces, another
// bank beside this one, Save.
import { deleteJson, getBlob, postJson, StudioError } from './api.js';
import { bank, changedCount, face, isChanged, load, markSaved, onChange, opened, sentAll, sizeFaceCanvases } from './bank.js';
import { Editor } from './editor.js';
import { faceCount, faceList, facesText } from './faces.js';
import { Grid } from './grid.js';
import { canRedo, canUndo, change, onHistory, redo, undo } from './history.js';
import { listenForKeys } from './keys.js';
import { closeOther, differentCount, differs, hasOther, loadOther, onOther, openOther, other } from './other.js';
import { PictureDialog } from './picture.js';
import { Review } from './review.js';
import { keysByPlace } from './tools.js';
import { kFaces } from './shape.js';

const $ = (id) => document.getElementById(id);

function say(text, isError = false) {
  const message = $('message');
  message.textContent = text;
  message.classList.toggle('error', isError);
}

const failed = (error) => say(error.message, true);

const pictures = new PictureDialog({ onMessage: say });
const review = new Review({ pictures, onMessage: say });

/// Files dropped on face n: one picture opens the picture dialog, several
/// (or a folder) the review.
function takeDrop(n, dropped) {
  if (!dropped.several) {
    if (dropped.first) pictures.open(n, dropped.first);
    return;
  }
  dropped.all().then((files) => review.start(files, n)).catch(failed);
}

const editor = new Editor(
  {
    panel: $('editor'),
    canvas: $('canvas'),
    toolbar: $('tools'),
    palette: $('palette'),
    number: $('face-number'),
    changed: $('face-changed'),
    mirror: $('mirror'),
    pen: $('pen'),
    views: [$('view-1x'), $('view-2x')],
    reference: $('reference'),
    opacity: $('reference-opacity'),
    chooseReference: $('choose-reference'),
  },
  { onDrop: takeDrop, onMessage: say, failed },
);
const grid = new Grid(
  { element: $('grid') },
  {
    source: { pixels: () => bank.current, onChange, isChanged, differs },
    label: 'The faces of the bank',
    onSelect: (n) => editor.open(n),
    onOpen: (n) => {
      editor.open(n);
      $('canvas').focus();
    },
    onDrop: takeDrop,
    onFaces: (n, faces) => act(() => putFaces(n, faces.map((f) => face(f, other.pixels).slice()), `${faceCount(faces.length)} of ${other.info.name}`))(),
    onCopy: (faces) => copyFaces(faces, bank.current, null),
    onPaste: (n) => act(() => pasteFaces(n))(),
  },
);
const otherGrid = new Grid(
  { element: $('other-grid') },
  {
    source: { pixels: () => other.pixels, onChange: onOther, isChanged: () => false, differs },
    readOnly: true,
    label: 'The faces of the other bank, read-only',
    onCopy: (faces) => copyFaces(faces, other.pixels, other.info.name),
  },
);
// Its faces' marks follow the other bank, and the differences.
onOther(() => grid.queuePaint());

// For the browser's console, and the tests.
globalThis.mugstudio = { grid, otherGrid, editor, pictures, review };

function showState() {
  const unsaved = changedCount();
  $('unsaved').textContent = unsaved === 0 ? '' : unsaved === 1 ? '1 face not saved' : `${unsaved} faces not saved`;
  $('save').disabled = bank.info?.readOnly || false;
  $('read-only').hidden = !bank.info?.readOnly;
  $('undo').disabled = !canUndo();
  $('redo').disabled = !canRedo();
  $('paste').disabled = !editor.canPaste();
  $('revert').disabled = !isChanged(editor.n);
  showOther();
}

/// The other bank's pane, and how many faces differ.
function showOther() {
  const shown = hasOther();
  $('other-pane').hidden = !shown;
  $('this-bar').hidden = !shown;
  if (!shown) return;
  $('this-name').textContent = bank.info?.name ?? '';
  $('other-name').textContent = other.info.name;
  $('other-name').title = other.info.path || other.info.name;
  const count = differentCount();
  $('differ-count').textContent = count === 0 ? 'no face differs' : `${faceCount(count)} differ${count === 1 ? 's' : ''}`;
}

/// show, called once in the next frame however often this is: many faces
/// may change at once, and the counts are made once for all.
function onceAFrame(show) {
  let queued = false;
  return () => {
    if (queued) return;
    queued = true;
    requestAnimationFrame(() => {
      queued = false;
      show();
    });
  };
}

onChange(onceAFrame(showState));
onHistory(showState);
onOther(onceAFrame(showOther));

async function stepBack() {
  const step = await undo();
  if (step) {
    grid.select(step[0].n);
    say(`Undone: ${facesText(step.map((s) => s.n))}.`);
  }
}

async function stepForward() {
  const step = await redo();
  if (step) {
    grid.select(step[0].n);
    say(`Redone: ${facesText(step.map((s) => s.n))}.`);
  }
}

function copy() {
  editor.copy();
  showState();
}

// The faces that the grids' Ctrl+C took, in their order: {faces: [pixels],
// what: "3 faces of other.s5"}.
let copiedFaces = null;

/// Copies faces (numbers, ascending) of pixels, a bank's (named by from
/// when it is the other bank).
function copyFaces(faces, pixels, from) {
  copiedFaces = { faces: faces.map((n) => face(n, pixels).slice()), what: `${faceCount(faces.length)}${from ? ` of ${from}` : ''}` };
  say(`${copiedFaces.what[0].toUpperCase()}${copiedFaces.what.slice(1)} copied.`);
}

async function pasteFaces(n) {
  if (!copiedFaces) {
    say('Nothing to paste: select faces in a grid and copy them first (Ctrl+C).', true);
    return;
  }
  await putFaces(n, copiedFaces.faces, copiedFaces.what, 'Pasted');
}

/// Puts a run of faces' pixels into the faces from n on, as far as the
/// last face: one step of the history. The faces put there are selected.
async function putFaces(n, run, what, verb = 'Put') {
  const count = Math.min(run.length, kFaces - n + 1);
  const targets = Array.from({ length: count }, (_, i) => n + i);
  const changed = await change(new Map(targets.map((target, i) => [target, run[i]])));
  grid.select(n);
  if (count > 1) grid.extendTo(n + count - 1);
  const clipped = count < run.length ? ` (${count} of them: the bank ends at face ${kFaces})` : '';
  if (changed) say(`${verb} ${what} into ${facesText(targets)}${clipped}.`);
  else say(`${facesText(targets)[0].toUpperCase()}${facesText(targets).slice(1)} ${count === 1 ? 'is' : 'are'} so already.`);
}

async function revert() {
  const n = editor.n;
  if (await change(new Map([[n, face(n, bank.saved).slice()]]))) say(`Face ${n} is as it was saved.`);
}

async function swap() {
  const a = editor.n, b = Number($('swap-with').value);
  if (!(b >= 1 && b <= kFaces) || b === a) {
    say(`Swap with which face? A number from 1 to ${kFaces}, not this one.`, true);
    return;
  }
  await change(new Map([[a, face(b).slice()], [b, face(a).slice()]]));
  say(`Faces ${a} and ${b} swapped.`);
}

async function download(path, name) {
  const url = URL.createObjectURL(await getBlob(path));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

/// The selected faces' bitmaps, in one ZIP file.
async function downloadSelected() {
  const faces = grid.selectedFaces();
  await download(`/api/faces.zip?faces=${faceList(faces)}`, 'mugstore-faces.zip');
  say(`The bitmaps of ${facesText(faces)} downloaded (mugstore-faces.zip).`);
}

async function openOtherBank(file) {
  await openOther(file);
  otherGrid.select(grid.selected);
  const count = differentCount();
  say(`${other.info.name} is beside this bank, read-only: ${count === 0 ? 'no face differs' : `${faceCount(count)} differ${count === 1 ? 's' : ''}`}. Drag its faces onto this bank's, or copy them.`);
}

async function closeOtherBank() {
  const name = other.info?.name;
  await closeOther();
  say(`${name} is put away.`);
  $('grid').focus();
}

async function reloadKeepingChanges() {
  const result = await postJson('/api/reload');
  await load();
  const changed = result.changedOnDisk.length, kept = result.keptYours;
  let text = `Reloaded: ${changed} face${changed === 1 ? '' : 's'} changed on disk.`;
  if (kept.length > 0) text += ` Faces ${kept.join(', ')} changed on disk too; yours are kept.`;
  say(text);
}

async function saveAs() {
  const dialog = $('save-as-dialog');
  dialog.showModal();
  await new Promise((resolve) => dialog.addEventListener('close', resolve, { once: true }));
  if (dialog.returnValue !== 'save') return;
  const unsent = await sentAll();
  const result = await postJson('/api/save-as', { name: $('save-as-name').value });
  markSaved(unsent);
  if (unsent.length > 0) {
    say(`Saved as ${result.saved}, but for ${facesText(unsent)}, which the studio did not take: Save again to send ${unsent.length === 1 ? 'it' : 'them'}.`, true);
    return;
  }
  bank.info = { ...bank.info, name: result.saved, readOnly: false };
  $('bank-name').textContent = result.saved;
  say(`Saved as ${result.saved}; the studio edits that file now.`);
}

async function save() {
  const unsent = await sentAll();
  try {
    const result = await postJson('/api/save');
    markSaved(unsent);
    if (unsent.length > 0) {
      say(`Saved ${result.saved}, but for ${facesText(unsent)}, which the studio did not take: Save again to send ${unsent.length === 1 ? 'it' : 'them'}.`, true);
    } else {
      say(`Saved ${result.saved}.`);
    }
  } catch (error) {
    if (!(error instanceof StudioError) || error.status !== 409) throw error;
    say(error.message, true);
    const dialog = $('changed-dialog');
    $('changed-text').textContent = `${error.message}. Nothing has been written, and your changes are still here.`;
    dialog.showModal();
    await new Promise((resolve) => dialog.addEventListener('close', resolve, { once: true }));
    if (dialog.returnValue === 'reload') await reloadKeepingChanges();
    else if (dialog.returnValue === 'save-as') await saveAs();
  }
}

async function quit() {
  const unsaved = changedCount();
  if (unsaved > 0 && !confirm(`${unsaved} changed face${unsaved === 1 ? ' is' : 's are'} not saved. Quit all the same?`)) return;
  await sentAll();
  await postJson('/api/quit');
  unsavedOnLeave = false;
  $('stopped').hidden = false;
}

/// The journals set aside beside the bank: shown by the button, removed
/// only when the user says so.
function showKeptJournals(list) {
  const button = $('kept-journals');
  button.hidden = list.length === 0;
  button.textContent = `Kept journals (${list.length})…`;
  button.dataset.list = JSON.stringify(list);
}

async function removeKeptJournals() {
  const list = JSON.parse($('kept-journals').dataset.list || '[]');
  const lines = list.map((aside) => `${aside.name} (${aside.date})`).join('\n');
  if (!confirm(`Unsaved changes of earlier times, not applied, kept beside the bank:\n${lines}\n\nRemove them all?`)) return;
  let left = list;
  for (const aside of list) left = (await deleteJson(`/api/set-aside?name=${encodeURIComponent(aside.name)}`)).setAside;
  showKeptJournals(left);
  say(`${list.length - left.length} kept journal${list.length - left.length === 1 ? '' : 's'} removed.`);
}

// A change taken that the journal could not keep (bank.js).
globalThis.addEventListener('mug-journal-problem', (event) => say(`${event.detail[0].toUpperCase()}${event.detail.slice(1)}.`, true));

const act = (action) => () => action().catch(failed);
$('kept-journals').addEventListener('click', act(removeKeptJournals));
$('save').addEventListener('click', act(save));
$('save-as').addEventListener('click', act(saveAs));
$('reload').addEventListener('click', act(reloadKeepingChanges));
$('sheet').addEventListener('click', act(() => download('/api/sheet.png', 'mugstore.png')));
$('download-selected').addEventListener('click', act(downloadSelected));
$('open-other').addEventListener('change', (event) => {
  const file = event.target.files[0];
  event.target.value = '';
  if (file) act(() => openOtherBank(file))();
});
$('close-other').addEventListener('click', act(closeOtherBank));
$('quit').addEventListener('click', act(quit));
$('undo').addEventListener('click', act(stepBack));
$('redo').addEventListener('click', act(stepForward));
$('revert').addEventListener('click', act(revert));
$('copy').addEventListener('click', copy);
$('paste').addEventListener('click', act(() => editor.paste()));
$('help').addEventListener('click', showHelp);
$('swap').addEventListener('click', act(swap));
$('download').addEventListener('click', act(() => download(`/api/faces/${editor.n}.bmp`, `${String(editor.n).padStart(4, '0')}.bmp`)));
$('choose-picture').addEventListener('change', (event) => {
  const file = event.target.files[0];
  event.target.value = '';
  if (file) pictures.open(editor.n, file);
});
$('zoom').addEventListener('change', () => {
  grid.setZoom($('zoom').value);
  otherGrid.setZoom($('zoom').value);
});
$('jump').addEventListener('keydown', (event) => {
  if (event.key !== 'Enter') return;
  const n = Number($('jump').value);
  if (n >= 1 && n <= kFaces) {
    grid.select(n);
    $('grid').focus();
  } else {
    say(`There are faces 1 to ${kFaces}.`, true);
  }
});

/// The help: every key, made from the table of keys.
function showHelp() {
  const list = $('help-list');
  list.replaceChildren();
  for (const { title, rows } of keysByPlace()) {
    const heading = document.createElement('h3');
    heading.textContent = title;
    const table = document.createElement('table');
    for (const { key, does } of rows) {
      const row = table.insertRow();
      const name = document.createElement('th');
      name.textContent = key;
      row.append(name);
      row.insertCell().textContent = does;
    }
    list.append(heading, table);
  }
  $('help-dialog').showModal();
}

listenForKeys({
  places: [
    { where: 'editor', element: $('editor'), actions: { ...editor.actions, copy } },
    { where: 'grid', element: $('grid'), actions: grid.actions },
    { where: 'grid', element: $('other-grid'), actions: otherGrid.actions },
  ],
  page: { undo: stepBack, redo: stepForward, save, help: showHelp },
  failed,
});

// Leaving the page with changes that are not saved asks first.
let unsavedOnLeave = true;
window.addEventListener('beforeunload', (event) => {
  if (unsavedOnLeave && changedCount() > 0) {
    event.preventDefault();
    event.returnValue = '';
  }
});

async function start() {
  if (opened.error) {
    say(opened.error, true);
    return;
  }
  for (const id of ['jump', 'swap-with']) $(id).max = kFaces;
  sizeFaceCanvases(document);
  sizeFaceCanvases($('review-item').content);
  grid.setZoom($('zoom').value);
  otherGrid.setZoom($('zoom').value);
  await load(opened.info);
  $('bank-name').textContent = bank.info.path;
  grid.select(1);
  showState();
  showKeptJournals(bank.info.setAside ?? []);
  if (bank.info.recovered) say(`${bank.info.recovered[0].toUpperCase()}${bank.info.recovered.slice(1)}.`);
  else say(bank.info.readOnly ? 'The bank is read-only: Save is off; Save as writes a new file.' : `${kFaces} faces.`);
  document.body.dataset.ready = 'true';
  $('grid').focus();
  if (bank.info.other) {
    await loadOther(bank.info.other);
    otherGrid.select(1);
  }
}

start().catch(failed);
