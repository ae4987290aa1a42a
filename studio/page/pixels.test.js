// The editor's pixel functions on faces of known pixels, parts of them
// written as rows of digits (fixtures.js).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  checker,
  cut,
  fill,
  flipAcross,
  flipDown,
  linePoints,
  mirrored,
  move,
  paste,
  penPoints,
  plot,
  rectangleOf,
  rectanglePoints,
  region,
  shift,
  snapped,
  solid,
} from './pixels.js';
import { differences, faceWith, rowsOf, sorted, xy } from './fixtures.js';
import { kHeight, kPixels, kWidth } from './shape.js';

const at = (pixels, x, y) => pixels[y * kWidth + x];

/// A face of every colour in no simple order (xorshift), the same each time.
function busyFace(seed = 99) {
  const pixels = new Uint8Array(kPixels);
  let state = seed;
  for (let i = 0; i < kPixels; i++) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    pixels[i] = (state >>> 8) & 7;
  }
  return pixels;
}

test('a face is 64 by 80', () => assert.deepEqual([kWidth, kHeight, kPixels], [64, 80, 5120]));

describe('lines', () => {
  test('are one pixel wide, from end to end, either way round', () => {
    const cases = [
      [{ x: 0, y: 0 }, { x: 0, y: 0 }, '0,0'],
      [{ x: 0, y: 0 }, { x: 3, y: 0 }, '0,0 1,0 2,0 3,0'],
      [{ x: 2, y: 3 }, { x: 2, y: 0 }, '2,3 2,2 2,1 2,0'],
      [{ x: 0, y: 0 }, { x: 3, y: 3 }, '0,0 1,1 2,2 3,3'],
      [{ x: 3, y: 0 }, { x: 0, y: 3 }, '3,0 2,1 1,2 0,3'],
      [{ x: 0, y: 0 }, { x: 4, y: 2 }, '0,0 1,1 2,1 3,2 4,2'],
      [{ x: 4, y: 2 }, { x: 0, y: 0 }, '4,2 3,2 2,1 1,1 0,0'],
      [{ x: 0, y: 0 }, { x: 1, y: 5 }, '0,0 0,1 0,2 1,3 1,4 1,5'],
    ];
    for (const [a, b, expected] of cases) assert.equal(xy(linePoints(a, b)), expected, `${xy([a])} to ${xy([b])}`);
  });

  test('held to 0°, 45° or 90° end on the row, the column or the diagonal nearest the pointer', () => {
    const a = { x: 20, y: 30 };
    const cases = [
      [{ x: 30, y: 33 }, '30,30', 'nearly along the row'],
      [{ x: 10, y: 26 }, '10,30', 'along the row, leftwards'],
      [{ x: 22, y: 10 }, '20,10', 'nearly up the column'],
      [{ x: 20, y: 31 }, '20,31', 'one pixel down'],
      [{ x: 30, y: 32 }, '30,30', 'just under 22.5° from the row'],
      [{ x: 30, y: 35 }, '28,38', 'just over 22.5°: the diagonal'],
      [{ x: 28, y: 34 }, '26,36', 'nearer the diagonal, halfway along it'],
      [{ x: 10, y: 41 }, '9,41', 'down and left'],
      [{ x: 26, y: 24 }, '26,24', 'on the diagonal already'],
      [{ x: 20, y: 30 }, '20,30', 'the pressed pixel'],
    ];
    for (const [b, expected, what] of cases) assert.equal(xy([snapped(a, b)]), expected, what);
  });

  test('from corner to corner of the face take one pixel a step of the longer axis', () => {
    const line = linePoints({ x: 0, y: 0 }, { x: 63, y: 79 });
    assert.equal(line.length, 80);
    line.forEach(({ x, y }, i) => {
      assert.equal(y, i);
      if (i > 0) assert.ok(x - line[i - 1].x <= 1 && x >= line[i - 1].x, `step ${i}`);
    });
  });
});

