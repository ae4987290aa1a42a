// The face editor: one face at a whole-number zoom, on a stage that takes
// the room the page leaves it (the zoom fits the face to it until the user
// zooms, about the pointer), with the bank's eight colours, and the same
// face at 1 and 2 times beside it, as a player sees it. Over the face a
// second canvas shows what is not the face's: the outline of the pixel
// under the pointer, the pixel grid and the selection's marquee. The tools
// are tools.js's table; the left button draws with the first colour, the
// right with the second. Every stroke, fill, shape, move, flip, shift,
// paste or clear is one step of the history.
//
// A face may have a reference picture, shown over the face at the opacity
// the user sets, so that the face's pixels show through it: the picture the
// face was last made from in this session (the part of it that the face
// was made from, turned as it was), or one chosen with Reference… (the
// whole picture's largest 4:5 region at the centre), moved and sized over
// the face as the user places it. Each face keeps its own, shown or
// hidden, at its own opacity; a new one starts as the last was left. It is
// only shown: it never goes into the face's pixels, nor into the views at
// 1 and 2 times.
import { bank, drawFace, face, isChanged, onChange } from './bank.js';
import { largestCrop } from './crop.js';
import { dropTarget } from './grid.js';
import { change, record } from './history.js';
import { onMadeFromPicture, viewOf } from './picture.js';
import { cut, paste, plot, rectanglePoints, solid } from './pixels.js';
import { colourName, t } from './messages.js';
import { kFaceCommands, kTools, newStroke, toolTitle, within } from './tools.js';
import { kColourNames, kColours, kHeight, kWidth } from './shape.js';

// The arrows' steps: [dx, dy].
const kSteps = { left: [-1, 0], right: [1, 0], up: [0, -1], down: [0, 1] };

// The zooms: the face's pixels as squares of 1 to kMaxZoom CSS pixels; the
// pixel grid is drawn from kGridZoom on.
const kMaxZoom = 32, kGridZoom = 4;

/// The largest whole-number zoom at which a face fits a stage of width by
/// height CSS pixels; 1 at the least.
export const fitZoom = (width, height) => Math.max(1, Math.min(kMaxZoom, Math.floor(Math.min(width / kWidth, height / kHeight))));

