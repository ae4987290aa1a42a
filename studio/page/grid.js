// A grid: every face of a bank with its number, at 1, 2 or 3 times its
// size. Its keys (the arrows move the selection, Shift and the arrows
// extend it, Enter opens the selected face in the editor, Ctrl+C and
// Ctrl+V copy and paste the selected faces) are tools.js's. A click
// selects a face; Shift+click the faces from the selected one to the one
// clicked; Ctrl+click (Cmd+click on a Mac) adds a face or takes it out.
// A face changed and not saved carries a red dot; one that differs from
// the other bank's, when there is one, a blue corner.
//
// The working bank's grid takes pictures dropped on a face, and faces
// dragged from a read-only grid (the other bank's), which offers its
// selected faces to drag instead.
//
// A grid is one canvas the size of what can be seen, drawn as the grid
// scrolls from an atlas of the faces: a few dozen faces are drawn at a
// time, not 783 elements laid out. The atlas is a picture a row of 29
// faces (27 rows): the faces in sight are put there when they are first
// shown, the others after the grid is, a few rows at a time between the
// browser's other work.
import { drawFace, face } from './bank.js';
import { faceNumbers, facesText } from './faces.js';
import { t } from './messages.js';
import { atlasRowFaces, atlasRows, facesPicture, kAtlasColumns } from './slots.js';
import { kFaces, kHeight, kWidth } from './shape.js';

const kPad = 8;  // around the cells
const kGap = 6;  // between cells
const kLabel = 16;  // the number under a face
// The mark of a face that differs from the other bank's.
const kDiffers = '#4aa3ff';
// The rows made at one go before the browser has its turn again, in ms.
const kRowsSlice = 4;
/// The type of faces dragged from one grid to another: JSON {faces: [n, ...]}.
export const kFacesType = 'application/x-mugstudio-faces';
// The faces being dragged within the page, for the grid they pass over
// (a drag's data can only be read on the drop).
let dragged = null;

export class Grid {
  /// elements: {element}, the grid's scrolling box, which the grid fills.
  /// source: the faces shown: {pixels() (every face's, as bank.current),
  /// onChange(listener) (listener(n) after face n changed, listener(0)
  /// after every face may have), isChanged(n), differs(n)}. readOnly: a
  /// grid to look at and copy from: nothing dropped on it, no face opened,
  /// its selected faces dragged. onSelect(n): face n is selected now;
  /// label(): the grid's name, in words. onOpen(n); onDrop(n, files): pictures dropped on face n;
  /// onFaces(n, faces): faces dragged from another grid onto face n;
  /// onCopy(faces) and onPaste(n): Ctrl+C on the selected faces, Ctrl+V
  /// from face n on.
  constructor({ element }, { source, readOnly = false, label, onSelect, onOpen, onDrop, onFaces, onCopy, onPaste }) {
    this.element = element;
    this.source = source;
    this.readOnly = readOnly;
    this.label = label;
    this.onSelect = onSelect ?? (() => {});
    this.onOpen = onOpen;
    this.onCopy = onCopy;
    this.onPaste = onPaste;
    this.zoom = 2;
    this.selected = 1;  // the face the keys move from, and the editor shows
    this.anchor = 1;  // where Shift's range starts
    this.chosen = new Set([1]);  // every selected face
    this.dropRun = null;  // {first, count}: where a drop would go
    // Nothing is shown before the faces have come (drawAll).
    this.shown = false;
    this.rows = Array.from({ length: atlasRows() }, () => new OffscreenCanvas(kAtlasColumns * kWidth, kHeight).getContext('2d'));
    this.made = new Uint8Array(kFaces + 1);  // whether each face is in the atlas
    this.making = 0;  // which pass over the rows is under way
    this.sizer = document.createElement('div');
    this.sizer.className = 'grid-sizer';
    this.canvas = document.createElement('canvas');
    this.canvas.className = 'grid-canvas';
    this.canvas.setAttribute('role', 'img');
    this.context = this.canvas.getContext('2d');
    this.status = document.createElement('p');
    this.status.className = 'visually-hidden';
    this.status.setAttribute('aria-live', 'polite');
    element.append(this.canvas, this.sizer, this.status);

    element.addEventListener('scroll', () => this.paint());
    new ResizeObserver(() => this.layout()).observe(element);
    this.canvas.addEventListener('click', (event) => {
      const n = this.faceAt(event);
      if (!n) return;
      if (event.shiftKey) this.extendTo(n);
      else if (event.ctrlKey || event.metaKey) this.toggle(n);
      else this.select(n);
    });
    if (readOnly) {
      this.canvas.draggable = true;
      this.canvas.addEventListener('dragstart', (event) => this.startDrag(event));
      this.canvas.addEventListener('dragend', () => (dragged = null));
    } else {
      this.canvas.addEventListener('dblclick', (event) => {
        const n = this.faceAt(event);
        if (n) this.onOpen(n);
      });
      dropTarget(
        element,
        (event) => this.faceAt(event) || null,
        (n, files) => {
          this.select(n);
          onDrop(n, files);
        },
        (n) => this.markDrop(n, 1),
      );
      this.takeFaces(onFaces);
    }
    source.onChange((n) => (n === 0 ? this.drawAll() : this.draw(n)));
  }

