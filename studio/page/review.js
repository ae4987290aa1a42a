// Several pictures into faces at once (files or a folder dropped on the
// grid): each goes to the face its name numbers, as mugconvert numbers it
// (the last group of digits: "photo 42.jpg" is face 42), and pictures
// whose names have none go to the faces from the one dropped on onwards,
// in name order, past those that numbered pictures take. The review shows
// each new face beside the face as it is, with its picture (small, with
// its crop box, turned as the face is) and the mugconvert line of its
// choices. Each is accepted,
// adjusted (the picture dialog on it; its Apply accepts it) or skipped;
// each face accepted is one step of the history.
import { drawFace, face } from './bank.js';
import { faceNumbers } from './faces.js';
import { change } from './history.js';
import { cropChoices, startCrop, turnText } from './crop.js';
import { madeFromPicture, makeFace, quoted, showArguments, upload, viewOf } from './picture.js';
import { t, wordPage } from './messages.js';
import { defaults, loadSettings } from './settings.js';
import { kFaces } from './shape.js';

const $ = (id) => document.getElementById(id);

const isPicture = (file) => /\.(png|jpe?g|bmp)$/i.test(file.name);

/// The face number in a file's name: the last group of digits before its
/// extension (NaN when there is none; a number of any size).
export function nameNumber(name) {
  const dot = name.lastIndexOf('.');
  const stem = dot > 0 ? name.slice(0, dot) : name;
  const digits = /(\d+)\D*$/.exec(stem);
  return digits ? Number(digits[1]) : NaN;
}

/// The order of a drop's pictures: their names as the browser collates
/// them in English, whatever the browser's own language, numbers by their
/// value ("a9.png" before "a10.png"). mugconvert --face N numbers several
/// pictures in this order (converter/name_order.h; tests/name_order.inc
/// holds names in it, which both sides check).
export const nameOrder = (a, b) => a.localeCompare(b, 'en', { numeric: true });

/// Which face each file becomes: {items: [{file, n}] in face order, notes:
/// [text] for the files left out and why, in the page's words}.
export function assignFaces(files, from) {
  const notes = [];
  const byName = [...files].sort((a, b) => nameOrder(a.name, b.name));
  const taken = new Map();
  const unnumbered = [];
  for (const file of byName) {
    // A folder's hidden files (.DS_Store, say) are no one's pictures.
    if (file.name.startsWith('.')) continue;
    if (!isPicture(file)) {
      notes.push(t('page_note_not_picture', { file: file.name }));
      continue;
    }
    const n = nameNumber(file.name);
    if (Number.isNaN(n)) unnumbered.push(file);
    else if (n < 1 || n > kFaces) notes.push(t('page_note_no_face_number', { file: file.name, n, last: kFaces }));
    else if (taken.has(n)) notes.push(t('page_note_face_taken', { file: file.name, n, other: taken.get(n).name }));
    else taken.set(n, file);
  }
  let n = from;
  for (const file of unnumbered) {
    while (taken.has(n)) n++;
    if (n > kFaces) {
      notes.push(t('page_note_no_face_left', { file: file.name, last: kFaces }));
      continue;
    }
    taken.set(n, file);
  }
  const items = [...taken].sort(([a], [b]) => a - b).map(([n, file]) => ({ n, file }));
  return { items, notes };
}

/// The notes of files left out, one after another.
const joinNotes = (notes) => notes.reduce((list, next) => t('page_notes_separator', { list, next }));

export class Review {
  /// onMessage(text, isError): what the review tells; onFaces(faces): the
  /// faces accepted (ascending), once it is closed with some.
  constructor({ pictures, onMessage, onFaces = () => {} }) {
    this.pictures = pictures;
    this.onMessage = onMessage;
    this.onFaces = onFaces;
    this.dialog = $('review-dialog');
    this.list = $('review-list');
    this.items = [];
    $('accept-all').addEventListener('click', () => this.acceptAll().catch((error) => this.onMessage(error.message, true)));
    this.dialog.addEventListener('close', () => this.closed());
  }

  /// Opens the review of files dropped on face from.
  async start(files, from) {
    const { items, notes } = assignFaces(files, from);
    if (items.length === 0) {
      this.onMessage(notes.length > 0 ? t('page_no_picture_because', { notes: joinNotes(notes) }) : t('page_no_picture'), true);
      return;
    }
    const rows = await loadSettings();
    this.defaults = defaults(rows);
    this.list.replaceChildren();
    this.items = items.map((item) => this.makeItem(item));
    $('review-count').textContent = t('page_review_title', { count: items.length });
    $('review-notes').textContent = notes.length > 0 ? t('page_left_out', { notes: joinNotes(notes) }) : '';
    $('review-notes').hidden = notes.length === 0;
    delete this.dialog.dataset.ready;
    this.showCounts();
    if (!this.dialog.open) this.dialog.showModal();
    // One picture after another: the studio makes one face at a time.
    let chain = Promise.resolve();
    for (const item of this.items) item.loaded = chain = chain.then(() => this.load(item));
    const those = this.items;
    chain.then(() => {
      if (this.items === those) this.dialog.dataset.ready = 'true';
    });
  }