export class Editor {
  /// elements: {panel, of (what follows the face's number when it is the
  /// other bank's), stage (the face's scrolled place), canvas, marks (the
  /// canvas over it), pointer and zoom (where the pixel under the pointer
  /// and the zoom are told), toolbar, palette, number, changed, mirror,
  /// pen, views: [canvas at 1x, canvas at 2x], and the reference picture's
  /// reference (its switch), place (the switch of placing it), opacity (a
  /// range of 0 to 100) and
  /// chooseReference (a file input)}. onDrop(n, files): files dropped on
  /// the editor; onMessage(text, isError): what the editor tells;
  /// failed(error): a change that the studio refused; onOpen(n): face n is
  /// open now.
  constructor(elements, { onDrop, onMessage, failed, onOpen = () => {} }) {
    this.elements = elements;
    this.onOpen = onOpen;
    this.onMessage = onMessage;
    this.failed = failed;
    this.canvas = elements.canvas;
    this.stage = elements.stage;
    this.marks = elements.marks.getContext('2d');
    this.zoom = 1;
    this.fitted = true;  // the zoom follows the stage's size until the user zooms
    this.hover = null;  // the face pixel under the pointer
    this.pointer = null;  // the pointer's last place over the stage: {clientX, clientY}
    this.grid = false;
    elements.views.forEach((view, i) => {
      view.width = kWidth * (i + 1);
      view.height = kHeight * (i + 1);
    });
    this.context = this.canvas.getContext('2d', { willReadFrequently: true });
    this.small = new OffscreenCanvas(kWidth, kHeight).getContext('2d');
    this.n = 1;
    // A face of the other bank, shown read-only: {pixels (that bank's),
    // name}; null while the face is this bank's.
    this.viewing = null;
    this.colours = [0, 7];
    this.tool = kTools[0];
    this.size = 1;
    this.ants = 0;  // the marquee's dashes' offset
    this.marching = null;
    this.mirror = false;
    this.selection = null;  // {x, y, width, height} in face pixels
    this.clip = null;  // what Ctrl+C took: {part, x, y}, or {face}
    this.stroke = null;  // while a button is down
    // Face n => its reference: {picture, region} or {file}; with image and
    // source (the region in the image's pixels) once loaded.
    // Each has its own shown, opacity and place ({dx, dy} in face pixels
    // from where it was made, scale about the face's centre).
    this.references = new Map();
    // What a face's new reference starts with: the settings last chosen.
    this.lastReference = { shown: false, opacity: elements.opacity.value / 100 };
    this.placing = false;  // Place is on: the pointer moves and sizes the reference
    this.placeDrag = null;  // while the reference is dragged: {clientX, clientY, dx, dy}
    this.makeToolbar();
    this.makePalette();
    elements.mirror.addEventListener('click', () => this.toggleMirror());
    elements.reference.addEventListener('click', () => this.toggleReference());
    elements.place.addEventListener('click', () => this.togglePlacing());
    elements.opacity.addEventListener('input', () => {
      this.lastReference.opacity = elements.opacity.value / 100;
      const reference = this.references.get(this.n);
      if (reference) reference.opacity = this.lastReference.opacity;
      this.draw();
    });
    elements.chooseReference.addEventListener('change', () => {
      const file = elements.chooseReference.files[0];
      elements.chooseReference.value = '';
      if (file) this.chooseReference(file);
    });
    onMadeFromPicture((n, picture, region) => this.setReference(n, { picture, region }));
    this.canvas.addEventListener('pointerdown', (event) => this.press(event));
    this.canvas.addEventListener('pointermove', (event) => this.drag(event));
    this.canvas.addEventListener('pointerup', (event) => this.release(event));
    this.canvas.addEventListener('pointercancel', (event) => this.release(event));
    this.canvas.addEventListener('contextmenu', (event) => event.preventDefault());
    this.canvas.addEventListener('pointerleave', () => this.setHover(null));
    this.stage.addEventListener('pointermove', (event) => (this.pointer = { clientX: event.clientX, clientY: event.clientY }));
    this.stage.addEventListener('pointerleave', () => (this.pointer = null));
    this.stage.addEventListener(
      'wheel',
      (event) => {
        if (!event.ctrlKey && !this.placing) return;
        event.preventDefault();
        if (event.ctrlKey) this.setZoom(this.zoom + (event.deltaY < 0 ? 1 : -1), event);
        else this.scaleReference(event);
      },
      { passive: false },
    );
    new ResizeObserver(() => this.fitIfFitted()).observe(this.stage);
    this.sizeCanvases();
    dropTarget(elements.panel, () => elements.panel, (_, files) => onDrop(this.n, files), (place) => elements.panel.classList.toggle('drop-target', place !== null));
    onChange((n) => {
      if (n === 0 || n === this.n) this.draw();
    });
    this.showPen();
  }

  /// The actions of the editor's keys (tools.js's kKeys).
  get actions() {
    return {
      tool: (id) => this.setTool(id),
      colour: (index) => this.setColour(0, index),
      'swap-colours': () => this.swapColours(),
      pen: (step) => this.setPen(this.size + step),
      mirror: () => this.toggleMirror(),
      reference: () => this.toggleReference(),
      'place-reference': () => this.togglePlacing(),
      face: (command) => this.applyToFace(command),
      nudge: (direction) => this.nudge(direction),
      shift: (direction) => (this.selection ? this.moveSelected(direction) : this.applyToFace(`shift-${direction}`)),
      'select-all': () => {
        this.setTool('select');
        this.select({ x: 0, y: 0, width: kWidth, height: kHeight });
      },
      copy: () => this.copy(),
      paste: () => this.paste(),
      clear: () => this.clear(),
      deselect: () => this.select(null),
      zoom: (step) => (step === 0 ? this.fit() : this.setZoom(this.zoom + step, this.pointer)),
      'pixel-grid': () => this.toggleGrid(),
    };
  }