  /// Face n into the atlas, once it is there (else it is made with the others).
  draw(n) {
    if (this.made[n]) drawFace(this.rows[atlasRow(n)], face(n, this.source.pixels()), atlasColumn(n) * kWidth, 0);
    this.queuePaint();
  }

  /// Every face anew: those in sight at once, the others after the grid is
  /// shown.
  drawAll() {
    this.shown = true;
    this.made.fill(0);
    delete this.element.dataset.complete;
    if (this.columns) this.paint();
    else this.layout();
    this.makeRows(++this.making);
  }

  /// The faces not in the atlas yet, from the frame after this one on, a
  /// few rows at a time; none once another pass has begun.
  async makeRows(pass) {
    const turn = () => new Promise((resolve) => setTimeout(resolve));
    await new Promise((resolve) => requestAnimationFrame(resolve));
    await turn();
    let since = performance.now();
    for (let row = 0; row < this.rows.length; row++) {
      if (pass !== this.making) return;
      const { first, count } = atlasRowFaces(row);
      this.make(first, first + count - 1);
      if (performance.now() - since > kRowsSlice) {
        await turn();
        since = performance.now();
      }
    }
    if (pass === this.making) this.element.dataset.complete = 'true';
  }

  /// Faces first to last into the atlas, those not there yet: one picture
  /// for each run of them in a row of the atlas.
  make(first, last) {
    const pixels = this.source.pixels();
    for (let n = first; n <= last; n++) {
      if (this.made[n]) continue;
      const rowLast = Math.min(last, (atlasRow(n) + 1) * kAtlasColumns);
      let end = n;
      while (end < rowLast && !this.made[end + 1]) end++;
      const count = end - n + 1;
      const picture = new ImageData(facesPicture(pixels, n, count), count * kWidth, kHeight);
      this.rows[atlasRow(n)].putImageData(picture, atlasColumn(n) * kWidth, 0);
      this.made.fill(1, n, end + 1);
      n = end;
    }
  }

  /// The faces that the grid shows now.
  inSight() {
    if (!this.columns) return [];
    const { height } = this.cellSize();
    const top = this.element.scrollTop;
    const first = Math.max(0, Math.floor((top - kPad) / height)) * this.columns + 1;
    const last = Math.min(kFaces, (Math.ceil((top + this.element.clientHeight - kPad) / height) + 1) * this.columns);
    return Array.from({ length: Math.max(0, last - first + 1) }, (_, i) => first + i);
  }

  queuePaint() {
    if (this.paintQueued) return;
    this.paintQueued = true;
    requestAnimationFrame(() => {
      this.paintQueued = false;
      this.paint();
    });
  }

  cellSize() {
    return { width: kWidth * this.zoom + kGap, height: kHeight * this.zoom + kLabel + kGap };
  }

