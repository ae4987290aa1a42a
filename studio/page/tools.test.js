// The tools driven as the editor drives them (a press, the pointer's way
// pixel by pixel, a release) on faces of known pixels; the table of keys:
// the names that key events get, that no key means two things in one
// place, and that the README lists the keys as the table has them.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';

import { differences, faceWith, rowsOf, sorted, xy } from './fixtures.js';
import { linePoints, plot, rectanglePoints, solid } from './pixels.js';
import { kFaceCommands, kKeys, kTools, keyBindings, keyName, keysMarkdown, newStroke } from './tools.js';
import { kPixels, kWidth } from './shape.js';

const toolOf = (id) => kTools.find((tool) => tool.id === id);
const point = ([x, y]) => ({ x, y });

/// The stroke of tool id along way ([x, y] pixels, the first pressed and
/// the last released) on pixels, as the editor makes it: a drag only when
/// the pointer reaches another pixel. options: newStroke's, the colours
/// white and blue unless given.
function stroke(id, way, pixels = faceWith(0), options = {}) {
  const tool = toolOf(id);
  const [start, ...rest] = way.map(point);
  const made = newStroke(tool, pixels, start, { colours: [7, 1], ...options });
  tool.press(made, start);
  for (const at of rest) {
    if (at.x === made.last.x && at.y === made.last.y) continue;
    tool.drag(made, at);
    made.last = at;
  }
  tool.release(made, made.last);
  return made;
}

