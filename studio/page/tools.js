// The editor's tools and every key of the page, in one table each: the
// toolbar, the keys, the page's help and the README's list of keys are all
// made from them (scripts/page-keys prints the README's).
//
// A tool acts on a stroke, from the press of a button on the face to its
// release: {before, pixels, start, last, paint, size, mirror, selection,
// part}, where before is the face as the press found it, pixels the face
// as the stroke makes it (the editor shows it as it goes, and records it as
// one step of the history on release when it differs from before), paint
// the button's (x, y) => colour, size the pen's and mirror whether each
// mark is also drawn mirrored left to right (newStroke makes it).
// press(stroke, at), drag(stroke, at) each time the pointer reaches another
// pixel, and release(stroke, at) change the stroke; at is the pointer's
// pixel.
import {
  checker,
  fill,
  flipAcross,
  flipDown,
  linePoints,
  mirrored,
  move,
  penPoints,
  plot,
  rectangleOf,
  rectanglePoints,
  shift,
  snapped,
} from './pixels.js';

const marks = (stroke, points) => (stroke.mirror ? mirrored(points) : points);
const pen = (stroke, points) => points.flatMap((at) => penPoints(at, stroke.size));

// The pencil and the dither brush: the pen along the pointer's way.
const drawing = {
  press(stroke, at) {
    plot(stroke.pixels, marks(stroke, pen(stroke, [at])), stroke.paint);
  },
  drag(stroke, at) {
    plot(stroke.pixels, marks(stroke, pen(stroke, linePoints(stroke.last, at))), stroke.paint);
  },
  release() {},
};

// A shape from the pressed pixel to the pointer's, drawn again over the
// face as it was at each move; points(start, at, stroke) are its pixels.
const shape = (points) => {
  const draw = (stroke, at) => {
    stroke.pixels = plot(stroke.before.slice(), marks(stroke, points(stroke.start, at, stroke)), stroke.paint);
  };
  return { press: draw, drag: draw, release: draw };
};

const filling = {
  press(stroke, at) {
    stroke.pixels = fill(stroke.before, marks(stroke, [at]), stroke.paint);
  },
  drag() {},
  release() {},
};

/// Whether pixel at lies in rect.
export const within = (rect, at) => at.x >= rect.x && at.x < rect.x + rect.width && at.y >= rect.y && at.y < rect.y + rect.height;

// A selection: pressed outside the one there is, a new one from the pressed
// pixel to the released; pressed inside it, the selected pixels go where
// the pointer takes them, the place they leave taking the second colour.
const selecting = {
  press(stroke, at) {
    stroke.moving = stroke.selection !== null && within(stroke.selection, at);
    if (!stroke.moving) stroke.selection = rectangleOf(at, at);
    stroke.from = stroke.selection;
  },
  drag(stroke, at) {
    if (!stroke.moving) {
      stroke.selection = rectangleOf(stroke.start, at);
      return;
    }
    const dx = at.x - stroke.start.x, dy = at.y - stroke.start.y;
    stroke.pixels = move(stroke.before, stroke.from, dx, dy, stroke.second);
    // What went past the edge is gone: the selection is what is left of it.
    const { x, y, width, height } = stroke.from;
    stroke.selection = rectangleOf({ x: x + dx, y: y + dy }, { x: x + dx + width - 1, y: y + dy + height - 1 });
  },
  release(stroke, at) {
    selecting.drag(stroke, at);
  },
};

