// The grid: every face with its number, at 1, 2 or 3 times its size. The
// arrow keys move the selection, Enter opens the selected face in the
// editor; a face changed and not saved carries a red mark.
import { drawFace, face, isChanged, kFaces, onChange } from './bank.js';

export class Grid {
  constructor(element, { onSelect, onOpen, onDrop }) {
    this.element = element;
    this.onSelect = onSelect;
    this.onOpen = onOpen;
    this.cells = [null];
    this.contexts = [null];
    this.selected = 1;
    const fragment = document.createDocumentFragment();
    for (let n = 1; n <= kFaces; n++) {
      const cell = document.createElement('div');
      cell.className = 'cell';
      cell.dataset.face = n;
      const canvas = document.createElement('canvas');
      canvas.width = 64;
      canvas.height = 80;
      const number = document.createElement('div');
      number.className = 'number';
      number.textContent = n;
      cell.append(canvas, number);
      fragment.append(cell);
      this.cells.push(cell);
      this.contexts.push(canvas.getContext('2d'));
    }
    element.append(fragment);
    element.addEventListener('click', (event) => {
      const cell = event.target.closest('.cell');
      if (cell) this.select(Number(cell.dataset.face));
    });
    element.addEventListener('dblclick', (event) => {
      const cell = event.target.closest('.cell');
      if (cell) this.onOpen(Number(cell.dataset.face));
    });
    element.addEventListener('keydown', (event) => this.key(event));
    dropTarget(element, (event) => event.target.closest('.cell'), (cell, file) => {
      const n = Number(cell.dataset.face);
      this.select(n);
      onDrop(n, file);
    });
    onChange((n) => (n === 0 ? this.drawAll() : this.draw(n)));
  }

  draw(n) {
    drawFace(this.contexts[n], face(n));
    this.cells[n].classList.toggle('changed', isChanged(n));
  }

  drawAll() {
    for (let n = 1; n <= kFaces; n++) this.draw(n);
  }

  setZoom(zoom) {
    this.element.style.setProperty('--zoom', zoom);
    this.reveal();
  }

  select(n) {
    if (!(n >= 1 && n <= kFaces)) return;
    this.cells[this.selected].classList.remove('selected');
    this.selected = n;
    this.cells[n].classList.add('selected');
    this.reveal();
    this.onSelect(n);
  }

  reveal() {
    this.cells[this.selected].scrollIntoView({ block: 'nearest' });
  }

  columns() {
    const first = this.cells[1].getBoundingClientRect().top;
    let count = 1;
    while (count < kFaces && this.cells[count + 1].getBoundingClientRect().top === first) count++;
    return count;
  }

  key(event) {
    const steps = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -this.columns(), ArrowDown: this.columns() };
    if (event.key in steps) {
      event.preventDefault();
      this.select(Math.min(kFaces, Math.max(1, this.selected + steps[event.key])));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      this.onOpen(this.selected);
    }
  }
}

/// Takes picture files dropped on element: target(event) tells what they
/// fell on (null: not a place for them); drop(target, file) gets the first.
export function dropTarget(element, target, drop) {
  let marked = null;
  const mark = (place) => {
    if (marked === place) return;
    marked?.classList.remove('drop-target');
    marked = place;
    marked?.classList.add('drop-target');
  };
  element.addEventListener('dragover', (event) => {
    if (!event.dataTransfer.types.includes('Files')) return;
    const place = target(event);
    mark(place);
    if (place) {
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
    }
  });
  element.addEventListener('dragleave', (event) => {
    if (!element.contains(event.relatedTarget)) mark(null);
  });
  element.addEventListener('drop', (event) => {
    const place = target(event);
    mark(null);
    if (!place || event.dataTransfer.files.length === 0) return;
    event.preventDefault();
    drop(place, event.dataTransfer.files[0]);
  });
}