describe('the tools', () => {
  test('shapes: only the one from the pressed pixel to the released stays, over the face as it was', () => {
    const face = faceWith(2, ['33', '33'], 6, 5);
    const way = [[4, 3], [30, 50], [60, 2], [9, 8]];
    const cases = [
      ['line', linePoints({ x: 4, y: 3 }, { x: 9, y: 8 })],
      ['rectangle', rectanglePoints({ x: 4, y: 3 }, { x: 9, y: 8 }, false)],
      ['box', rectanglePoints({ x: 4, y: 3 }, { x: 9, y: 8 }, true)],
    ];
    for (const [id, points] of cases) {
      const made = stroke(id, way, face);
      assert.equal(xy(differences(face, made.pixels)), sorted(points), id);
      assert.ok(made.pixels.every((colour, i) => colour === face[i] || colour === 7), id);
      assert.deepEqual(made.before, face, `${id}: before is the face as pressed`);
    }
    // The outline leaves the 3s inside it; the filled rectangle covers them.
    assert.deepEqual(rowsOf(stroke('rectangle', way, face).pixels, 4, 3, 6, 4), ['777777', '722227', '723327', '723327']);
    assert.deepEqual(rowsOf(stroke('box', way, face).pixels, 4, 3, 6, 2), ['777777', '777777']);
    assert.equal(xy(differences(face, stroke('line', [[9, 8], [4, 3]], face).pixels)), sorted(cases[0][1]), 'the line either way');
  });

  test("the pencil: the pen along the pointer's way, mirrored when asked", () => {
    const cases = [
      ['size 1, a jump of the pointer joined', [[0, 0], [5, 0]], {}, '0,0 1,0 2,0 3,0 4,0 5,0'],
      ['size 2', [[3, 10], [5, 10]], { size: 2 }, '3,10 4,10 5,10 6,10 3,11 4,11 5,11 6,11'],
      ['size 2, mirrored', [[3, 10], [5, 10]], { size: 2, mirror: true },
        '3,10 4,10 5,10 6,10 57,10 58,10 59,10 60,10 3,11 4,11 5,11 6,11 57,11 58,11 59,11 60,11'],
      ['size 3, mirrored, at the edge', [[0, 79]], { size: 3, mirror: true }, '0,78 1,78 62,78 63,78 0,79 1,79 62,79 63,79'],
      ['size 1, mirrored across the middle', [[30, 0], [33, 0]], { mirror: true }, '30,0 31,0 32,0 33,0'],
    ];
    for (const [what, way, options, expected] of cases) {
      const made = stroke('pencil', way, faceWith(0), options);
      assert.equal(xy(differences(faceWith(0), made.pixels)), expected, what);
      assert.ok(made.pixels.every((colour) => colour === 0 || colour === 7), what);
    }
    assert.deepEqual(rowsOf(stroke('pencil', [[1, 1]], faceWith(0), { right: true }).pixels, 0, 0, 3, 2), ['000', '010'], 'the right button: the second colour');
    // The eraser is the pencil with the colours the other way round.
    for (const [what, options, colour] of [['the left button', {}, '1'], ['the right button', { right: true }, '7']]) {
      assert.deepEqual(rowsOf(stroke('eraser', [[0, 0], [2, 0]], faceWith(3), options).pixels, 0, 0, 4, 1), [`${colour.repeat(3)}3`], `the eraser, ${what}`);
    }
  });

  test('the line with Shift held keeps to 0°, 45° or 90°, and lets go of it when Shift is', () => {
    const face = faceWith(0);
    const snappedLine = (way, snaps) => {
      const tool = toolOf('line');
      const [start, ...rest] = way.map(point);
      const made = newStroke(tool, face, start, { colours: [7, 1] });
      tool.press(made, start);
      rest.forEach((at, i) => {
        made.snap = snaps[i];
        tool.drag(made, at);
      });
      tool.release(made, rest.at(-1));
      return xy(differences(face, made.pixels));
    };
    assert.equal(snappedLine([[10, 10], [20, 13]], [true]), sorted(linePoints({ x: 10, y: 10 }, { x: 20, y: 10 })));
    assert.equal(snappedLine([[10, 10], [17, 14]], [true]), sorted(linePoints({ x: 10, y: 10 }, { x: 16, y: 16 })));
    assert.equal(snappedLine([[10, 10], [20, 13], [20, 13]], [true, false]), sorted(linePoints({ x: 10, y: 10 }, { x: 20, y: 13 })));
  });

  test('the dither brush: the checker of both colours, the first where x + y is even', () => {
    const cases = [
      ['the left button', [[0, 0], [7, 0], [7, 1]], {}, ['71717171', '33333337']],
      ['the right button', [[0, 0], [7, 0], [7, 1]], { right: true }, ['17171717', '33333331']],
      ['size 2, from an odd pixel', [[1, 0], [2, 0]], { size: 2 }, ['31713', '37173']],
    ];
    for (const [what, way, options, rows] of cases) {
      assert.deepEqual(rowsOf(stroke('dither', way, faceWith(3), options).pixels, 0, 0, rows[0].length, 2), rows, what);
    }
  });

  test('the fills: the area of one colour, solid or in the pattern', () => {
    // Walls of 7 at x = 20 and x = 43 on a face of 0.
    const walls = plot(faceWith(0), [...linePoints({ x: 20, y: 0 }, { x: 20, y: 79 }), ...linePoints({ x: 43, y: 0 }, { x: 43, y: 79 })], solid(7));
    const cases = [
      ['fill', {}, { 18: ['2270', '2270'], 42: ['0700', '0700'] }],
      ['fill', { mirror: true }, { 18: ['2270', '2270'], 42: ['0722', '0722'] }],
      ['pattern', {}, { 18: ['2570', '5270'], 42: ['0700', '0700'] }],
      ['pattern', { right: true }, { 18: ['5270', '2570'], 42: ['0700', '0700'] }],
      ['pattern', { mirror: true }, { 18: ['2570', '5270'], 42: ['0725', '0752'] }],
    ];
    for (const [id, options, parts] of cases) {
      const made = stroke(id, [[5, 5], [30, 30]], walls, { colours: [2, 5], ...options });
      for (const [x, rows] of Object.entries(parts)) assert.deepEqual(rowsOf(made.pixels, Number(x), 0, 4, 2), rows, `${id} ${JSON.stringify(options)} at ${x}`);
      assert.equal(made.pixels.filter((colour) => colour === 0).length, options.mirror ? 22 * 80 : 42 * 80, `${id}: the middle untouched`);
    }
  });

  test('the selection: made by dragging, moved by dragging inside it, the place it leaves taking the second colour', () => {
    const face = faceWith(0, ['12', '34'], 10, 10);
    const options = { colours: [7, 6] };
    const selected = stroke('select', [[11, 11], [10, 10]], face, options);
    assert.deepEqual(selected.selection, { x: 10, y: 10, width: 2, height: 2 });
    assert.deepEqual(selected.pixels, face, 'selecting changes nothing');

    const cases = [
      ['moved by 2, 1', [[11, 11], [12, 11], [13, 12]], {}, { x: 12, y: 11, width: 2, height: 2 }, ['6600', '6612', '0034']],
      ['moved with the right button: the second colour still', [[10, 10], [12, 11]], { right: true }, { x: 12, y: 11, width: 2, height: 2 }, ['6600', '6612', '0034']],
      ['moved and brought back', [[10, 10], [20, 20], [10, 10]], {}, { x: 10, y: 10, width: 2, height: 2 }, ['1200', '3400', '0000']],
      ['pressed outside: a new selection, nothing moved', [[30, 30], [31, 32]], {}, { x: 30, y: 30, width: 2, height: 3 }, ['1200', '3400', '0000']],
      ['clicked outside: a selection of one pixel', [[30, 30]], {}, { x: 30, y: 30, width: 1, height: 1 }, ['1200', '3400', '0000']],
    ];
    for (const [what, way, more, selection, rows] of cases) {
      const made = stroke('select', way, face, { ...options, ...more, selection: selected.selection });
      assert.deepEqual(made.selection, selection, what);
      assert.deepEqual(rowsOf(made.pixels, 10, 10, 4, 3), rows, what);
    }
  });

  test('a selection moved past the edge is what is left of it in the face', () => {
    const face = faceWith(0, ['12', '34'], 62, 0);
    const made = stroke('select', [[62, 1], [63, 0]], face, { colours: [7, 6], selection: { x: 62, y: 0, width: 2, height: 2 } });
    assert.deepEqual(made.selection, { x: 63, y: 0, width: 1, height: 1 });
    assert.deepEqual(rowsOf(made.pixels, 62, 0, 2, 2), ['63', '66']);
  });
});