  makeToolbar() {
    this.toolButtons = kTools.map((tool) => {
      const button = document.createElement('button');
      button.className = 'tool';
      button.dataset.tool = tool.id;
      button.addEventListener('click', () => this.setTool(tool.id));
      this.elements.toolbar.append(button);
      return button;
    });
    this.wordTools();
    this.setTool(this.tool.id);
  }

  wordTools() {
    kTools.forEach((tool, i) => {
      this.toolButtons[i].textContent = t(tool.label);
      this.toolButtons[i].title = toolTitle(tool);
    });
  }

  wordPalette() {
    this.swatches.forEach((swatch, index) => {
      swatch.title = t('page_swatch_title', { colour: colourName(kColourNames[index]), index });
      swatch.setAttribute('aria-label', colourName(kColourNames[index]));
    });
  }

  /// The editor's words again, in the page's language now.
  wordAgain() {
    this.wordTools();
    this.wordPalette();
    this.showPen();
    this.elements.zoom.textContent = t('page_zoom_shown', { zoom: this.zoom });
    if (this.viewing) this.elements.of.textContent = t('page_face_of', { bank: this.viewing.name });
    this.showHover();
  }

  makePalette() {
    this.swatches = kColours.map((colour, index) => {
      const swatch = document.createElement('button');
      swatch.className = 'swatch';
      swatch.style.background = `rgb(${colour.join(',')})`;
      swatch.dataset.colour = index;
      swatch.addEventListener('click', () => this.setColour(0, index));
      swatch.addEventListener('contextmenu', (event) => {
        event.preventDefault();
        this.setColour(1, index);
      });
      this.elements.palette.append(swatch);
      return swatch;
    });
    this.wordPalette();
    this.showColours();
  }

  /// Colour which (0 the first, 1 the second) becomes index.
  setColour(which, index) {
    this.colours[which] = index;
    this.showColours();
  }

  swapColours() {
    this.colours.reverse();
    this.showColours();
  }

  showColours() {
    this.swatches.forEach((swatch, i) => {
      swatch.classList.toggle('first', i === this.colours[0]);
      swatch.classList.toggle('second', i === this.colours[1]);
      swatch.setAttribute('aria-pressed', i === this.colours[0]);
    });
    this.elements.palette.dataset.first = this.colours[0];
    this.elements.palette.dataset.second = this.colours[1];
  }

  setTool(id) {
    this.tool = kTools.find((tool) => tool.id === id) ?? kTools[0];
    this.canvas.dataset.tool = this.tool.id;
    for (const button of this.toolButtons) button.classList.toggle('active', button.dataset.tool === this.tool.id);
    if (this.tool.id !== 'select') this.select(null);
  }

  setPen(size) {
    this.size = Math.min(3, Math.max(1, size));
    this.showPen();
  }

  showPen() {
    this.elements.pen.textContent = t('page_pen', { size: this.size });
  }

  toggleMirror() {
    this.mirror = !this.mirror;
    this.elements.mirror.setAttribute('aria-pressed', this.mirror);
    this.elements.mirror.classList.toggle('active', this.mirror);
  }

  /// Face n's reference becomes source: {picture, region} (a picture the
  /// studio has, as upload gives it, and the part of it in its pixels) or
  /// {file}.
  setReference(n, source) {
    const { shown, opacity } = this.references.get(n) ?? this.lastReference;
    this.references.set(n, { ...source, shown, opacity, place: { dx: 0, dy: 0, scale: 1 } });
    if (n === this.n) this.showReferenceState();
  }

  /// Whether the face shown has its reference shown (a face of the other
  /// bank has none).
  get showReference() {
    return !this.viewing && (this.references.get(this.n)?.shown ?? false);
  }