  layout() {
    const { width, height } = this.cellSize();
    this.columns = Math.max(1, Math.floor((this.element.clientWidth - 2 * kPad + kGap) / width));
    this.sizer.style.height = `${2 * kPad + Math.ceil(kFaces / this.columns) * height}px`;
    const ratio = window.devicePixelRatio || 1;
    const pixelsAcross = Math.round(this.element.clientWidth * ratio), pixelsDown = Math.round(this.element.clientHeight * ratio);
    // A canvas given its size again is cleared and made anew: only when it changes.
    if (this.canvas.width !== pixelsAcross || this.canvas.height !== pixelsDown) {
      this.canvas.width = pixelsAcross;
      this.canvas.height = pixelsDown;
      this.canvas.style.width = `${this.element.clientWidth}px`;
      this.canvas.style.height = `${this.element.clientHeight}px`;
    }
    this.paint();
  }

  /// Where the grid is scrolled to, as faces: the first face of the row at
  /// its top, and how much of that row is above the top (0 to 1).
  scrolledTo() {
    const { height } = this.cellSize();
    const rows = Math.max(0, (this.element.scrollTop - kPad) / height), row = Math.floor(rows);
    return { n: row * this.columns + 1, within: rows - row };
  }

  /// Scrolls the grid so that face n's row is at its top, within of it
  /// above the top (as scrolledTo gives them, of this grid or another).
  scrollTo({ n, within }) {
    if (!this.columns) return;
    const { height } = this.cellSize();
    this.element.scrollTop = kPad + (Math.floor((n - 1) / this.columns) + within) * height;
  }

  /// Where face n's picture lies, in CSS pixels of the grid's content.
  cellRect(n) {
    const { width, height } = this.cellSize();
    const column = (n - 1) % this.columns, row = Math.floor((n - 1) / this.columns);
    return { x: kPad + column * width, y: kPad + row * height, width: kWidth * this.zoom, height: kHeight * this.zoom };
  }

  /// The face under a pointer event, or 0.
  faceAt(event) {
    const box = this.canvas.getBoundingClientRect();
    const x = event.clientX - box.left, y = event.clientY - box.top + this.element.scrollTop;
    const { width, height } = this.cellSize();
    const column = Math.floor((x - kPad + kGap / 2) / width), row = Math.floor((y - kPad + kGap / 2) / height);
    const n = row * this.columns + column + 1;
    return column >= 0 && column < this.columns && row >= 0 && n >= 1 && n <= kFaces ? n : 0;
  }

  paint() {
    if (!this.columns || !this.shown) return;
    const context = this.context;
    const ratio = this.canvas.width / Math.max(1, this.element.clientWidth);
    const top = this.element.scrollTop;
    context.setTransform(ratio, 0, 0, ratio, 0, -top * ratio);
    context.clearRect(0, top, this.element.clientWidth, this.element.clientHeight);
    context.imageSmoothingEnabled = false;
    context.font = '11px system-ui, sans-serif';
    context.textAlign = 'center';
    context.textBaseline = 'top';
    const seen = this.inSight();
    if (seen.length > 0) this.make(seen[0], seen.at(-1));
    const drop = this.dropRun;
    for (const n of seen) {
      const cell = this.cellRect(n);
      const row = atlasRow(n);
      const dropped = drop !== null && n >= drop.first && n < drop.first + drop.count;
      if (this.chosen.has(n) || dropped) {
        context.fillStyle = dropped ? '#5a4300' : '#3b3520';
        context.fillRect(cell.x - 3, cell.y - 3, cell.width + 6, cell.height + kLabel + 2);
        context.strokeStyle = '#f0b429';
        context.lineWidth = dropped || n === this.selected ? 3 : 1;
        context.strokeRect(cell.x - 2.5, cell.y - 2.5, cell.width + 5, cell.height + kLabel + 1);
      }
      context.drawImage(this.rows[row].canvas, atlasColumn(n) * kWidth, 0, kWidth, kHeight, cell.x, cell.y, cell.width, cell.height);
      context.fillStyle = '#a4a7ae';
      context.fillText(String(n), cell.x + cell.width / 2, cell.y + cell.height + 2);
      if (this.source.differs(n)) {
        // A blue corner, top left.
        context.beginPath();
        context.moveTo(cell.x, cell.y);
        context.lineTo(cell.x + 18, cell.y);
        context.lineTo(cell.x, cell.y + 18);
        context.closePath();
        context.fillStyle = kDiffers;
        context.fill();
        context.lineWidth = 1.5;
        context.strokeStyle = '#24262b';
        context.stroke();
      }
      if (this.source.isChanged(n)) {
        context.beginPath();
        context.arc(cell.x + cell.width - 6, cell.y + 6, 5, 0, 2 * Math.PI);
        context.fillStyle = '#ff5a5a';
        context.fill();
        context.lineWidth = 2;
        context.strokeStyle = '#24262b';
        context.stroke();
      }
    }
  }

