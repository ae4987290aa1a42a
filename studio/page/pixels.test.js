// The editor's pixel functions on faces of known pixels.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { kPixels, kWidth, linePoints, rectanglePoints } from './pixels.js';

const xy = (points) => points.map(({ x, y }) => `${x},${y}`).join(' ');

describe('lines', () => {
  test('are one pixel wide, from end to end, either way round', () => {
    const cases = [
      [{ x: 0, y: 0 }, { x: 0, y: 0 }, '0,0'],
      [{ x: 0, y: 0 }, { x: 3, y: 0 }, '0,0 1,0 2,0 3,0'],
      [{ x: 2, y: 3 }, { x: 2, y: 0 }, '2,3 2,2 2,1 2,0'],
      [{ x: 0, y: 0 }, { x: 3, y: 3 }, '0,0 1,1 2,2 3,3'],
      [{ x: 0, y: 0 }, { x: 4, y: 2 }, '0,0 1,1 2,1 3,2 4,2'],
      [{ x: 4, y: 2 }, { x: 0, y: 0 }, '4,2 3,2 2,1 1,1 0,0'],
      [{ x: 0, y: 0 }, { x: 1, y: 5 }, '0,0 0,1 0,2 1,3 1,4 1,5'],
    ];
    for (const [a, b, expected] of cases) assert.equal(xy(linePoints(a, b)), expected, `${xy([a])} to ${xy([b])}`);
  });
});

describe('rectangles', () => {
  test('take both corners, outlined or filled', () => {
    assert.equal(xy(rectanglePoints({ x: 2, y: 2 }, { x: 0, y: 0 }, false)), '0,0 1,0 2,0 0,1 2,1 0,2 1,2 2,2');
    assert.equal(rectanglePoints({ x: 0, y: 0 }, { x: 2, y: 2 }, true).length, 9);
    assert.equal(xy(rectanglePoints({ x: 5, y: 1 }, { x: 5, y: 1 }, false)), '5,1');
  });
});

test('a face is 64 by 80', () => assert.equal(kPixels / kWidth, 80));