describe('rectangles', () => {
  test('take both corners, outlined or filled', () => {
    const cases = [
      [{ x: 2, y: 2 }, { x: 0, y: 0 }, false, '0,0 1,0 2,0 0,1 2,1 0,2 1,2 2,2'],
      [{ x: 0, y: 0 }, { x: 2, y: 2 }, true, '0,0 1,0 2,0 0,1 1,1 2,1 0,2 1,2 2,2'],
      [{ x: 5, y: 1 }, { x: 5, y: 1 }, false, '5,1'],
      [{ x: 3, y: 4 }, { x: 0, y: 4 }, false, '0,4 1,4 2,4 3,4'],
      [{ x: 7, y: 3 }, { x: 7, y: 5 }, true, '7,3 7,4 7,5'],
    ];
    for (const [a, b, filled, expected] of cases) assert.equal(xy(rectanglePoints(a, b, filled)), expected, `${xy([a])} to ${xy([b])}, filled ${filled}`);
  });

  test('of the face: the corners either way round, what lies outside left out', () => {
    const cases = [
      [{ x: 2, y: 3 }, { x: 5, y: 7 }, { x: 2, y: 3, width: 4, height: 5 }],
      [{ x: 5, y: 7 }, { x: 2, y: 3 }, { x: 2, y: 3, width: 4, height: 5 }],
      [{ x: 5, y: 3 }, { x: 2, y: 7 }, { x: 2, y: 3, width: 4, height: 5 }],
      [{ x: 9, y: 9 }, { x: 9, y: 9 }, { x: 9, y: 9, width: 1, height: 1 }],
      [{ x: -3, y: -2 }, { x: 2, y: 1 }, { x: 0, y: 0, width: 3, height: 2 }],
      [{ x: 60, y: 70 }, { x: 70, y: 90 }, { x: 60, y: 70, width: 4, height: 10 }],
      [{ x: -1, y: -1 }, { x: 64, y: 80 }, { x: 0, y: 0, width: 64, height: 80 }],
    ];
    for (const [a, b, expected] of cases) assert.deepEqual(rectangleOf(a, b), expected, `${xy([a])} to ${xy([b])}`);
  });
});

describe('the pen', () => {
  test('covers the point, the point and those right of and below it, or the point and all around it', () => {
    const cases = [
      [1, { x: 5, y: 5 }, '5,5'],
      [2, { x: 5, y: 5 }, '5,5 6,5 5,6 6,6'],
      [3, { x: 5, y: 5 }, '4,4 5,4 6,4 4,5 5,5 6,5 4,6 5,6 6,6'],
      [3, { x: 0, y: 0 }, '-1,-1 0,-1 1,-1 -1,0 0,0 1,0 -1,1 0,1 1,1'],
    ];
    for (const [size, point, expected] of cases) assert.equal(sorted(penPoints(point, size)), expected, `size ${size} at ${xy([point])}`);
  });

  test('mirrored: each point also at 63 - x, so that any pen is symmetric about the middle', () => {
    const cases = [
      [[{ x: 0, y: 0 }], '0,0 63,0'],
      [[{ x: 10, y: 3 }, { x: 31, y: 3 }], '10,3 31,3 32,3 53,3'],
      [penPoints({ x: 31, y: 7 }, 2), '31,7 31,7 32,7 32,7 31,8 31,8 32,8 32,8'],
      [penPoints({ x: 2, y: 0 }, 3), '1,-1 2,-1 3,-1 60,-1 61,-1 62,-1 1,0 2,0 3,0 60,0 61,0 62,0 1,1 2,1 3,1 60,1 61,1 62,1'],
    ];
    for (const [points, expected] of cases) assert.equal(sorted(mirrored(points)), expected, xy(points));
  });
});