/// The tools, in the toolbar's order. key: the keys that take the tool, as
/// the help names them (keys: each, when there are two); paint: 'solid'
/// (the button's colour), 'second' (the other colour than the button's) or
/// 'checker' (the dither's pattern of both colours). A stroke's snap: Shift
/// is held (a line keeps to 0°, 45° or 90°).
export const kTools = [
  { id: 'pencil', key: 'P or B', keys: ['P', 'B'], label: 'Pencil', paint: 'solid', help: 'draws with the pen', ...drawing },
  { id: 'eraser', key: 'E', label: 'Eraser', paint: 'second', help: 'the pencil with the second colour (the right button: the first)', ...drawing },
  { id: 'line', key: 'L', label: 'Line', paint: 'solid', help: 'a line from the pressed pixel to the released; with Shift, at 0°, 45° or 90°', ...shape((a, b, stroke) => linePoints(a, stroke.snap ? snapped(a, b) : b)) },
  { id: 'rectangle', key: 'R or U', keys: ['R', 'U'], label: 'Rectangle', paint: 'solid', help: 'an outline from the pressed pixel to the released, corners included', ...shape((a, b) => rectanglePoints(a, b, false)) },
  { id: 'box', key: 'Shift+R', label: 'Filled rectangle', paint: 'solid', help: 'a filled rectangle from the pressed pixel to the released', ...shape((a, b) => rectanglePoints(a, b, true)) },
  { id: 'fill', key: 'F or G', keys: ['F', 'G'], label: 'Fill', paint: 'solid', help: 'fills the area of one colour', ...filling },
  { id: 'dither', key: 'D', label: 'Dither', paint: 'checker', help: 'draws both colours in a checker pattern (the first where x + y is even)', ...drawing },
  { id: 'pattern', key: 'Shift+F', label: 'Pattern fill', paint: 'checker', help: "fills the area of one colour with the dither's pattern", ...filling },
  { id: 'select', key: 'S', label: 'Select', paint: 'solid', help: 'selects a rectangle; drag the selection to move it', ...selecting },
  { id: 'pick', key: 'I', label: 'Pick', paint: 'solid', help: "takes the pixel's colour as the button's (so does Alt+click, whatever the tool)", press() {}, drag() {}, release() {} },
];

/// The paint of a tool for colours first and second.
function paintOf(tool, first, second) {
  if (tool.paint === 'checker') return checker(first, second);
  return tool.paint === 'second' ? () => second : () => first;
}

/// The stroke of a tool pressed at a pixel of a face (pixels, left as it
/// is): colours are [first, second], which the right button draws the other
/// way round; a moved selection leaves the second behind, whichever the
/// button. The tool's press comes next.
export function newStroke(tool, pixels, at, { colours, right = false, size = 1, mirror = false, selection = null }) {
  const [first, second] = right ? [colours[1], colours[0]] : colours;
  return {
    before: pixels.slice(),
    pixels: pixels.slice(),
    start: at,
    last: at,
    paint: paintOf(tool, first, second),
    second: colours[1],
    size,
    mirror,
    selection,
  };
}

/// What the face commands do to a face (pure): the keys below name them.
export const kFaceCommands = {
  'flip-across': flipAcross,
  'flip-down': flipDown,
  'shift-left': (pixels) => shift(pixels, -1, 0),
  'shift-right': (pixels) => shift(pixels, 1, 0),
  'shift-up': (pixels) => shift(pixels, 0, -1),
  'shift-down': (pixels) => shift(pixels, 0, 1),
};

