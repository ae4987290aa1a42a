// What the editor's tools do to a face, as pure functions: a face is its
// colour indices, top row first (kWidth across, kHeight down); a point is
// {x, y} in face pixels; a paint is (x, y) => colour index, so that a
// solid colour and the dither's checker pattern draw alike. Nothing here
// touches the page: the functions that change pixels return new ones and
// leave their input as it was, and node's own test runner loads this file.

import { kHeight, kPixels, kWidth } from './shape.js';

const inside = (x, y) => x >= 0 && x < kWidth && y >= 0 && y < kHeight;

/// A paint of one colour.
export const solid = (colour) => () => colour;

/// The dither's paint: first where x + y is even, second where it is odd.
export const checker = (first, second) => (x, y) => ((x + y) & 1) === 0 ? first : second;

/// The pixels of the one-pixel line from a to b, both ends included
/// (Bresenham's: each step moves one pixel along the longer axis); the same
/// pixels from b to a.
export function linePoints(a, b) {
  if (b.x < a.x || (b.x === a.x && b.y < a.y)) return linePoints(b, a).reverse();
  const points = [];
  const dx = Math.abs(b.x - a.x), dy = -Math.abs(b.y - a.y);
  const sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  let x = a.x, y = a.y, error = dx + dy;
  for (;;) {
    points.push({ x, y });
    if (x === b.x && y === b.y) return points;
    const twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += sx;
    }
    if (twice <= dx) {
      error += dx;
      y += sy;
    }
  }
}

/// The rectangle with corners a and b (either way round), corners
/// included: its outline, or every pixel in it when filled.
export function rectanglePoints(a, b, filled) {
  const x0 = Math.min(a.x, b.x), x1 = Math.max(a.x, b.x);
  const y0 = Math.min(a.y, b.y), y1 = Math.max(a.y, b.y);
  const points = [];
  for (let y = y0; y <= y1; y++) {
    for (let x = x0; x <= x1; x++) {
      if (filled || y === y0 || y === y1 || x === x0 || x === x1) points.push({ x, y });
    }
  }
  return points;
}

/// The pixels that a square pen of size 1, 2 or 3 covers at a point: the
/// point itself; with the pixels right of and below it; centred on it.
export function penPoints(at, size) {
  const from = size === 3 ? -1 : 0, to = size === 1 ? 0 : 1;
  const points = [];
  for (let dy = from; dy <= to; dy++) {
    for (let dx = from; dx <= to; dx++) points.push({ x: at.x + dx, y: at.y + dy });
  }
  return points;
}

/// The points with their mirror images left to right about the face's
/// middle (x and 63 - x).
export function mirrored(points) {
  return points.concat(points.map(({ x, y }) => ({ x: kWidth - 1 - x, y })));
}

/// Paints points into pixels in place (those outside the face are left
/// out); returns pixels.
export function plot(pixels, points, paint) {
  for (const { x, y } of points) {
    if (inside(x, y)) pixels[y * kWidth + x] = paint(x, y);
  }
  return pixels;
}

/// The 4-connected region of the colour at a point: its pixels' indices.
export function region(pixels, at) {
  if (!inside(at.x, at.y)) return [];
  const from = pixels[at.y * kWidth + at.x];
  const seen = new Uint8Array(kPixels);
  const found = [];
  const stack = [at.y * kWidth + at.x];
  while (stack.length > 0) {
    const i = stack.pop();
    if (seen[i] || pixels[i] !== from) continue;
    seen[i] = 1;
    found.push(i);
    const x = i % kWidth;
    if (x > 0) stack.push(i - 1);
    if (x < kWidth - 1) stack.push(i + 1);
    if (i >= kWidth) stack.push(i - kWidth);
    if (i + kWidth < kPixels) stack.push(i + kWidth);
  }
  return found;
}

