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
import { t } from './messages.js';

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
  { id: 'pencil', key: 'P or B', keys: ['P', 'B'], label: 'page_tool_pencil', paint: 'solid', help: 'page_tool_pencil_help', ...drawing },
  { id: 'eraser', key: 'E', label: 'page_tool_eraser', paint: 'second', help: 'page_tool_eraser_help', ...drawing },
  { id: 'line', key: 'L', label: 'page_tool_line', paint: 'solid', help: 'page_tool_line_help', ...shape((a, b, stroke) => linePoints(a, stroke.snap ? snapped(a, b) : b)) },
  { id: 'rectangle', key: 'R or U', keys: ['R', 'U'], label: 'page_tool_rectangle', paint: 'solid', help: 'page_tool_rectangle_help', ...shape((a, b) => rectanglePoints(a, b, false)) },
  { id: 'box', key: 'Shift+R', label: 'page_tool_box', paint: 'solid', help: 'page_tool_box_help', ...shape((a, b) => rectanglePoints(a, b, true)) },
  { id: 'fill', key: 'F or G', keys: ['F', 'G'], label: 'page_tool_fill', paint: 'solid', help: 'page_tool_fill_help', ...filling },
  { id: 'dither', key: 'D', label: 'page_tool_dither', paint: 'checker', help: 'page_tool_dither_help', ...drawing },
  { id: 'pattern', key: 'Shift+F', label: 'page_tool_pattern', paint: 'checker', help: 'page_tool_pattern_help', ...filling },
  { id: 'select', key: 'S', label: 'page_tool_select', paint: 'solid', help: 'page_tool_select_help', ...selecting },
  { id: 'pick', key: 'I', label: 'page_tool_pick', paint: 'solid', help: 'page_tool_pick_help', press() {}, drag() {}, release() {} },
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
/// focus, 'grid' when the grid has it, 'page' anywhere), what it does
/// (doing, the code of its message, or the tool it takes; does, in the
/// words of the page's language), and the action it calls (with its
/// argument).
export const kKeys = [
  ...kTools.map((tool) => ({ key: tool.key, keys: tool.keys, where: 'editor', tool, action: 'tool', value: tool.id })),
  { key: '0 … 7', keys: ['0', '1', '2', '3', '4', '5', '6', '7'], where: 'editor', doing: 'page_key_colour', action: 'colour', values: [0, 1, 2, 3, 4, 5, 6, 7] },
  { key: 'X', where: 'editor', doing: 'page_key_swap_colours', action: 'swap-colours' },
  { key: '[ and ]', keys: ['[', ']'], where: 'editor', doing: 'page_key_pen', action: 'pen', values: [-1, 1] },
  { key: 'M', where: 'editor', doing: 'page_key_mirror', action: 'mirror' },
  { key: 'T', where: 'editor', doing: 'page_key_reference', action: 'reference' },
  { key: 'Shift+T', where: 'editor', doing: 'page_key_place_reference', action: 'place-reference' },
  { key: 'Shift+H', where: 'editor', doing: 'page_key_flip_across', action: 'face', value: 'flip-across' },
  { key: 'Shift+V', where: 'editor', doing: 'page_key_flip_down', action: 'face', value: 'flip-down' },
  { key: 'Arrows', keys: ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown'], where: 'editor', doing: 'page_key_nudge', action: 'nudge', values: ['left', 'right', 'up', 'down'] },
  { key: 'Shift+arrows', keys: ['Shift+ArrowLeft', 'Shift+ArrowRight', 'Shift+ArrowUp', 'Shift+ArrowDown'], where: 'editor', doing: 'page_key_shift', action: 'shift', values: ['left', 'right', 'up', 'down'] },
  { key: 'Ctrl+A', where: 'editor', doing: 'page_key_select_all', action: 'select-all' },
  { key: 'Ctrl+C', where: 'editor', doing: 'page_key_copy', action: 'copy' },
  { key: 'Ctrl+V', where: 'editor', doing: 'page_key_paste', action: 'paste' },
  { key: 'Delete', where: 'editor', doing: 'page_key_clear', action: 'clear' },
  { key: 'Escape or Ctrl+D', keys: ['Escape', 'Ctrl+D'], where: 'editor', doing: 'page_key_deselect', action: 'deselect' },
  { key: '+ and −', keys: ['+', '=', '-'], where: 'editor', doing: 'page_key_zoom', action: 'zoom', values: [1, 1, -1] },
  { key: 'Ctrl+0', where: 'editor', doing: 'page_key_zoom_fit', action: 'zoom', value: 0 },
  { key: "Ctrl+'", where: 'editor', doing: 'page_key_pixel_grid', action: 'pixel-grid' },
  { key: 'Arrows', keys: ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown'], where: 'grid', doing: 'page_key_grid_step', action: 'step', values: ['left', 'right', 'up', 'down'] },
  { key: 'Enter', where: 'grid', doing: 'page_key_grid_open', action: 'open' },
  { key: 'Shift+arrows', keys: ['Shift+ArrowLeft', 'Shift+ArrowRight', 'Shift+ArrowUp', 'Shift+ArrowDown'], where: 'grid', doing: 'page_key_grid_extend', action: 'extend', values: ['left', 'right', 'up', 'down'] },
  { key: 'Ctrl+C', where: 'grid', doing: 'page_key_grid_copy', action: 'copy' },
  { key: 'Ctrl+V', where: 'grid', doing: 'page_key_grid_paste', action: 'paste' },
  { key: 'Ctrl+Z', where: 'page', doing: 'page_key_undo', action: 'undo' },
  { key: 'Ctrl+Y or Ctrl+Shift+Z', keys: ['Ctrl+Y', 'Ctrl+Shift+Z'], where: 'page', doing: 'page_key_redo', action: 'redo' },
  { key: 'Ctrl+S', where: 'page', doing: 'page_key_save', action: 'save' },
  { key: '?', where: 'page', doing: 'page_key_help', action: 'help' },
].map((row) => Object.defineProperty(row, 'does', { get: () => keyDoes(row), enumerable: true }));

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

const kPlaces = { editor: 'page_keys_in_editor', grid: 'page_keys_in_grid', page: 'page_keys_anywhere' };

// The keys' names that are words, in the page's language.
const kKeyWords = {
  Arrows: 'page_key_name_arrows',
  'Shift+arrows': 'page_key_name_shift_arrows',
  Escape: 'page_key_name_escape',
  Delete: 'page_key_name_delete',
  Enter: 'page_key_name_enter',
};

/// A key of the table as the user reads it: "P or B", "[ and ]", "Arrows".
export function keyText(key) {
  for (const [joint, code] of [[' or ', 'page_keys_or'], [' and ', 'page_keys_and']]) {
    const at = key.indexOf(joint);
    if (at > 0) return t(code, { first: keyText(key.slice(0, at)), second: keyText(key.slice(at + joint.length)) });
  }
  return kKeyWords[key] ? t(kKeyWords[key]) : key;
}

/// What a key of the table does, in words.
export function keyDoes(row) {
  return row.tool ? t('page_key_tool', { tool: t(row.tool.label), help: t(row.tool.help) }) : t(row.doing);
}

/// The tool's name, key and what it does, as its button's title.
export const toolTitle = (tool) => t('page_tool_title', { tool: t(tool.label), key: keyText(tool.key), help: t(tool.help) });

/// The keys as the README lists them (Markdown), place by place, in the
/// language of the catalogue in use (English for the README).
export function keysMarkdown() {
  return Object.entries(kPlaces)
    .map(([where, title]) => {
      const rows = kKeys.filter((row) => row.where === where).map((row) => `| ${keyText(row.key).replaceAll('|', '\\|')} | ${row.does} |`);
      return `${t(title)}:\n\n| ${t('page_keys_key')} | ${t('page_keys_does')} |\n|---|---|\n${rows.join('\n')}\n`;
    })
    .join('\n');
}

/// The places and their keys, for the page's help: [{title, rows: [{key, does}]}].
export function keysByPlace() {
  return Object.entries(kPlaces).map(([where, title]) => ({
    title: t(title),
    rows: kKeys.filter((row) => row.where === where).map((row) => ({ key: keyText(row.key), does: row.does })),
  }));
}
