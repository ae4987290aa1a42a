// The studio's page: the grid, the editor, pictures into faces, another
// bank beside this one, Save.
import * as api from './api.js';
import { errorWords, StudioError } from './api.js';
import { bank, changedCount, face, isChanged, load, markSaved, onChange, opened, sentAll, sizeFaceCanvases } from './bank.js';
import { bindPage } from './controller.js';
import { Editor } from './editor.js';
import { bankNames, faceList, faceNumbers, facesText } from './faces.js';
import { Grid } from './grid.js';
import { canRedo, canUndo, change, onHistory, redo, undo } from './history.js';
import { closeOther, differentCount, differs, hasOther, loadOther, onOther, openOther, other } from './other.js';
import { PictureDialog } from './picture.js';
import { Review } from './review.js';
import { chosenLanguage, keepLanguage, kLanguages, loadLanguage, onLanguage, pageLanguage, switchLanguage, t, wireText, wordPage } from './messages.js';
import { keysByPlace } from './tools.js';
import { kFaces } from './shape.js';

const $ = (id) => document.getElementById(id);

// The page's words, before anything is shown: the language's catalogue.
let wordsFailed = null;
try {
  await loadLanguage(chosenLanguage());
} catch (error) {
  wordsFailed = error;
}
wordPage(document);

// What the message line says: words() makes it, again when the language
// changes (a text as it came, such as the studio's, stays as it is).
let said = { words: () => '', isError: false };

function say(words, isError = false) {
  said = { words: typeof words === 'function' ? words : () => words, isError };
  const message = $('message');
  message.textContent = said.words();
  message.classList.toggle('error', isError);
}

const failed = (error) => say(() => errorWords(error), true);

/// Face n open in the editor, with the keys on it.
function openFace(n) {
  grid.select(n);
  $('canvas').focus({ preventScroll: true });
}

const pictures = new PictureDialog({ onMessage: say, onApplied: openFace });
const review = new Review({ pictures, onMessage: say, onFaces: (faces) => openFace(faces[0]) });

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
    of: $('face-of'),
    stage: $('stage'),
    canvas: $('canvas'),
    marks: $('canvas-marks'),
    pointer: $('pointer-pixel'),
    zoom: $('zoom-shown'),
    toolbar: $('tools'),
    palette: $('palette'),
    number: $('face-number'),
    changed: $('face-changed'),
    mirror: $('mirror'),
    pen: $('pen'),
    views: [$('view-1x'), $('view-2x')],
    reference: $('reference'),
    place: $('place-reference'),
    opacity: $('reference-opacity'),
    chooseReference: $('choose-reference'),
  },
  // Revert and the rest follow the face open.
  { onDrop: takeDrop, onMessage: say, failed, onOpen: () => showState() },
);
const grid = new Grid(
  { element: $('grid') },
  {
    source: { pixels: () => bank.current, onChange, isChanged, differs },
    label: () => t('page_grid_label'),
    onSelect: (n) => editor.open(n),
    onOpen: (n) => {
      editor.open(n);
      $('canvas').focus({ preventScroll: true });
    },
    onDrop: takeDrop,
    onFaces: (n, faces) => act(() => putFaces(n, faces.map((f) => face(f, other.pixels).slice()), names()[1], 'put'))(),
    onCopy: (faces) => copyFaces(faces, bank.current, hasOther() ? names()[0] : null),
    // Ctrl+V pastes what was copied last: faces, or the editor's pixels
    // into the face it shows (the grid's selected face).
    onPaste: (n) => act(() => (lastCopied === 'pixels' ? editor.paste() : pasteFaces(n)))(),
  },
);
const otherGrid = new Grid(
  { element: $('other-grid') },
  {
    source: { pixels: () => other.pixels, onChange: onOther, isChanged: () => false, differs },
    readOnly: true,
    label: () => t('page_other_grid_label'),
    onSelect: (n) => editor.view(n, other.pixels, names()[1]),
    onCopy: (faces) => copyFaces(faces, other.pixels, names()[1]),
  },
);
// Its faces' marks follow the other bank, and the differences; a face of
// the other bank in the editor, that bank.
onOther(() => {
  grid.queuePaint();
  if (editor.viewing) {
    if (hasOther()) editor.draw();
    else editor.open(editor.n);
  }
});