  makeItem({ n, file }) {
    const element = $('review-item').content.firstElementChild.cloneNode(true);
    wordPage(element);
    const item = { n, file, element, state: 'loading', values: { ...this.defaults } };
    const part = (name) => element.querySelector(`[data-part="${name}"]`);
    item.part = part;
    element.dataset.face = n;
    part('face').textContent = t('page_review_face', { n });
    part('file').textContent = file.name;
    part('file').title = file.name;
    drawFace(part('now').getContext('2d'), face(n));
    part('accept').addEventListener('click', () => this.accept(item).catch((error) => this.failed(item, error)));
    part('adjust').addEventListener('click', () => this.adjust(item).catch((error) => this.failed(item, error)));
    part('skip').addEventListener('click', () => this.setState(item, 'skipped'));
    this.setState(item, 'loading');
    this.list.append(element);
    return item;
  }

  /// The picture sent, its crop box placed, its face made.
  async load(item) {
    // A review closed and started again leaves its pictures behind.
    if (!this.items.includes(item)) return;
    try {
      item.picture = await upload(item.file);
      item.crop = startCrop(item.picture);
      // The tones the studio chose from the face, as mugconvert --crop face.
      item.values = { ...item.values, ...item.picture.face?.tones };
      item.part('found').textContent = t(item.picture.face ? 'page_face_found' : 'page_no_face_found');
      item.part('found').classList.toggle('found', !!item.picture.face);
      await this.make(item);
      this.setState(item, 'ready');
      const url = await viewOf(item.picture);
      const view = item.part('view');
      // As large as the place for it takes, whatever the view's size.
      const { width, height } = item.picture;
      const scale = Math.min(264 / width, 120 / height);
      Object.assign(view.style, { width: `${Math.round(width * scale)}px`, height: `${Math.round(height * scale)}px` });
      view.onload = () => URL.revokeObjectURL(url);
      view.src = url;
      this.placeBox(item);
    } catch (error) {
      this.failed(item, error);
    }
  }

  async make(item) {
    const made = await makeFace(item.picture, { ...item.values, ...cropChoices(item.crop) });
    item.pixels = made.pixels;
    item.arguments = made.arguments;
    drawFace(item.part('new').getContext('2d'), made.pixels);
    showArguments(item.part('arguments'), made.arguments);
    item.part('arguments').title = `mugconvert --face ${item.n} ${made.arguments} ${quoted(item.file.name)}`;
  }

  /// The crop box over the small picture, in shares of its size (the same
  /// scale both ways), turned about its centre.
  placeBox(item) {
    const { width, height } = item.picture;
    Object.assign(item.part('box').style, {
      left: `${(item.crop.x / width) * 100}%`,
      top: `${(item.crop.y / height) * 100}%`,
      width: `${(item.crop.width / width) * 100}%`,
      height: `${(item.crop.height / height) * 100}%`,
      transform: `rotate(${turnText(item.crop.rotate ?? 0)}deg)`,
    });
  }

  failed(item, error) {
    item.part('status').textContent = error.message;
    this.setState(item, item.pixels ? 'ready' : 'failed');
    item.element.classList.add('has-error');
  }

  setState(item, state) {
    item.state = state;
    item.element.dataset.state = state;
    const words = { loading: 'page_review_making', accepted: 'page_review_accepted', skipped: 'page_review_skipped' };
    if (state !== 'failed') item.part('status').textContent = words[state] ? t(words[state]) : '';
    const usable = item.pixels !== undefined && state !== 'loading';
    item.part('accept').disabled = !usable || state === 'accepted';
    item.part('adjust').disabled = !usable;
    item.part('skip').disabled = state === 'skipped' || state === 'loading';
    this.showCounts();
  }

  showCounts() {
    const count = (state) => this.items.filter((item) => item.state === state).length;
    const accepted = count('accepted'), skipped = count('skipped'), ready = count('ready');
    $('review-counts').textContent = t('page_review_counts', { accepted, skipped, ready });
    $('accept-all').disabled = ready === 0 && count('loading') === 0;
  }

  /// The item's face into the bank: one step of the history.
  async accept(item) {
    if (item.state === 'accepted' || !item.pixels) return;
    this.setState(item, 'accepted');
    madeFromPicture(item.n, item.picture, item.region ?? item.crop);
    await change(new Map([[item.n, item.pixels]]));
  }

  /// The picture dialog on the item's picture and choices; its Apply takes
  /// the face so adjusted.
  async adjust(item) {
    const applied = await this.pictures.show(item.n, item.picture, { values: item.values, crop: item.crop });
    if (!applied) return;
    item.values = applied.values;
    item.crop = applied.crop;
    item.region = applied.region;
    item.pixels = applied.pixels;
    item.arguments = applied.arguments;
    drawFace(item.part('new').getContext('2d'), applied.pixels);
    showArguments(item.part('arguments'), applied.arguments);
    this.placeBox(item);
    if (item.state === 'accepted') {
      // Accepted before: the new face is one more step.
      madeFromPicture(item.n, item.picture, item.region);
      await change(new Map([[item.n, item.pixels]]));
    } else {
      await this.accept(item);
    }
  }

  /// Every face not decided yet accepted, each its own step, as they come.
  async acceptAll() {
    $('accept-all').disabled = true;
    for (const item of this.items) {
      await item.loaded;
      if (item.state === 'ready') await this.accept(item);
    }
    this.showCounts();
  }

  closed() {
    const accepted = this.items.filter((item) => item.state === 'accepted').map((item) => item.n);
    if (this.items.length > 0) {
      const list = faceNumbers(accepted);
      this.onMessage(() => (accepted.length === 0 ? t('page_no_picture_taken') : t('page_review_made', { count: accepted.length, list })));
    }
    if (accepted.length > 0) this.onFaces([...accepted].sort((a, b) => a - b));
  }
}