test('the face commands flip and shift the way their names say', () => {
  const face = faceWith(0, ['5']);
  const cases = {
    'flip-across': [63, 0],
    'flip-down': [0, 79],
    'shift-left': [63, 0],
    'shift-right': [1, 0],
    'shift-up': [0, 79],
    'shift-down': [0, 1],
  };
  assert.deepEqual(Object.keys(kFaceCommands).sort(), Object.keys(cases).sort());
  for (const [command, [x, y]] of Object.entries(cases)) {
    const after = kFaceCommands[command](face);
    assert.equal(xy(differences(faceWith(0), after)), `${x},${y}`, command);
    assert.equal(after.length, kPixels, command);
    assert.equal(after[y * kWidth + x], 5, command);
  }
  for (const row of kKeys.filter((r) => r.action === 'face')) {
    for (const value of row.values ?? [row.value]) assert.ok(kFaceCommands[value], `${row.key}: ${value}`);
  }
});

test('key events are named as the table names keys', () => {
  const cases = [
    [{ key: 'l' }, 'L'],
    [{ key: 'R', shiftKey: true }, 'Shift+R'],
    [{ key: 'z', ctrlKey: true, shiftKey: true }, 'Ctrl+Shift+Z'],
    [{ key: 'c', metaKey: true }, 'Ctrl+C'],
    [{ key: '?', shiftKey: true }, '?'],
    [{ key: '[' }, '['],
    [{ key: 'ArrowLeft', shiftKey: true }, 'Shift+ArrowLeft'],
    [{ key: 'Delete' }, 'Delete'],
    [{ key: '7' }, '7'],
    [{ key: 'a', ctrlKey: true }, 'Ctrl+A'],
    [{ key: 'd', ctrlKey: true }, 'Ctrl+D'],
    [{ key: "'", ctrlKey: true }, "Ctrl+'"],
    [{ key: '0', ctrlKey: true }, 'Ctrl+0'],
    [{ key: '+', shiftKey: true }, '+'],
    [{ key: '=' }, '='],
    [{ key: '-' }, '-'],
  ];
  for (const [event, name] of cases) {
    assert.equal(keyName({ ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...event }), name, JSON.stringify(event));
  }
});

test('each key does one thing in each place, and each tool has its key', () => {
  for (const [name, rows] of keyBindings()) {
    const places = rows.map((row) => row.where);
    assert.equal(new Set(places).size, places.length, `${name} twice in one place`);
  }
  for (const tool of kTools) {
    assert.ok(kKeys.some((row) => row.action === 'tool' && row.value === tool.id && row.key === tool.key), tool.id);
  }
});

test('the keys that pixel editors share, and the zoom, act in the editor', () => {
  const cases = [
    ['B', 'tool', 'pencil'],
    ['P', 'tool', 'pencil'],
    ['E', 'tool', 'eraser'],
    ['G', 'tool', 'fill'],
    ['U', 'tool', 'rectangle'],
    ['I', 'tool', 'pick'],
    ['Ctrl+A', 'select-all', undefined],
    ['Ctrl+D', 'deselect', undefined],
    ['Escape', 'deselect', undefined],
    ['ArrowLeft', 'nudge', 'left'],
    ['ArrowDown', 'nudge', 'down'],
    ['Shift+ArrowUp', 'shift', 'up'],
    ['+', 'zoom', 1],
    ['=', 'zoom', 1],
    ['-', 'zoom', -1],
    ['Ctrl+0', 'zoom', 0],
    ["Ctrl+'", 'pixel-grid', undefined],
  ];
  const bindings = keyBindings();
  for (const [name, action, value] of cases) {
    assert.deepEqual(bindings.get(name)?.find((row) => row.where === 'editor'), { where: 'editor', action, value }, name);
  }
  // The grid keeps its arrows, which move from face to face.
  assert.deepEqual(bindings.get('ArrowLeft').find((row) => row.where === 'grid'), { where: 'grid', action: 'step', value: 'left' });
});

test("the README's list of keys is the table's (scripts/page-keys --write)", () => {
  const readme = readFileSync(new URL('../../README.md', import.meta.url), 'utf8');
  const begin = '<!-- keys: scripts/page-keys --write -->\n';
  const from = readme.indexOf(begin) + begin.length;
  assert.equal(readme.slice(from, readme.indexOf("<!-- end of keys -->")), keysMarkdown());
});
