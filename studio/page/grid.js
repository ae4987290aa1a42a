// The grid: every face with its number, at 1, 2 or 3 times its size. Its
// keys (the arrows move the selection, Enter opens the selected face in
// the editor) are tools.js's; a face changed and not saved carries a red
// mark.
//
// All 783 faces live in one picture (the atlas, 29 faces across), and the
// grid is one canvas the size of what can be seen, drawn from the atlas as
// the grid scrolls: a few dozen faces are drawn at a time, not 783
// elements laid out.
import { bank, drawFace, face, isChanged, kColours, kFaces, kHeight, kPixels, kWidth, onChange } from './bank.js';

const kAtlasColumns = 29;
const kAtlasRows = Math.ceil(kFaces / kAtlasColumns);
const kPad = 8;  // around the cells
const kGap = 6;  // between cells
const kLabel = 16;  // the number under a face

export class Grid {
  constructor(element, { onSelect, onOpen, onDrop }) {
    this.element = element;
    this.onSelect = onSelect;
    this.onOpen = onOpen;
    this.zoom = 2;
    this.selected = 1;
    this.dropFace = 0;
    this.atlas = new OffscreenCanvas(kAtlasColumns * kWidth, kAtlasRows * kHeight);
    this.atlasContext = this.atlas.getContext('2d');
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

  /// Face n into the atlas.
  draw(n) {
    this.drawnSince?.add(n);
    drawFace(this.atlasContext, face(n), ...atlasPlace(n));
    this.queuePaint();
  }

  /// Every face into the atlas: those in sight at once, the others in one
  /// picture after the grid is shown.
  drawAll() {
    this.layout();
    for (const n of this.inSight()) this.draw(n);
    this.paint();
    delete this.element.dataset.complete;
    setTimeout(() => this.drawAtlas().then(() => (this.element.dataset.complete = 'true')));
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

  /// The whole atlas in one picture: the faces' colour indices laid out as
  /// an 8-bit BMP with the bank's palette, which the browser decodes.
  async drawAtlas() {
    const width = this.atlas.width, height = this.atlas.height;
    const header = 14 + 40 + 256 * 4;
    const file = new Uint8Array(header + width * height);
    const view = new DataView(file.buffer);
    file.set([0x42, 0x4d]);  // "BM"
    view.setUint32(2, file.length, true);
    view.setUint32(10, header, true);
    view.setUint32(14, 40, true);
    view.setInt32(18, width, true);
    view.setInt32(22, -height, true);  // top row first
    view.setUint16(26, 1, true);
    view.setUint16(28, 8, true);
    view.setUint32(46, 256, true);
    kColours.forEach(([r, g, b], i) => file.set([b, g, r, 0], 54 + i * 4));
    const current = bank.current;
    // Faces drawn while the picture is being decoded are drawn again over it.
    this.drawnSince = new Set();
    for (let n = 1; n <= kFaces; n++) {
      const [x0, y0] = atlasPlace(n);
      const from = (n - 1) * kPixels;
      for (let y = 0; y < kHeight; y++) {
        const at = header + (y0 + y) * width + x0;
        file.set(current.subarray(from + y * kWidth, from + (y + 1) * kWidth), at);
      }
    }
    const picture = await createImageBitmap(new Blob([file], { type: 'image/bmp' }));
    this.atlasContext.clearRect(0, 0, width, height);
    this.atlasContext.drawImage(picture, 0, 0);
    picture.close();
    const again = this.drawnSince;
    this.drawnSince = null;
    for (const n of again) this.draw(n);
    this.paint();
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
    this.canvas.width = Math.round(this.element.clientWidth * ratio);
    this.canvas.height = Math.round(this.element.clientHeight * ratio);
    this.canvas.style.width = `${this.element.clientWidth}px`;
    this.canvas.style.height = `${this.element.clientHeight}px`;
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
    if (!this.columns) return;
    const context = this.context;
    const ratio = this.canvas.width / Math.max(1, this.element.clientWidth);
    const top = this.element.scrollTop;
    context.setTransform(ratio, 0, 0, ratio, 0, -top * ratio);
    context.clearRect(0, top, this.element.clientWidth, this.element.clientHeight);
    context.imageSmoothingEnabled = false;
    context.font = '11px system-ui, sans-serif';
    context.textAlign = 'center';
    context.textBaseline = 'top';
    for (const n of this.inSight()) {
      const cell = this.cellRect(n);
      const [ax, ay] = atlasPlace(n);
      if (n === this.selected || n === this.dropFace) {
        context.fillStyle = n === this.dropFace ? '#5a4300' : '#3b3520';
        context.fillRect(cell.x - 3, cell.y - 3, cell.width + 6, cell.height + kLabel + 2);
        context.strokeStyle = '#f0b429';
        context.lineWidth = n === this.dropFace ? 3 : 1;
        context.strokeRect(cell.x - 2.5, cell.y - 2.5, cell.width + 5, cell.height + kLabel + 1);
      }
      context.drawImage(this.atlas, ax, ay, kWidth, kHeight, cell.x, cell.y, cell.width, cell.height);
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

/// Face n's corner in the atlas.
function atlasPlace(n) {
  return [((n - 1) % kAtlasColumns) * kWidth, Math.floor((n - 1) / kAtlasColumns) * kHeight];
}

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