describe('plot', () => {
  test('paints the points inside the face and leaves out, without wrapping, those outside', () => {
    const cases = [
      ['a pen of 3 at the top-left corner', penPoints({ x: 0, y: 0 }, 3), '0,0 1,0 0,1 1,1'],
      ['a pen of 3 at the bottom-right corner', penPoints({ x: 63, y: 79 }, 3), '62,78 63,78 62,79 63,79'],
      ['a pen of 3 on the left edge', penPoints({ x: 0, y: 40 }, 3), '0,39 1,39 0,40 1,40 0,41 1,41'],
      ['a pen of 2 on the right edge', penPoints({ x: 63, y: 40 }, 2), '63,40 63,41'],
      ['points beyond every side', [{ x: -1, y: 5 }, { x: 64, y: 5 }, { x: 5, y: -1 }, { x: 5, y: 80 }], ''],
    ];
    for (const [what, points, expected] of cases) {
      const pixels = faceWith(0);
      assert.equal(plot(pixels, points, solid(7)), pixels, `${what}: in place`);
      assert.equal(xy(differences(faceWith(0), pixels)), expected, what);
    }
  });

  test("with the checker: the first colour where x + y is even, the second where it is odd", () => {
    const pixels = plot(faceWith(3), rectanglePoints({ x: 0, y: 0 }, { x: 3, y: 2 }, true), checker(7, 1));
    assert.deepEqual(rowsOf(pixels, 0, 0, 5, 4), ['71713', '17173', '71713', '33333']);
    const cases = [[0, 0, 7], [1, 0, 1], [0, 1, 1], [1, 1, 7], [63, 79, 7], [63, 78, 1]];
    for (const [x, y, colour] of cases) assert.equal(checker(7, 1)(x, y), colour, `${x},${y}`);
  });
});

describe('regions and fills', () => {
  // A face of 0 with a diagonal of 7 from (0, 9) to (9, 0): the triangle
  // above it (x + y < 9, 45 pixels) touches the rest only at corners.
  const diagonal = plot(faceWith(0), linePoints({ x: 0, y: 9 }, { x: 9, y: 0 }), solid(7));
  // A face of 0 with walls of 7 at x = 20 and x = 43, mirror images of
  // each other: three regions, left, middle and right.
  const walls = plot(faceWith(0), [...linePoints({ x: 20, y: 0 }, { x: 20, y: 79 }), ...linePoints({ x: 43, y: 0 }, { x: 43, y: 79 })], solid(7));

  test('are 4-connected: a diagonal splits them, and its own pixels are regions of one', () => {
    const cases = [
      ['the triangle above the diagonal', diagonal, { x: 0, y: 0 }, 45],
      ['the rest below it', diagonal, { x: 20, y: 20 }, kPixels - 45 - 10],
      ['a pixel of the diagonal', diagonal, { x: 4, y: 5 }, 1],
      ['a face of one colour', faceWith(2), { x: 63, y: 79 }, kPixels],
      ['left of the walls', walls, { x: 0, y: 0 }, 20 * 80],
      ['between the walls', walls, { x: 30, y: 50 }, 22 * 80],
      ['a wall', walls, { x: 43, y: 10 }, 80],
      ['a point outside the face', walls, { x: 64, y: 0 }, 0],
    ];
    for (const [what, pixels, point, size] of cases) {
      const found = region(pixels, point);
      assert.equal(found.length, size, what);
      assert.equal(new Set(found).size, size, `${what}: each pixel once`);
      for (const i of found) assert.equal(pixels[i], at(pixels, point.x, point.y), what);
    }
    assert.ok(region(diagonal, { x: 0, y: 0 }).every((i) => (i % kWidth) + Math.floor(i / kWidth) < 9));
  });

  test('fill the region of each point, on a new face, the regions being those of the face as it was', () => {
    const cases = [
      ['the triangle', diagonal, [{ x: 2, y: 2 }], solid(5), { 5: 45, 7: 10, 0: kPixels - 55 }],
      ['with the colour it has', diagonal, [{ x: 2, y: 2 }], solid(0), { 7: 10, 0: kPixels - 10 }],
      ['a point and its mirror image: left and right', walls, mirrored([{ x: 5, y: 5 }]), solid(3), { 3: 40 * 80, 7: 160, 0: 22 * 80 }],
      ['a point in the middle, mirrored into the middle', walls, mirrored([{ x: 25, y: 5 }]), solid(3), { 3: 22 * 80, 7: 160, 0: 40 * 80 }],
      ['the whole face with the checker', faceWith(4), [{ x: 9, y: 9 }], checker(1, 2), { 1: kPixels / 2, 2: kPixels / 2 }],
    ];
    for (const [what, pixels, points, paint, counts] of cases) {
      const kept = pixels.slice();
      const after = fill(pixels, points, paint);
      assert.deepEqual(pixels, kept, `${what}: the face given stays`);
      const counted = {};
      for (const colour of after) counted[colour] = (counted[colour] ?? 0) + 1;
      assert.deepEqual(counted, counts, what);
    }
    const left = fill(walls, mirrored([{ x: 5, y: 5 }]), solid(3));
    assert.deepEqual([at(left, 19, 0), at(left, 20, 0), at(left, 21, 0), at(left, 42, 79), at(left, 43, 79), at(left, 44, 79)], [3, 7, 0, 0, 7, 3]);
    const pattern = fill(faceWith(4), [{ x: 0, y: 0 }], checker(1, 2));
    assert.deepEqual(rowsOf(pattern, 62, 78, 2, 2), ['12', '21']);
  });
});