  /// The reference's switch and opacity as this face has them; drawn.
  showReferenceState() {
    const shown = this.showReference;
    this.elements.reference.setAttribute('aria-pressed', shown);
    this.elements.reference.classList.toggle('active', shown);
    const opacity = this.references.get(this.n)?.opacity ?? this.lastReference.opacity;
    this.elements.opacity.value = Math.round(opacity * 100);
    if (!shown && this.placing) this.togglePlacing();
    this.draw();
  }

  /// Shift+T, or Place: the pointer moves the reference over the face
  /// (the wheel sizes it) instead of drawing, and again draws.
  togglePlacing() {
    if (!this.placing && this.readOnly()) return;
    if (!this.placing && !this.showReference) {
      const n = this.n;
      this.onMessage(() => t('page_place_first', { n }));
      return;
    }
    this.placing = !this.placing;
    this.elements.place.setAttribute('aria-pressed', this.placing);
    this.elements.place.classList.toggle('active', this.placing);
    this.canvas.toggleAttribute('data-placing', this.placing);
    const n = this.n;
    if (this.placing) this.onMessage(() => t('page_placing', { n }));
  }

  /// The wheel while placing: the reference a step larger or smaller,
  /// about the pointer.
  scaleReference(event) {
    const place = this.references.get(this.n)?.place;
    if (!place) return;
    const z = this.zoom, box = this.canvas.getBoundingClientRect();
    const scale = Math.min(8, Math.max(0.125, place.scale * (event.deltaY < 0 ? 1.1 : 1 / 1.1)));
    // The point of the picture under the pointer stays there.
    const px = (event.clientX - box.left) / z - kWidth / 2, py = (event.clientY - box.top) / z - kHeight / 2;
    place.dx = px - (scale / place.scale) * (px - place.dx);
    place.dy = py - (scale / place.scale) * (py - place.dy);
    place.scale = scale;
    this.draw();
  }

  /// A picture of the user's as this face's reference, shown at once.
  chooseReference(file) {
    if (this.readOnly()) return;
    this.setReference(this.n, { file });
    this.setShowReference(true);
    const n = this.n;
    this.onMessage(() => t('page_reference_chosen', { file: file.name, n }));
  }

  /// T: the reference shown or hidden; a face without one says so.
  toggleReference() {
    if (this.readOnly()) return;
    if (!this.showReference && !this.references.has(this.n)) {
      const n = this.n;
      this.onMessage(() => t('page_no_reference', { n }));
      return;
    }
    this.setShowReference(!this.showReference);
  }

  setShowReference(shown) {
    const reference = this.references.get(this.n);
    if (reference) reference.shown = shown;
    this.lastReference.shown = shown;
    this.showReferenceState();
  }

  /// This face's reference when its picture is loaded, else null (and it
  /// is loaded, and drawn when it comes).
  loadedReference() {
    const n = this.n, reference = this.references.get(n);
    if (!reference || reference.image) return reference ?? null;
    reference.loading ??= loadReference(reference)
      .then(() => {
        if (this.n === n) this.draw();
      })
      .catch((error) => {
        if (this.references.get(n) === reference) this.references.delete(n);
        this.onMessage(() => t('page_reference_not_shown', { n, reason: error.message }), true);
        if (this.n === n) this.setShowReference(false);
      });
    return null;
  }

  select(rect) {
    this.selection = rect;
    this.draw();
  }

  open(n) {
    this.n = n;
    this.viewing = null;
    this.elements.number.textContent = n;
    this.elements.of.hidden = true;
    this.showReferenceState();
    this.showHover();
    this.onOpen(n);
  }

  /// Face n of the other bank (pixels: that bank's; name: its name as the
  /// page says it) shown larger, read-only: its pixels can be copied and
  /// their colours picked, never changed.
  view(n, pixels, name) {
    this.n = n;
    this.viewing = { pixels, name };
    this.elements.number.textContent = n;
    this.elements.of.textContent = t('page_face_of', { bank: name });
    this.elements.of.hidden = false;
    this.showReferenceState();
    this.showHover();
    this.onOpen(n);
  }