  setZoom(zoom) {
    this.zoom = Number(zoom);
    this.layout();
    this.reveal();
  }

  /// Face n alone selected.
  select(n) {
    if (!(n >= 1 && n <= kFaces)) return;
    this.anchor = n;
    this.choose(n, [n]);
  }

  /// The faces from the anchor (the face last selected alone) to n.
  extendTo(n) {
    if (!(n >= 1 && n <= kFaces)) return;
    const [from, to] = [Math.min(this.anchor, n), Math.max(this.anchor, n)];
    this.choose(n, Array.from({ length: to - from + 1 }, (_, i) => from + i));
  }

  /// Face n added to the selection, or taken out of it (not the last one).
  toggle(n) {
    if (!(n >= 1 && n <= kFaces)) return;
    const faces = new Set(this.chosen);
    if (!faces.has(n)) {
      faces.add(n);
      this.anchor = n;
      this.choose(n, faces);
    } else if (faces.size > 1) {
      faces.delete(n);
      const rest = [...faces];
      this.choose(n === this.selected ? rest[rest.length - 1] : this.selected, faces);
    }
  }

  /// The selection in words, for a screen reader (again when the page's
  /// language changes).
  wordAgain() {
    const chosen = this.selectedFaces();
    const count = chosen.length, list = faceNumbers(chosen);
    this.canvas.setAttribute('aria-label', t('page_grid_selected', { grid: this.label(), faces: facesText(chosen) }));
    this.status.textContent = t(count === 1 && this.source.isChanged(this.selected) ? 'page_grid_status_changed' : 'page_grid_status', { count, list });
  }

  choose(current, faces) {
    this.selected = current;
    this.chosen = new Set(faces);
    this.wordAgain();
    this.reveal();
    this.paint();
    this.onSelect(current);
  }

  /// The selected faces, ascending.
  selectedFaces() {
    return [...this.chosen].sort((a, b) => a - b);
  }

  /// Scrolls the selected face into sight.
  reveal() {
    if (!this.columns) return;
    const cell = this.cellRect(this.selected);
    const top = this.element.scrollTop, seen = this.element.clientHeight;
    if (cell.y - kPad < top) this.element.scrollTop = cell.y - kPad;
    else if (cell.y + cell.height + kLabel + kPad > top + seen) this.element.scrollTop = cell.y + cell.height + kLabel + kPad - seen;
  }

  /// Where faces dropped would go: count from face n on, up to the last
  /// face; nowhere for n null.
  markDrop(n, count) {
    this.dropRun = n ? { first: n, count } : null;
    this.paint();
  }

  /// A drag from this grid: the selected faces when it starts on one of
  /// them, else the face it starts on, alone selected then.
  startDrag(event) {
    const n = this.faceAt(event);
    if (!n) {
      event.preventDefault();
      return;
    }
    if (!this.chosen.has(n)) this.select(n);
    const faces = this.selectedFaces();
    dragged = faces;
    event.dataTransfer.setData(kFacesType, JSON.stringify({ faces }));
    event.dataTransfer.effectAllowed = 'copy';
    const cell = this.cellRect(n);
    const box = this.canvas.getBoundingClientRect();
    const picture = document.createElement('canvas');
    picture.width = kWidth;
    picture.height = kHeight;
    drawFace(picture.getContext('2d'), face(n, this.source.pixels()));
    picture.className = 'drag-picture';
    document.body.append(picture);
    event.dataTransfer.setDragImage(picture, event.clientX - box.left - cell.x, event.clientY - box.top - (cell.y - this.element.scrollTop));
    setTimeout(() => picture.remove());
  }

