// The grid: every face with its number, at 1, 2 or 3 times its size. Its
// keys (the arrows move the selection, Enter opens the selected face in
// the editor) are tools.js's; a face changed and not saved carries a red
// mark.
//
// The grid is one canvas the size of what can be seen, drawn as the grid
// scrolls from an atlas of the faces: a few dozen faces are drawn at a
// time, not 783 elements laid out. The atlas is a picture a row of 29
// faces (27 rows): the faces in sight are put there when they are first
// shown, the others after the grid is, a few rows at a time between the
// browser's other work.
import { bank, drawFace, face, isChanged, onChange } from './bank.js';
import { atlasRowFaces, facesPicture, kAtlasColumns, kAtlasRows, kFaces, kHeight, kWidth } from './slots.js';

const kPad = 8;  // around the cells
const kGap = 6;  // between cells
const kLabel = 16;  // the number under a face
// The rows made at one go before the browser has its turn again, in ms.
const kRowsSlice = 4;

export class Grid {
  constructor(element, { onSelect, onOpen, onDrop }) {
    this.element = element;
    this.onSelect = onSelect;
    this.onOpen = onOpen;
    this.zoom = 2;
    this.selected = 1;
    this.dropFace = 0;
    // Nothing is shown before the faces have come (drawAll).
    this.shown = false;
    this.rows = Array.from({ length: kAtlasRows }, () => new OffscreenCanvas(kAtlasColumns * kWidth, kHeight).getContext('2d'));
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
      if (n) this.select(n);
    });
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
      (n) => {
        this.dropFace = n || 0;
        this.paint();
      },
    );
    onChange((n) => (n === 0 ? this.drawAll() : this.draw(n)));
  }

  /// Face n into the atlas, once it is there (else it is made with the others).
  draw(n) {
    if (this.made[n]) drawFace(this.rows[atlasRow(n)], face(n), atlasColumn(n) * kWidth, 0);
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
    for (let row = 0; row < kAtlasRows; row++) {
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
    for (let n = first; n <= last; n++) {
      if (this.made[n]) continue;
      const rowLast = Math.min(last, (atlasRow(n) + 1) * kAtlasColumns);
      let end = n;
      while (end < rowLast && !this.made[end + 1]) end++;
      const count = end - n + 1;
      const picture = new ImageData(facesPicture(bank.current, n, count), count * kWidth, kHeight);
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
    for (const n of seen) {
      const cell = this.cellRect(n);
      const row = atlasRow(n);
      if (n === this.selected || n === this.dropFace) {
        context.fillStyle = n === this.dropFace ? '#5a4300' : '#3b3520';
        context.fillRect(cell.x - 3, cell.y - 3, cell.width + 6, cell.height + kLabel + 2);
        context.strokeStyle = '#f0b429';
        context.lineWidth = n === this.dropFace ? 3 : 1;
        context.strokeRect(cell.x - 2.5, cell.y - 2.5, cell.width + 5, cell.height + kLabel + 1);
      }
      context.drawImage(this.rows[row].canvas, atlasColumn(n) * kWidth, 0, kWidth, kHeight, cell.x, cell.y, cell.width, cell.height);
      context.fillStyle = '#a4a7ae';
      context.fillText(String(n), cell.x + cell.width / 2, cell.y + cell.height + 2);
      if (isChanged(n)) {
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

  select(n) {
    if (!(n >= 1 && n <= kFaces)) return;
    this.selected = n;
    this.canvas.setAttribute('aria-label', `The faces of the bank; face ${n} selected`);
    this.status.textContent = `Face ${n}${isChanged(n) ? ', changed' : ''}`;
    this.reveal();
    this.paint();
    this.onSelect(n);
  }

  /// Scrolls the selected face into sight.
  reveal() {
    if (!this.columns) return;
    const cell = this.cellRect(this.selected);
    const top = this.element.scrollTop, seen = this.element.clientHeight;
    if (cell.y - kPad < top) this.element.scrollTop = cell.y - kPad;
    else if (cell.y + cell.height + kLabel + kPad > top + seen) this.element.scrollTop = cell.y + cell.height + kLabel + kPad - seen;
  }

  /// The actions of the grid's keys (tools.js's kKeys).
  get actions() {
    return {
      step: (way) => {
        const steps = { left: -1, right: 1, up: -this.columns, down: this.columns };
        this.select(Math.min(kFaces, Math.max(1, this.selected + steps[way])));
      },
      open: () => this.onOpen(this.selected),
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