describe('flips', () => {
  // Three known pixels on a face of 0.
  const known = faceWith(0);
  known[0] = 1;  // 0,0
  known[3 * kWidth + 5] = 2;  // 5,3
  known[kPixels - 1] = 3;  // 63,79

  test('move each pixel to its mirror image', () => {
    const cases = [
      ['across', flipAcross, [[63, 0, 1], [58, 3, 2], [0, 79, 3]]],
      ['down', flipDown, [[0, 79, 1], [5, 76, 2], [63, 0, 3]]],
    ];
    for (const [what, flip, moved] of cases) {
      const after = flip(known);
      for (const [x, y, colour] of moved) assert.equal(at(after, x, y), colour, `${what}: ${x},${y}`);
      assert.equal(differences(faceWith(0), after).length, 3, `${what}: the rest stays 0`);
      assert.equal(at(known, 0, 0), 1, `${what}: the face given stays`);
    }
  });

  test('twice are the face as it was', () => {
    const face = busyFace();
    for (const flip of [flipAcross, flipDown]) {
      assert.notDeepEqual(flip(face), face, flip.name);
      assert.deepEqual(flip(flip(face)), face, flip.name);
    }
    assert.deepEqual(flipAcross(flipDown(face)), flipDown(flipAcross(face)));
  });
});

describe('shifts', () => {
  test('move every pixel, what leaves one side coming in at the other', () => {
    const cases = [
      [1, 0, [[0, 0, 1, 0], [63, 79, 0, 79], [63, 0, 0, 0]]],
      [-1, 0, [[0, 0, 63, 0], [63, 79, 62, 79]]],
      [0, 1, [[0, 0, 0, 1], [63, 79, 63, 0]]],
      [0, -1, [[0, 0, 0, 79], [5, 3, 5, 2]]],
      [1, 1, [[63, 79, 0, 0]]],
      [-65, 81, [[0, 0, 63, 1]]],
      [65, -81, [[0, 0, 1, 79], [2, 1, 3, 0]]],
    ];
    const face = busyFace();
    for (const [dx, dy, moves] of cases) {
      const after = shift(face, dx, dy);
      for (const [x, y, toX, toY] of moves) assert.equal(at(after, toX, toY), at(face, x, y), `${dx},${dy}: ${x},${y} to ${toX},${toY}`);
      assert.deepEqual([...after].sort(), [...face].sort(), `${dx},${dy}: the same pixels`);
    }
  });

  test('round the face, or there and back, are the face as it was', () => {
    const face = busyFace();
    const repeated = (times, dx, dy) => {
      let pixels = face;
      for (let i = 0; i < times; i++) pixels = shift(pixels, dx, dy);
      return pixels;
    };
    const cases = [
      ['64 right', repeated(64, 1, 0)],
      ['64 left', repeated(64, -1, 0)],
      ['80 down', repeated(80, 0, 1)],
      ['80 up', repeated(80, 0, -1)],
      ['one right and one left', shift(shift(face, 1, 0), -1, 0)],
      ['one up and one down', shift(shift(face, 0, -1), 0, 1)],
    ];
    for (const [what, pixels] of cases) assert.deepEqual(pixels, face, what);
    assert.notDeepEqual(repeated(63, 1, 0), face);
  });
});