// For the browser's console, and the tests.
globalThis.mugstudio = { grid, otherGrid, editor, pictures, review };

function showState() {
  const unsaved = changedCount();
  $('unsaved').textContent = unsaved === 0 ? '' : t('page_unsaved', { count: unsaved });
  $('save').disabled = bank.info?.readOnly || false;
  $('read-only').hidden = !bank.info?.readOnly;
  $('undo').disabled = !canUndo();
  $('redo').disabled = !canRedo();
  $('paste').disabled = !editor.canPaste();
  // A face of the other bank, shown read-only, has none of these.
  $('revert').disabled = !isChanged(editor.n) || editor.viewing !== null;
  $('swap').disabled = editor.viewing !== null;
  $('download').disabled = editor.viewing !== null;
  showOther();
}

/// The banks' names as the page says them, [this bank's, the other's]:
/// their files', and their folders' where the files are named alike.
function names() {
  return hasOther() ? bankNames(bank.info, other.info) : [bank.info?.name ?? '', ''];
}

/// The other bank's pane, and how many faces differ.
function showOther() {
  const shown = hasOther();
  $('other-pane').hidden = !shown;
  $('this-bar').hidden = !shown;
  document.querySelector('main').classList.toggle('comparing', shown);
  if (!shown) return;
  [$('this-name').textContent, $('other-name').textContent] = names();
  $('other-name').title = other.info.path || other.info.name;
  const count = differentCount();
  $('differ-count').textContent = t('page_differ_count', { count });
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
  const step = undo();
  if (step) {
    grid.select(step[0].n);
    editor.restore(step, 'before');
    await step.sent;
    say(() => t('page_undone', { faces: facesText(step.map((s) => s.n)) }));
  }
}

async function stepForward() {
  const step = redo();
  if (step) {
    grid.select(step[0].n);
    editor.restore(step, 'after');
    await step.sent;
    say(() => t('page_redone', { faces: facesText(step.map((s) => s.n)) }));
  }
}

// What Ctrl+C took last: 'faces' (a grid's) or 'pixels' (the editor's).
let lastCopied = null;

function copy() {
  editor.copy();
  lastCopied = 'pixels';
  showState();
}

// The faces that the grids' Ctrl+C took, in their order: {faces: [pixels],
// from: the name of the bank they came from while there are two, else null}.
let copiedFaces = null;

/// Copies faces (numbers, ascending) of pixels, a bank's (named by from
/// when it is the other bank).
function copyFaces(faces, pixels, from) {
  copiedFaces = { faces: faces.map((n) => face(n, pixels).slice()), from };
  lastCopied = 'faces';
  const count = faces.length;
  say(() => (from ? t('page_faces_copied_of', { count, bank: from }) : t('page_faces_copied', { count })));
}

async function pasteFaces(n) {
  if (!copiedFaces) {
    say(() => t('page_nothing_to_paste'), true);
    return;
  }
  await putFaces(n, copiedFaces.faces, copiedFaces.from, 'pasted');
}

/// Puts a run of faces' pixels, of bank from (null: no other is open), into the
/// faces from n on, as far as the last face: one step of the history. The
/// faces put there are selected. how: 'put' (dragged) or 'pasted'.
async function putFaces(n, run, from, how) {
  const count = Math.min(run.length, kFaces - n + 1);
  const targets = Array.from({ length: count }, (_, i) => n + i);
  const changed = await change(new Map(targets.map((target, i) => [target, run[i]])));
  grid.select(n);
  if (count > 1) grid.extendTo(n + count - 1);
  if (!changed) {
    say(() => t('page_so_already', { count, list: faceNumbers(targets) }));
    return;
  }
  const code = how === 'put' ? 'page_put_faces_of' : from ? 'page_pasted_faces_of' : 'page_pasted_faces';
  say(() => {
    const done = t(code, { count: run.length, bank: from ?? '', faces: facesText(targets) });
    return count < run.length ? t('page_clipped', { done, count, last: kFaces }) : t('page_sentence', { done });
  });
}