  /// The pixels of the face shown: this bank's face, or the other's.
  shownPixels() {
    return this.viewing ? face(this.n, this.viewing.pixels) : face(this.n);
  }

  /// Says that the face shown is the other bank's, when it is: true then.
  readOnly() {
    if (!this.viewing) return false;
    const n = this.n, bank = this.viewing.name;
    this.onMessage(() => t('page_face_read_only', { n, bank }), true);
    return true;
  }

  draw(pixels = this.stroke ? this.stroke.pixels : this.shownPixels()) {
    if (!bank.info) return;  // no face to show before the bank is read
    drawFace(this.small, pixels);
    const [w, h] = [this.canvas.width, this.canvas.height];
    this.context.imageSmoothingEnabled = false;
    this.context.drawImage(this.small.canvas, 0, 0, w, h);
    const reference = this.showReference && !this.viewing ? this.loadedReference() : null;
    if (reference) {
      const { image, source, opacity, place } = reference;
      this.context.save();
      this.context.globalAlpha = opacity;
      this.context.imageSmoothingEnabled = true;
      this.context.beginPath();
      this.context.rect(0, 0, w, h);
      this.context.clip();
      // Where the user placed it: moved, and sized about the face's centre.
      this.context.translate(w / 2 + place.dx * this.zoom, h / 2 + place.dy * this.zoom);
      this.context.scale(place.scale, place.scale);
      this.context.translate(-w / 2, -h / 2);
      if (source.rotate) {
        // The region turned back level about its centre, as the face was
        // read through it: the image's pixels carried onto the canvas.
        this.context.translate(w / 2, h / 2);
        this.context.scale(w / source.width, h / source.height);
        this.context.rotate((-source.rotate * Math.PI) / 180);
        this.context.translate(-(source.x + source.width / 2), -(source.y + source.height / 2));
        this.context.drawImage(image, 0, 0);
      } else {
        this.context.drawImage(image, source.x, source.y, source.width, source.height, 0, 0, w, h);
      }
      this.context.restore();
    }
    // What the canvas shows over the face: hidden, shown, loading or none.
    this.canvas.dataset.reference = !this.showReference ? 'hidden' : reference ? 'shown' : this.references.has(this.n) ? 'loading' : 'none';
    this.drawMarks();
    for (const view of this.elements.views) {
      const context = view.getContext('2d');
      context.imageSmoothingEnabled = false;
      context.drawImage(this.small.canvas, 0, 0, view.width, view.height);
    }
    this.elements.changed.hidden = this.viewing !== null || !isChanged(this.n);
  }

  /// The canvases at the zoom: the face's pixels as squares of zoom CSS
  /// pixels.
  sizeCanvases() {
    for (const canvas of [this.canvas, this.marks.canvas]) {
      canvas.width = kWidth * this.zoom;
      canvas.height = kHeight * this.zoom;
      canvas.style.width = `${canvas.width}px`;
      canvas.style.height = `${canvas.height}px`;
    }
    this.elements.zoom.textContent = t('page_zoom_shown', { zoom: this.zoom });
    this.placeFrame();
  }

  /// Fitted, the face is centred on the stage. Zoomed by the user, it has
  /// room around it of the stage's size less a pixel, so that whatever
  /// pixel was under the pointer can stay there, and the face can be
  /// scrolled to any edge of the stage.
  placeFrame() {
    const frame = this.canvas.parentElement;
    const room = (size) => `${Math.max(0, size - this.zoom)}px`;
    frame.style.padding = this.fitted ? '0' : `${room(this.stage.clientHeight)} ${room(this.stage.clientWidth)}`;
  }