describe('cut and paste', () => {
  const face = faceWith(0, ['123', '456'], 10, 20);

  test('cut takes the rectangle, row by row', () => {
    assert.deepEqual(cut(face, { x: 10, y: 20, width: 3, height: 2 }), { width: 3, height: 2, pixels: Uint8Array.from([1, 2, 3, 4, 5, 6]) });
    assert.deepEqual(cut(face, { x: 11, y: 19, width: 2, height: 2 }).pixels, Uint8Array.from([0, 0, 2, 3]));
  });

  test('paste lays the part at its corner, leaving out what falls outside the face', () => {
    const part = cut(face, { x: 10, y: 20, width: 3, height: 2 });
    const cases = [
      ['where it was cut', 10, 20, [[10, 20, '123', '456']], 0],
      ['elsewhere', 30, 40, [[30, 40, '123', '456'], [10, 20, '123', '456']], 6],
      ['over the right edge', 62, 0, [[62, 0, '12', '45']], 4],
      ['over the bottom-right corner', 62, 79, [[62, 79, '12']], 2],
      ['over the top-left corner', -1, -1, [[0, 0, '56']], 2],
      ['over the left edge', -2, 5, [[0, 5, '30', '60']], 2],
      ['wholly outside', 64, 0, [], 0],
    ];
    for (const [what, x, y, expected, changed] of cases) {
      const after = paste(face, part, x, y);
      for (const [left, top, ...rows] of expected) assert.deepEqual(rowsOf(after, left, top, rows[0].length, rows.length), rows, what);
      assert.equal(differences(face, after).length, changed, `${what}: no other pixel changes`);
    }
    assert.deepEqual(rowsOf(face, 10, 20, 3, 2), ['123', '456'], 'the face given stays');
  });
});

describe('moves', () => {
  test('leave the colour behind and lie over what is at the new place', () => {
    // A 2 x 2 part at 10,10, on a face of 0 with a column of 5 at x = 13.
    const face = plot(faceWith(0, ['12', '34'], 10, 10), linePoints({ x: 13, y: 0 }, { x: 13, y: 79 }), solid(5));
    const rect = { x: 10, y: 10, width: 2, height: 2 };
    const cases = [
      ['right by 3, clear of it', 3, 0, 9, 9, ['000050', '077012', '077034', '000050']],
      ['right by 1, over itself', 1, 0, 9, 9, ['000050', '071250', '073450', '000050']],
      ['down and left by 1', -1, 1, 8, 9, ['000005', '007705', '012705', '034005']],
      ['nowhere', 0, 0, 9, 9, ['000050', '012050', '034050', '000050']],
      ['up and right by 2, over the 5s', 2, -2, 9, 7, ['000050', '000120', '000340', '077050']],
    ];
    for (const [what, dx, dy, x, y, rows] of cases) {
      const after = move(face, rect, dx, dy, 7);
      assert.deepEqual(rowsOf(after, x, y, rows[0].length, rows.length), rows, what);
    }
  });

  test('past the edge: what goes beyond it is left out', () => {
    const face = faceWith(0, ['12', '34'], 62, 0);
    const after = move(face, { x: 62, y: 0, width: 2, height: 2 }, 1, -1, 6);
    assert.deepEqual(rowsOf(after, 61, 0, 3, 3), ['063', '066', '000']);
    assert.deepEqual([at(after, 0, 0), at(after, 0, 1), at(after, 0, 79)], [0, 0, 0]);
  });
});