async function revert() {
  const n = editor.n;
  if (await change(new Map([[n, face(n, bank.saved).slice()]]))) say(() => t('page_reverted', { n }));
}

async function swap() {
  const a = editor.n, b = Number($('swap-with').value);
  if (!(b >= 1 && b <= kFaces) || b === a) {
    say(() => t('page_swap_which', { last: kFaces }), true);
    return;
  }
  await change(new Map([[a, face(b).slice()], [b, face(a).slice()]]));
  say(() => t('page_swapped', { a, b }));
}

/// Keeps a file (a Blob that asked resolves to) under name in the
/// browser's downloads.
async function download(asked, name) {
  const url = URL.createObjectURL(await asked);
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
  await download(api.facesZip(faceList(faces)), 'mugstore-faces.zip');
  say(() => t('page_bitmaps_downloaded', { faces: facesText(faces), file: 'mugstore-faces.zip' }));
}

async function openOtherBank(file) {
  await openOther(file);
  // The other grid at the same face; the editor stays on this bank's.
  otherGrid.select(grid.selected);
  editor.open(grid.selected);
  const count = differentCount(), name = names()[1];
  say(() => t('page_other_opened', { bank: name, count }));
}

async function closeOtherBank() {
  const name = names()[1];
  await closeOther();
  say(() => t('page_other_closed', { bank: name }));
  $('grid').focus();
}

async function reloadKeepingChanges() {
  const result = await api.reload();
  await load();
  const count = result.changedOnDisk.length, kept = result.keptYours;
  say(() => (kept.length > 0
    ? t('page_reloaded_kept', { count, kept: kept.length, list: faceNumbers(kept) })
    : t('page_reloaded', { count })));
}

async function saveAs() {
  const dialog = $('save-as-dialog');
  dialog.showModal();
  await new Promise((resolve) => dialog.addEventListener('close', resolve, { once: true }));
  if (dialog.returnValue !== 'save') return;
  const unsent = await sentAll();
  const result = await api.saveAs($('save-as-name').value);
  markSaved(unsent);
  if (unsent.length > 0) {
    say(() => t('page_saved_as_but', { file: result.saved, faces: facesText(unsent), count: unsent.length }), true);
    return;
  }
  bank.info = { ...bank.info, name: result.saved, readOnly: false };
  $('bank-name').textContent = result.saved;
  say(() => t('page_saved_as', { file: result.saved }));
}

async function save() {
  const unsent = await sentAll();
  try {
    const result = await api.save();
    markSaved(unsent);
    if (unsent.length > 0) {
      say(() => t('page_saved_but', { file: result.saved, faces: facesText(unsent), count: unsent.length }), true);
    } else {
      say(() => t('page_saved', { file: result.saved }));
    }
  } catch (error) {
    if (!(error instanceof StudioError) || error.status !== 409) throw error;
    say(() => errorWords(error), true);
    const dialog = $('changed-dialog');
    $('changed-text').textContent = t('page_changed_text', { reason: errorWords(error) });
    dialog.showModal();
    await new Promise((resolve) => dialog.addEventListener('close', resolve, { once: true }));
    if (dialog.returnValue === 'reload') await reloadKeepingChanges();
    else if (dialog.returnValue === 'save-as') await saveAs();
  }
}

async function quit() {
  const unsaved = changedCount();
  if (unsaved > 0 && !confirm(t('page_quit_unsaved', { count: unsaved }))) return;
  await sentAll();
  await api.quit();
  unsavedOnLeave = false;
  $('stopped').hidden = false;
}

/// The journals set aside beside the bank: shown by the button, removed
/// only when the user says so.
function showKeptJournals(list) {
  const button = $('kept-journals');
  button.hidden = list.length === 0;
  button.textContent = t('page_kept_journals', { count: list.length });
  button.dataset.list = JSON.stringify(list);
}

async function removeKeptJournals() {
  const list = JSON.parse($('kept-journals').dataset.list || '[]');
  const lines = list.map((aside) => `${aside.name} (${aside.date})`).join('\n');
  if (!confirm(t('page_kept_journals_confirm', { list: lines }))) return;
  let left = list;
  for (const aside of list) left = (await api.removeSetAside(aside.name)).setAside;
  showKeptJournals(left);
  say(t('page_kept_journals_removed', { count: list.length - left.length }));
}