  /// The zoom becomes zoom (within 1 and kMaxZoom), the face pixel under
  /// at (a pointer's {clientX, clientY}; null: the stage's centre) staying
  /// under it as far as the stage can scroll.
  setZoom(zoom, at = null, fitted = false) {
    zoom = Math.min(kMaxZoom, Math.max(1, zoom));
    if (zoom === this.zoom && fitted === this.fitted) return;
    this.fitted = fitted;
    const stage = this.stage.getBoundingClientRect();
    const x = at?.clientX ?? stage.left + stage.width / 2, y = at?.clientY ?? stage.top + stage.height / 2;
    const before = this.canvas.getBoundingClientRect();
    const fx = (x - before.left) / this.zoom, fy = (y - before.top) / this.zoom;
    this.zoom = zoom;
    this.sizeCanvases();
    const after = this.canvas.getBoundingClientRect();
    this.stage.scrollLeft += after.left + fx * zoom - x;
    this.stage.scrollTop += after.top + fy * zoom - y;
    this.draw();
    if (this.pointer) this.setHover(this.pixelAt(this.pointer));
  }

  /// The face fitted to the stage, and kept so as the stage's size changes.
  fit() {
    this.setZoom(fitZoom(this.stage.clientWidth, this.stage.clientHeight), null, true);
  }

  fitIfFitted() {
    if (this.fitted) this.fit();
    else this.placeFrame();
  }

  /// Ctrl+': the pixel grid shown or hidden (drawn from kGridZoom on).
  toggleGrid() {
    this.grid = !this.grid;
    this.drawMarks();
  }

  /// The pixel under the pointer becomes at (null: none): outlined, and
  /// told beside the face with its colour's name.
  setHover(at) {
    if (at?.x === this.hover?.x && at?.y === this.hover?.y) return;
    this.hover = at;
    this.drawMarks();
    this.showHover();
  }

  showHover() {
    const at = this.hover;
    const index = at && (this.stroke ? this.stroke.pixels : this.shownPixels())[at.y * kWidth + at.x];
    this.elements.pointer.textContent = at ? t('page_pointer', { x: at.x, y: at.y, colour: colourName(kColourNames[index]), index }) : '';
  }

  /// What the canvas over the face shows: the pixel grid, the selection's
  /// marquee (marching ants, black and white, so that it shows on any
  /// face) and the pixel under the pointer, outlined black and white.
  drawMarks() {
    const context = this.marks, z = this.zoom;
    const { width, height } = context.canvas;
    context.clearRect(0, 0, width, height);
    if (this.grid && z >= kGridZoom) {
      context.fillStyle = 'rgb(128 128 128 / 0.45)';
      for (let x = 1; x < kWidth; x++) context.fillRect(x * z, 0, 1, height);
      for (let y = 1; y < kHeight; y++) context.fillRect(0, y * z, width, 1);
    }
    const selection = this.stroke?.selection ?? this.selection;
    if (selection) {
      const rect = [selection.x * z + 0.5, selection.y * z + 0.5, selection.width * z - 1, selection.height * z - 1];
      context.lineWidth = 1;
      context.setLineDash([]);
      context.strokeStyle = '#000';
      context.strokeRect(...rect);
      context.setLineDash([4, 4]);
      context.lineDashOffset = -this.ants;
      context.strokeStyle = '#fff';
      context.strokeRect(...rect);
      context.setLineDash([]);
    }
    this.march(selection !== null);
    if (this.hover) {
      const { x, y } = this.hover;
      context.lineWidth = 1;
      context.strokeStyle = '#000';
      context.strokeRect(x * z - 0.5, y * z - 0.5, z + 1, z + 1);
      context.strokeStyle = '#fff';
      context.strokeRect(x * z + 0.5, y * z + 0.5, z - 1, z - 1);
    }
  }

  /// The marquee's ants march while there is a selection.
  march(on) {
    if (on && !this.marching) {
      this.marching = setInterval(() => {
        this.ants = (this.ants + 1) % 8;
        this.drawMarks();
      }, 150);
    } else if (!on && this.marching) {
      clearInterval(this.marching);
      this.marching = null;
    }
  }

