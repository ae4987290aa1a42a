// The crop box's geometry: the turn as --rotate takes it, where the box
// starts, and the box sized by a corner and turned by its knob, as the
// screen shows it turned.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { centreOf, cornerDragged, cornersOf, cropChoices, cropMoved, cropScaled, cropTurned, limitedTurn, startCrop, turnText } from './crop.js';

const distance = (a, b) => Math.hypot(a.x - b.x, a.y - b.y);
const kOpposite = { nw: 'se', ne: 'sw', sw: 'ne', se: 'nw' };

/// Point p of the box's own frame (from its centre, x across, y down) on
/// the screen.
function onScreen(crop, p) {
  const radians = (crop.rotate * Math.PI) / 180, c = centreOf(crop);
  return { x: c.x + p.x * Math.cos(radians) - p.y * Math.sin(radians), y: c.y + p.x * Math.sin(radians) + p.y * Math.cos(radians) };
}

test('a turn is kept to ±45° in tenths, and written as --rotate takes it', () => {
  const cases = [[12.34, '12.3'], [-7.06, '-7.1'], [3, '3'], ['15.1', '15.1'], [-0.04, '0'], [60, '45'], [-90, '-45'], [Number.NaN, '0']];
  for (const [degrees, text] of cases) assert.equal(turnText(degrees), text, String(degrees));
  assert.ok(Object.is(limitedTurn(-0.01), 0), 'no -0');
  assert.deepEqual(cropChoices({ x: 10, y: 20, width: 64, height: 80, rotate: -3.2 }), { crop: '10,20,64,80', rotate: '-3.2' });
  assert.deepEqual(cropChoices({ x: 0, y: 15, width: 360, height: 450 }), { crop: '0,15,360,450', rotate: '0' });
});

test("the box starts on the studio's region with its turn, or at the centre with none", () => {
  const face = { x: 100, y: 23, width: 208, height: 260, rotate: 15.1 };
  assert.deepEqual(startCrop({ width: 512, height: 512, face }), face);
  assert.deepEqual(startCrop({ width: 512, height: 512, face: { ...face, rotate: -45 } }), { ...face, rotate: -45 });
  assert.deepEqual(startCrop({ width: 360, height: 480, face: null }), { x: 0, y: 15, width: 360, height: 450, rotate: 0 });
});

describe('a corner dragged', () => {
  const picture = { width: 4000, height: 3000 };
  const start = { x: 1800, y: 1200, width: 400, height: 500 };

  test('leaves the opposite corner where the screen shows it, and takes the pointer along the diagonal, at any turn', () => {
    for (const rotate of [0, 15.1, -30, 45]) {
      const crop = { ...start, rotate };
      for (const corner of ['nw', 'ne', 'sw', 'se']) {
        const sx = corner.includes('w') ? -1 : 1, sy = corner.includes('n') ? -1 : 1;
        // The corner pulled out along its diagonal, to a box of 480 x 600
        // from the corner 200, 250 the other way from the centre.
        const to = onScreen(crop, { x: sx * 280, y: sy * 350 });
        const anchor = cornersOf(crop)[kOpposite[corner]];
        const sized = cornerDragged(crop, corner, to, picture.width, picture.height);
        const what = `${corner} at ${rotate}°: ${JSON.stringify(sized)}`;
        assert.equal(sized.rotate, rotate, what);
        assert.deepEqual([sized.width, sized.height], [480, 600], what);
        assert.ok(distance(cornersOf(sized)[kOpposite[corner]], anchor) < 1, `the corner that stays, ${what}`);
        assert.ok(distance(cornersOf(sized)[corner], to) < 1.5, `the corner dragged, ${what}`);
      }
    }
  });

  test('keeps the rect in the picture, as large as it can be there with that corner staying', () => {
    const { width, height } = { width: 1000, height: 800 };
    for (const rotate of [0, 12, -25]) {
      const crop = { x: 300, y: 200, width: 200, height: 250, rotate };
      for (const corner of ['nw', 'ne', 'sw', 'se']) {
        const sx = corner.includes('w') ? -1 : 1, sy = corner.includes('n') ? -1 : 1;
        const anchor = cornersOf(crop)[kOpposite[corner]];
        const sized = cornerDragged(crop, corner, { x: anchor.x + sx * 5000, y: anchor.y + sy * 5000 }, width, height);
        const what = `${corner} at ${rotate}°: ${JSON.stringify(sized)}`;
        const edges = [sized.x, sized.y, width - sized.x - sized.width, height - sized.y - sized.height];
        assert.ok(edges.every((room) => room >= 0), `inside, ${what}`);
        assert.ok(Math.min(...edges) <= 1, `up to an edge, ${what}`);
        assert.ok(sized.height > crop.height, `larger, ${what}`);
        assert.ok(distance(cornersOf(sized)[kOpposite[corner]], anchor) < 1.5, `the corner that stays, ${what}`);
      }
    }
  });
});

test('the knob turns the box as far as the pointer goes round its centre, across the bottom too; moving and the wheel keep the turn', () => {
  const crop = { x: 100, y: 100, width: 200, height: 250, rotate: 5 };
  const c = centreOf(crop);
  const at = (degrees, r = 150) => ({ x: c.x + r * Math.sin((degrees * Math.PI) / 180), y: c.y - r * Math.cos((degrees * Math.PI) / 180) });
  assert.equal(cropTurned(crop, at(0), at(10)).rotate, 15);
  assert.equal(cropTurned(crop, at(0, 140), at(-20.04, 60)).rotate, -15);
  // From straight below, on past it: 10° more, not 350° less.
  assert.equal(cropTurned(crop, at(180), at(190)).rotate, 15);
  assert.equal(cropTurned(crop, at(0), at(80)).rotate, 45, 'at most 45°');
  assert.equal(cropTurned(crop, at(0), at(-80)).rotate, -45);

  const moved = cropMoved(crop, { x: 0, y: 0 }, { x: -500, y: 30 }, 640, 480);
  assert.deepEqual(moved, { x: 0, y: 130, width: 200, height: 250, rotate: 5 });
  const scaled = cropScaled(crop, 1.2, 640, 480);
  assert.deepEqual(scaled, { x: 80, y: 75, width: 240, height: 300, rotate: 5 });
});
