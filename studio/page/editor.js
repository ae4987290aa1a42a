// The face editor: one face at 7 times its size, with the bank's eight
// colours; a pencil, a fill and a picker. A pencil stroke, from press to
// release, and a fill are one step each of the history.
import { drawFace, face, isChanged, kColourNames, kColours, kHeight, kPixels, kWidth, onChange } from './bank.js';
import { record } from './history.js';
import { dropTarget } from './grid.js';

const kScale = 7;

export class Editor {
  constructor({ onDrop }) {
    this.canvas = document.getElementById('canvas');
    this.context = this.canvas.getContext('2d');
    this.context.imageSmoothingEnabled = false;
    this.small = new OffscreenCanvas(kWidth, kHeight).getContext('2d');
    this.n = 1;
    this.colour = 0;
    this.tool = 'pencil';
    this.stroke = null;  // {before, pixels, last} while the pencil is down
    this.makePalette();
    for (const button of document.querySelectorAll('.tool')) {
      button.addEventListener('click', () => this.setTool(button.dataset.tool));
    }
    this.canvas.addEventListener('pointerdown', (event) => this.press(event));
    this.canvas.addEventListener('pointermove', (event) => this.move(event));
    this.canvas.addEventListener('pointerup', (event) => this.release(event));
    this.canvas.addEventListener('pointercancel', (event) => this.release(event));
    this.canvas.addEventListener('keydown', (event) => this.key(event));
    const panel = document.getElementById('editor');
    dropTarget(panel, () => panel, (_, files) => onDrop(this.n, files), (place) => panel.classList.toggle('drop-target', place !== null));
    onChange((n) => {
      if (n === 0 || n === this.n) this.draw();
    });
  }

  makePalette() {
    const palette = document.getElementById('palette');
    this.swatches = kColours.map((colour, index) => {
      const swatch = document.createElement('button');
      swatch.className = 'swatch';
      swatch.style.background = `rgb(${colour.join(',')})`;
      swatch.title = `${kColourNames[index]} (${index})`;
      swatch.setAttribute('role', 'radio');
      swatch.setAttribute('aria-label', kColourNames[index]);
      swatch.dataset.colour = index;
      swatch.addEventListener('click', () => this.setColour(index));
      palette.append(swatch);
      return swatch;
    });
    this.setColour(0);
  }

  setColour(index) {
    this.colour = index;
    this.swatches.forEach((swatch, i) => {
      swatch.classList.toggle('active', i === index);
      swatch.setAttribute('aria-checked', i === index);
    });
  }

  setTool(tool) {
    this.tool = tool;
    for (const button of document.querySelectorAll('.tool')) {
      button.classList.toggle('active', button.dataset.tool === tool);
    }
  }

  open(n) {
    this.n = n;
    document.getElementById('face-number').textContent = n;
    this.draw();
  }

  draw(pixels = this.stroke ? this.stroke.pixels : face(this.n)) {
    drawFace(this.small, pixels);
    this.context.drawImage(this.small.canvas, 0, 0, kWidth * kScale, kHeight * kScale);
    document.getElementById('face-changed').hidden = !isChanged(this.n);
  }

  /// The face pixel under a pointer event, or null outside the face.
  pixelAt(event) {
    const box = this.canvas.getBoundingClientRect();
    const x = Math.floor(((event.clientX - box.left) / box.width) * kWidth);
    const y = Math.floor(((event.clientY - box.top) / box.height) * kHeight);
    return x >= 0 && x < kWidth && y >= 0 && y < kHeight ? { x, y } : null;
  }

  press(event) {
    const at = this.pixelAt(event);
    if (!at || event.button !== 0) return;
    this.canvas.focus();
    const pixels = face(this.n);
    if (this.tool === 'pick') {
      this.setColour(pixels[at.y * kWidth + at.x]);
      this.setTool('pencil');
    } else if (this.tool === 'fill') {
      const after = floodFill(pixels, at, this.colour);
      record(this.n, pixels.slice(), after).catch(showError);
    } else {
      this.canvas.setPointerCapture(event.pointerId);
      this.stroke = { before: pixels.slice(), pixels: pixels.slice(), last: at };
      this.plot(at, at);
    }
  }

  move(event) {
    if (!this.stroke) return;
    const at = this.pixelAt(event);
    if (!at) return;
    this.plot(this.stroke.last, at);
    this.stroke.last = at;
  }

  release() {
    if (!this.stroke) return;
    const { before, pixels } = this.stroke;
    this.stroke = null;
    record(this.n, before, pixels).catch(showError);
    this.draw();
  }

  /// The pencil's line from a to b, every pixel on it.
  plot(a, b) {
    const steps = Math.max(Math.abs(b.x - a.x), Math.abs(b.y - a.y));
    for (let i = 0; i <= steps; i++) {
      const t = steps === 0 ? 0 : i / steps;
      const x = Math.round(a.x + (b.x - a.x) * t);
      const y = Math.round(a.y + (b.y - a.y) * t);
      this.stroke.pixels[y * kWidth + x] = this.colour;
    }
    this.draw();
  }

  key(event) {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    const tools = { p: 'pencil', f: 'fill', i: 'pick' };
    if (event.key in tools) this.setTool(tools[event.key]);
    else if (event.key >= '0' && event.key <= '7') this.setColour(Number(event.key));
  }
}

/// The face with the 4-connected region of at's colour made colour.
export function floodFill(pixels, at, colour) {
  const after = pixels.slice();
  const from = after[at.y * kWidth + at.x];
  if (from === colour) return after;
  const stack = [at.y * kWidth + at.x];
  while (stack.length > 0) {
    const i = stack.pop();
    if (after[i] !== from) continue;
    after[i] = colour;
    const x = i % kWidth;
    if (x > 0) stack.push(i - 1);
    if (x < kWidth - 1) stack.push(i + 1);
    if (i >= kWidth) stack.push(i - kWidth);
    if (i + kWidth < kPixels) stack.push(i + kWidth);
  }
  return after;
}

let showError = (error) => console.error(error);

/// Where the editor's failures are told.
export function setErrorHandler(handler) {
  showError = handler;
}