  /// The face pixel under a pointer event: outside the face, null, or
  /// when nearest, the pixel nearest it.
  pixelAt(event, nearest = false) {
    // The face fills the canvas inside its border.
    const box = this.canvas.getBoundingClientRect();
    const left = box.left + this.canvas.clientLeft, top = box.top + this.canvas.clientTop;
    const x = Math.floor(((event.clientX - left) / this.canvas.clientWidth) * kWidth);
    const y = Math.floor(((event.clientY - top) / this.canvas.clientHeight) * kHeight);
    if (nearest) return { x: Math.min(kWidth - 1, Math.max(0, x)), y: Math.min(kHeight - 1, Math.max(0, y)) };
    return x >= 0 && x < kWidth && y >= 0 && y < kHeight ? { x, y } : null;
  }

  press(event) {
    const at = this.pixelAt(event);
    if (!at || (event.button !== 0 && event.button !== 2) || this.stroke) return;
    this.canvas.focus({ preventScroll: true });
    if (this.placing) {
      const { dx, dy } = this.references.get(this.n).place;
      this.placeDrag = { clientX: event.clientX, clientY: event.clientY, dx, dy };
      this.canvas.setPointerCapture(event.pointerId);
      return;
    }
    const pixels = this.shownPixels();
    if (this.tool.id === 'pick' || event.altKey) {
      this.setColour(event.button === 0 ? 0 : 1, pixels[at.y * kWidth + at.x]);
      if (!event.altKey) this.setTool('pencil');
      return;
    }
    if (this.readOnly()) return;
    this.canvas.setPointerCapture(event.pointerId);
    this.stroke = newStroke(this.tool, pixels, at, {
      colours: this.colours,
      right: event.button === 2,
      size: this.size,
      mirror: this.mirror,
      selection: this.selection,
    });
    this.tool.press(this.stroke, at);
    this.draw();
  }

  drag(event) {
    const over = this.pixelAt(event);
    this.setHover(over);
    if (this.placeDrag) {
      const place = this.references.get(this.n).place, from = this.placeDrag;
      place.dx = from.dx + (event.clientX - from.clientX) / this.zoom;
      place.dy = from.dy + (event.clientY - from.clientY) / this.zoom;
      this.draw();
      return;
    }
    // The cursor: the tool's, a move over a selection, the picker's with Alt.
    this.canvas.toggleAttribute('data-picking', event.altKey);
    if (!this.stroke) this.canvas.dataset.over = over && this.selection && within(this.selection, over) ? 'selection' : '';
    if (!this.stroke) return;
    const at = this.pixelAt(event, true);
    if (at.x === this.stroke.last.x && at.y === this.stroke.last.y && event.shiftKey === this.stroke.snap) return;
    this.stroke.snap = event.shiftKey;
    this.tool.drag(this.stroke, at);
    this.stroke.last = at;
    this.draw();
  }

  release(event) {
    this.placeDrag = null;
    const stroke = this.stroke;
    if (!stroke) return;
    const at = this.pixelAt(event, true);
    stroke.snap = event.shiftKey;
    if (event.type === 'pointerup') this.tool.release(stroke, at);
    this.stroke = null;
    const selection = { before: this.selection, after: stroke.selection };
    this.selection = stroke.selection;
    if (event.type === 'pointerup') record(this.n, stroke.before, stroke.pixels, { selection }).catch(this.failed);
    this.draw();
  }

  /// Changes this face to pixels as one step of the history, the selection
  /// becoming selection with it.
  async changeFace(pixels, selection = this.selection) {
    if (this.readOnly()) return false;
    // The history takes the pixels at once, before the studio has them.
    const changed = change(new Map([[this.n, pixels]]), { selection: { before: this.selection, after: selection } });
    this.selection = selection;
    this.draw();
    return changed;
  }

  /// After an undo (which 'before') or a redo ('after') of step: the
  /// selection as it was with the face's pixels.
  restore(step, which) {
    const selection = step.note?.selection;
    if (!selection || step[0].n !== this.n) return;
    if (selection[which]) this.setTool('select');
    this.select(selection[which]);
  }