  /// Faces dragged from another grid, dropped on a face of this one:
  /// onFaces(n, faces).
  takeFaces(onFaces) {
    const carries = (event) => event.dataTransfer.types.includes(kFacesType);
    this.element.addEventListener('dragover', (event) => {
      if (!carries(event)) return;
      const n = this.faceAt(event);
      if (n !== this.dropRun?.first) this.markDrop(n, dragged?.length ?? 1);
      if (!n) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
    });
    this.element.addEventListener('dragleave', (event) => {
      if (carries(event) && !this.element.contains(event.relatedTarget)) this.markDrop(null);
    });
    this.element.addEventListener('drop', (event) => {
      if (!carries(event)) return;
      const n = this.faceAt(event);
      this.markDrop(null);
      if (!n) return;
      event.preventDefault();
      let faces = [];
      try {
        faces = JSON.parse(event.dataTransfer.getData(kFacesType)).faces.filter((f) => Number.isInteger(f) && f >= 1 && f <= kFaces);
      } catch {
        return;  // not faces of this page
      }
      if (faces.length > 0) onFaces(n, faces);
    });
  }

  /// The actions of the grid's keys (tools.js's kKeys); a read-only grid
  /// has neither Enter nor Ctrl+V.
  get actions() {
    const next = (way) => {
      const steps = { left: -1, right: 1, up: -this.columns, down: this.columns };
      return Math.min(kFaces, Math.max(1, this.selected + steps[way]));
    };
    return {
      step: (way) => this.select(next(way)),
      extend: (way) => this.extendTo(next(way)),
      copy: () => this.onCopy?.(this.selectedFaces()),
      ...(this.readOnly
        ? {}
        : {
            open: () => this.onOpen(this.selected),
            paste: () => this.onPaste?.(this.selectedFaces()[0]),
          }),
    };
  }
}

/// Face n's row of the atlas, and its place in that row.
const atlasRow = (n) => Math.floor((n - 1) / kAtlasColumns);
const atlasColumn = (n) => (n - 1) % kAtlasColumns;

/// What was dropped: the first file, whether there are several (files or a
/// folder), and all() resolving to every file, a folder's files in it.
/// A folder can only be read during the drop: its entries are taken then.
function dropped(transfer) {
  const files = [...transfer.files];
  const entries = [...transfer.items]
    .filter((item) => item.kind === 'file')
    .map((item) => item.webkitGetAsEntry?.())
    .filter((entry) => entry);
  const folders = entries.some((entry) => entry.isDirectory);
  return {
    first: files[0] ?? null,
    several: files.length > 1 || folders,
    all: () => (entries.length > 0 ? filesOf(entries) : Promise.resolve(files)),
  };
}

/// The files of entries: a file as it is, a folder's files (those directly
/// in it, as mugconvert takes a folder).
async function filesOf(entries) {
  const file = (entry) => new Promise((resolve, reject) => entry.file(resolve, reject));
  const files = [];
  for (const entry of entries) {
    if (entry.isFile) {
      files.push(await file(entry));
    } else if (entry.isDirectory) {
      const reader = entry.createReader();
      // A folder's entries come in batches, until an empty one.
      for (;;) {
        const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
        if (batch.length === 0) break;
        for (const inner of batch) if (inner.isFile) files.push(await file(inner));
      }
    }
  }
  return files;
}

/// Takes picture files dropped on element: target(event) tells what they
/// fell on (null: not a place for them); drop(target, {first, several,
/// all}) gets them; mark(target or null) shows where they would fall.
export function dropTarget(element, target, drop, mark) {
  let marked = null;
  const show = (place) => {
    if (marked === place) return;
    marked = place;
    mark(place);
  };
  element.addEventListener('dragover', (event) => {
    if (!event.dataTransfer.types.includes('Files')) return;
    const place = target(event);
    show(place);
    if (place) {
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
    }
  });
  element.addEventListener('dragleave', (event) => {
    if (!element.contains(event.relatedTarget)) show(null);
  });
  element.addEventListener('drop', (event) => {
    const place = target(event);
    show(null);
    if (!place || event.dataTransfer.files.length === 0) return;
    event.preventDefault();
    drop(place, dropped(event.dataTransfer));
  });
}