/// The face with the region at each point painted; the regions are those
/// of the face as it was, so that a point and its mirror image fill alike.
export function fill(pixels, points, paint) {
  const after = pixels.slice();
  for (const at of points) {
    for (const i of region(pixels, at)) after[i] = paint(i % kWidth, Math.floor(i / kWidth));
  }
  return after;
}

/// The face mirrored left to right.
export function flipAcross(pixels) {
  const after = new Uint8Array(kPixels);
  for (let y = 0; y < kHeight; y++) {
    for (let x = 0; x < kWidth; x++) after[y * kWidth + x] = pixels[y * kWidth + kWidth - 1 - x];
  }
  return after;
}

/// The face turned upside down (top row last).
export function flipDown(pixels) {
  const after = new Uint8Array(kPixels);
  for (let y = 0; y < kHeight; y++) {
    after.set(pixels.subarray((kHeight - 1 - y) * kWidth, (kHeight - y) * kWidth), y * kWidth);
  }
  return after;
}

/// The face moved dx pixels right and dy down, the pixels that leave one
/// side coming in at the other.
export function shift(pixels, dx, dy) {
  const after = new Uint8Array(kPixels);
  for (let y = 0; y < kHeight; y++) {
    const to = (((y + dy) % kHeight) + kHeight) % kHeight;
    for (let x = 0; x < kWidth; x++) {
      after[to * kWidth + ((((x + dx) % kWidth) + kWidth) % kWidth)] = pixels[y * kWidth + x];
    }
  }
  return after;
}

/// The end of a line from a to b held to the nearest of the eight
/// directions (0°, 45° or 90° from the rows): b itself along a row, a
/// column or a diagonal; else the pixel of that direction nearest b (which
/// may lie past the face's edge, as b may).
export function snapped(a, b) {
  const dx = b.x - a.x, dy = b.y - a.y;
  const ax = Math.abs(dx), ay = Math.abs(dy);
  // tan(22.5°) = 0.414: nearer a row (or a column) than a diagonal.
  if (ay <= ax * 0.4142) return { x: b.x, y: a.y };
  if (ax <= ay * 0.4142) return { x: a.x, y: b.y };
  const d = Math.round((ax + ay) / 2);
  return { x: a.x + Math.sign(dx) * d, y: a.y + Math.sign(dy) * d };
}

/// The rectangle {x, y, width, height} with corners a and b, within the face.
export function rectangleOf(a, b) {
  const x0 = Math.max(0, Math.min(a.x, b.x)), x1 = Math.min(kWidth - 1, Math.max(a.x, b.x));
  const y0 = Math.max(0, Math.min(a.y, b.y)), y1 = Math.min(kHeight - 1, Math.max(a.y, b.y));
  return { x: x0, y: y0, width: x1 - x0 + 1, height: y1 - y0 + 1 };
}

/// The pixels of a rectangle of the face: {width, height, pixels}.
export function cut(pixels, rect) {
  const part = new Uint8Array(rect.width * rect.height);
  for (let y = 0; y < rect.height; y++) {
    const from = (rect.y + y) * kWidth + rect.x;
    part.set(pixels.subarray(from, from + rect.width), y * rect.width);
  }
  return { width: rect.width, height: rect.height, pixels: part };
}

/// The face with a cut part laid on it, its top-left corner at x, y; what
/// falls outside the face is left out.
export function paste(pixels, part, x, y) {
  const after = pixels.slice();
  for (let row = 0; row < part.height; row++) {
    for (let column = 0; column < part.width; column++) {
      if (inside(x + column, y + row)) after[(y + row) * kWidth + x + column] = part.pixels[row * part.width + column];
    }
  }
  return after;
}

/// The face with a rectangle of it moved dx right and dy down: the place it
/// leaves takes colour, and it lies over what is at its new place.
export function move(pixels, rect, dx, dy, colour) {
  const part = cut(pixels, rect);
  const emptied = plot(pixels.slice(), rectanglePoints(rect, { x: rect.x + rect.width - 1, y: rect.y + rect.height - 1 }, true), solid(colour));
  return paste(emptied, part, rect.x + dx, rect.y + dy);
}