/// Every key of the page: where it works ('editor' when the editor has the
/// focus, 'grid' when the grid has it, 'page' anywhere), what it does, and
/// the action it calls (with its argument).
export const kKeys = [
  ...kTools.map((tool) => ({ key: tool.key, keys: tool.keys, where: 'editor', does: `${tool.label}: ${tool.help}`, action: 'tool', value: tool.id })),
  { key: '0 … 7', keys: ['0', '1', '2', '3', '4', '5', '6', '7'], where: 'editor', does: 'the first colour (right-click a colour for the second)', action: 'colour', values: [0, 1, 2, 3, 4, 5, 6, 7] },
  { key: 'X', where: 'editor', does: 'swaps the first and second colours', action: 'swap-colours' },
  { key: '[ and ]', keys: ['[', ']'], where: 'editor', does: 'the pen smaller or larger (1, 2 or 3 pixels)', action: 'pen', values: [-1, 1] },
  { key: 'M', where: 'editor', does: 'mirror on or off: each mark also drawn mirrored left to right', action: 'mirror' },
  { key: 'T', where: 'editor', does: 'the reference picture over the face shown or hidden: the picture the face was made from, or one chosen with Reference…', action: 'reference' },
  { key: 'Shift+T', where: 'editor', does: 'places the reference picture: dragging moves it over the face, the wheel sizes it; again to draw', action: 'place-reference' },
  { key: 'Shift+H', where: 'editor', does: 'flips the face left to right', action: 'face', value: 'flip-across' },
  { key: 'Shift+V', where: 'editor', does: 'flips the face top to bottom', action: 'face', value: 'flip-down' },
  { key: 'Arrows', keys: ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown'], where: 'editor', does: 'nudges the selection one pixel (its pixels stay)', action: 'nudge', values: ['left', 'right', 'up', 'down'] },
  { key: 'Shift+arrows', keys: ['Shift+ArrowLeft', 'Shift+ArrowRight', 'Shift+ArrowUp', 'Shift+ArrowDown'], where: 'editor', does: "moves the selection's pixels one pixel, as a drag does; with no selection, shifts the face one pixel, what leaves one side coming in at the other", action: 'shift', values: ['left', 'right', 'up', 'down'] },
  { key: 'Ctrl+A', where: 'editor', does: 'selects the whole face', action: 'select-all' },
  { key: 'Ctrl+C', where: 'editor', does: 'copies the selection, or the whole face', action: 'copy' },
  { key: 'Ctrl+V', where: 'editor', does: 'pastes it at the same place (a face: the whole face)', action: 'paste' },
  { key: 'Delete', where: 'editor', does: 'fills the selection with the second colour', action: 'clear' },
  { key: 'Escape or Ctrl+D', keys: ['Escape', 'Ctrl+D'], where: 'editor', does: 'lets the selection go', action: 'deselect' },
  { key: '+ and −', keys: ['+', '=', '-'], where: 'editor', does: 'zooms in or out, about the pointer (as Ctrl+wheel does)', action: 'zoom', values: [1, 1, -1] },
  { key: 'Ctrl+0', where: 'editor', does: 'fits the face to its pane', action: 'zoom', value: 0 },
  { key: "Ctrl+'", where: 'editor', does: 'the pixel grid shown or hidden (at a zoom of 4× or more)', action: 'pixel-grid' },
  { key: 'Arrows', keys: ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown'], where: 'grid', does: 'moves to the next face', action: 'step', values: ['left', 'right', 'up', 'down'] },
  { key: 'Enter', where: 'grid', does: 'opens the face in the editor', action: 'open' },
  { key: 'Shift+arrows', keys: ['Shift+ArrowLeft', 'Shift+ArrowRight', 'Shift+ArrowUp', 'Shift+ArrowDown'], where: 'grid', does: 'selects the faces from the one selected first to the next (as Shift+click does)', action: 'extend', values: ['left', 'right', 'up', 'down'] },
  { key: 'Ctrl+C', where: 'grid', does: 'copies the selected faces (of either bank)', action: 'copy' },
  { key: 'Ctrl+V', where: 'grid', does: 'pastes the faces copied, in their order, from the first selected face on (one step of the history)', action: 'paste' },
  { key: 'Ctrl+Z', where: 'page', does: 'undoes the last change', action: 'undo' },
  { key: 'Ctrl+Y or Ctrl+Shift+Z', keys: ['Ctrl+Y', 'Ctrl+Shift+Z'], where: 'page', does: 'redoes it', action: 'redo' },
  { key: 'Ctrl+S', where: 'page', does: 'saves the bank', action: 'save' },
  { key: '?', where: 'page', does: 'shows this help', action: 'help' },
];

/// The name of a key event as the table writes it: "L", "Shift+R",
/// "Ctrl+Shift+Z", "[", "?", "Shift+ArrowLeft". Shift is named only with
/// letters and named keys: a "?" is a "?" whatever makes it.
export function keyName(event) {
  const key = event.key.length === 1 ? event.key.toUpperCase() : event.key;
  const named = key.length > 1 || /[A-Z]/.test(key);
  return `${event.ctrlKey || event.metaKey ? 'Ctrl+' : ''}${event.altKey ? 'Alt+' : ''}${event.shiftKey && named ? 'Shift+' : ''}${key}`;
}

/// The table as key name => [{where, action, value}].
export function keyBindings() {
  const bindings = new Map();
  for (const row of kKeys) {
    const names = row.keys ?? [row.key];
    names.forEach((name, i) => {
      const value = row.values ? row.values[i] : row.value;
      if (!bindings.has(name)) bindings.set(name, []);
      bindings.get(name).push({ where: row.where, action: row.action, value });
    });
  }
  return bindings;
}

const kPlaces = { editor: 'In the editor', grid: 'In the grid', page: 'Anywhere' };

/// The keys as the README lists them (Markdown), place by place.
export function keysMarkdown() {
  return Object.entries(kPlaces)
    .map(([where, title]) => {
      const rows = kKeys.filter((row) => row.where === where).map((row) => `| ${row.key.replaceAll('|', '\\|')} | ${row.does} |`);
      return `${title}:\n\n| key | does |\n|---|---|\n${rows.join('\n')}\n`;
    })
    .join('\n');
}

/// The places and their keys, for the page's help: [{title, rows: [{key, does}]}].
export function keysByPlace() {
  return Object.entries(kPlaces).map(([where, title]) => ({
    title,
    rows: kKeys.filter((row) => row.where === where).map(({ key, does }) => ({ key, does })),
  }));
}