  /// Arrows: the selection one pixel over, its pixels left as they are.
  nudge(direction) {
    const rect = this.selection;
    if (!rect) return;
    const [dx, dy] = kSteps[direction];
    const x = Math.min(kWidth - rect.width, Math.max(0, rect.x + dx)), y = Math.min(kHeight - rect.height, Math.max(0, rect.y + dy));
    this.select({ ...rect, x, y });
  }

  /// Shift+arrows with a selection: its pixels one pixel over, as a drag
  /// moves them (what they leave takes the second colour, what goes past
  /// the edge is gone); one step of the history.
  async moveSelected(direction) {
    const [dx, dy] = kSteps[direction];
    const tool = kTools.find((t) => t.id === 'select');
    const stroke = newStroke(tool, face(this.n), { x: this.selection.x, y: this.selection.y }, { colours: this.colours, selection: this.selection });
    tool.press(stroke, stroke.start);
    tool.release(stroke, { x: stroke.start.x + dx, y: stroke.start.y + dy });
    await this.changeFace(stroke.pixels, stroke.selection);
  }

  async applyToFace(command) {
    await this.changeFace(kFaceCommands[command](face(this.n)));
  }

  /// Ctrl+C: the selection, or the whole face.
  copy() {
    const pixels = this.shownPixels();
    const n = this.n, bank = this.viewing?.name;
    if (this.selection) {
      this.clip = { part: cut(pixels, this.selection), x: this.selection.x, y: this.selection.y };
      const { width, height } = this.selection;
      this.onMessage(() => (bank ? t('page_pixels_copied_of', { width, height, n, bank }) : t('page_pixels_copied', { width, height, n })));
    } else {
      this.clip = { face: pixels.slice() };
      this.onMessage(() => (bank ? t('page_face_copied_of', { n, bank }) : t('page_face_copied', { n })));
    }
  }

  canPaste() {
    return this.clip !== null;
  }

  /// Ctrl+V: what was copied, a part at the place it was copied from (and
  /// then selected), a face as the whole face.
  async paste() {
    const clip = this.clip;
    if (!clip) return;
    if (clip.face) {
      const n = this.n;
      if (await this.changeFace(clip.face)) this.onMessage(() => t('page_pasted_into', { n }));
      return;
    }
    if (this.readOnly()) return;
    this.setTool('select');
    await this.changeFace(paste(face(this.n), clip.part, clip.x, clip.y), { x: clip.x, y: clip.y, width: clip.part.width, height: clip.part.height });
    const n = this.n;
    this.onMessage(() => t('page_pasted_at', { n, x: clip.x, y: clip.y }));
  }

  /// Delete: the selection takes the second colour.
  async clear() {
    const rect = this.selection;
    if (!rect) return;
    const corner = { x: rect.x + rect.width - 1, y: rect.y + rect.height - 1 };
    await this.changeFace(plot(face(this.n).slice(), rectanglePoints(rect, corner, true), solid(this.colours[1])));
  }
}

/// Loads a reference's picture: the studio's view of it (upright, and
/// maybe smaller than the picture) or the user's file, and the region of
/// it to show in the image's pixels.
async function loadReference(reference) {
  const url = reference.file ? URL.createObjectURL(reference.file) : await viewOf(reference.picture);
  const image = new Image();
  image.src = url;
  try {
    await image.decode();
  } finally {
    URL.revokeObjectURL(url);
  }
  const { naturalWidth: width, naturalHeight: height } = image;
  if (reference.file) {
    reference.source = largestCrop(width, height);
  } else {
    const sx = width / reference.picture.width, sy = height / reference.picture.height;
    const { x, y, width: w, height: h, rotate = 0 } = reference.region;
    reference.source = { x: x * sx, y: y * sy, width: w * sx, height: h * sy, rotate };
  }
  reference.image = image;
}