// A change taken that the journal could not keep (bank.js).
globalThis.addEventListener('mug-journal-problem', (event) => say(() => wireText(event.detail), true));

const act = (action) => () => action().catch(failed);

function jump(value) {
  const n = Number(value);
  if (n >= 1 && n <= kFaces) {
    openFace(n);
  } else {
    say(() => t('page_jump_range', { last: kFaces }), true);
  }
}

// Scroll together: either grid, scrolled, takes the other to the same faces.
let together = false;

function scrollTogether(on) {
  together = on;
  if (on) gridScrolled('grid');
}

function gridScrolled(id) {
  if (!together || !hasOther()) return;
  const [from, to] = id === 'grid' ? [grid, otherGrid] : [otherGrid, grid];
  const at = from.scrolledTo(), there = to.scrolledTo();
  // Where the other's own scroll put it already: no echo back.
  if (at.n === there.n && Math.abs(at.within - there.within) < 0.01) return;
  to.scrollTo(at);
}

function setGridZoom(zoom) {
  grid.setZoom(zoom);
  otherGrid.setZoom(zoom);
}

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

let unsavedOnLeave = true;

bindPage({
  actions: {
    save,
    saveAs,
    removeKeptJournals,
    reload: reloadKeepingChanges,
    downloadSheet: () => download(api.sheet(), 'mugstore.png'),
    downloadSelected,
    openOtherBank,
    closeOtherBank,
    scrollTogether,
    gridScrolled,
    help: showHelp,
    quit,
    gridZoom: setGridZoom,
    jump,
    undo: stepBack,
    redo: stepForward,
    revert,
    copy,
    paste: () => editor.paste(),
    swap,
    choosePicture: (file) => pictures.open(editor.n, file),
    downloadFace: () => download(api.faceBitmap(editor.n), `${String(editor.n).padStart(4, '0')}.bmp`),
  },
  places: [
    { where: 'editor', element: $('editor'), actions: { ...editor.actions, copy } },
    { where: 'grid', element: $('grid'), actions: grid.actions },
    { where: 'grid', element: $('other-grid'), actions: otherGrid.actions },
  ],
  failed,
  // Leaving the page with changes that are not saved asks first.
  leaving: () => unsavedOnLeave && changedCount() > 0,
});

/// The page in the language chosen in the header, kept for the next time;
/// the address's ?lang= gives way to it.
async function chooseLanguage(language) {
  keepLanguage(language);
  const url = new URL(location.href);
  if (url.searchParams.has('lang')) {
    url.searchParams.delete('lang');
    history.replaceState(null, '', url.pathname + url.search);
  }
  await switchLanguage(language);
}

onLanguage(() => {
  $('language').value = kLanguages.includes(pageLanguage()) ? pageLanguage() : 'en';
  if (!opened.info) return;
  showState();
  editor.wordAgain();
  grid.wordAgain();
  otherGrid.wordAgain();
  say(said.words, said.isError);
});

async function start() {
  $('language').value = kLanguages.includes(pageLanguage()) ? pageLanguage() : 'en';
  $('language').addEventListener('change', () => chooseLanguage($('language').value).catch(failed));
  if (wordsFailed) {
    say(wordsFailed.message, true);
    return;
  }
  if (!opened.info) {
    say(() => errorWords(opened.error), true);
    return;
  }
  for (const id of ['jump', 'swap-with']) $(id).max = kFaces;
  sizeFaceCanvases(document);
  sizeFaceCanvases($('review-item').content);
  setGridZoom($('zoom').value);
  await load(opened.info);
  $('bank-name').textContent = bank.info.path;
  grid.select(1);
  showState();
  showKeptJournals(bank.info.setAside ?? []);
  if (bank.info.recovered?.length) say(() => wireText(bank.info.recovered));
  else say(() => (bank.info.readOnly ? t('page_opened_read_only') : t('page_opened', { count: kFaces })));
  document.body.dataset.ready = 'true';
  $('grid').focus();
  if (bank.info.other) {
    await loadOther(bank.info.other);
    otherGrid.select(1);
    editor.open(grid.selected);
  }
}

start().catch(failed);
