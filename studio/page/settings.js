// mugconvert's choices for a face, as the studio's table lists them
// (GET /api/settings: name, option, kind, words or range, default), and the
// controls made from it: a list for words and colours, a slider with its
// number for a tone, a switch for "off"/"auto", a list of zooms for the
// view. Every value is kept as the option's text ("0.2", "cover",
// "1,2,3"), as mugconvert takes it; the crop and its turn are the crop
// box's (picture.js).
import * as api from './api.js';
import { colourName, t, wireText } from './messages.js';

let table = null;

/// The studio's table of settings, asked for once.
export function loadSettings() {
  table ??= api.settings().then(
    (answer) => answer.settings,
    (error) => {
      table = null;  // asked again next time
      throw error;
    });
  return table;
}

/// The value of each setting when nothing is chosen.
export function defaults(rows) {
  return Object.fromEntries(rows.filter(shown).map((row) => [row.name, row.default]));
}

// The settings' names and words as the dialog shows them; mugconvert's own
// (its options' words) for any other, as the line under them has them.
const kLabels = {
  fit: 'page_setting_fit',
  dither: 'page_setting_dither',
  view: 'page_setting_view',
  background: 'page_setting_background',
  levels: 'page_setting_levels',
  brightness: 'page_setting_brightness',
  contrast: 'page_setting_contrast',
  saturation: 'page_setting_saturation',
  gamma: 'page_setting_gamma',
  sharpen: 'page_setting_sharpen',
};
const kWords = {
  cover: 'page_word_cover',
  contain: 'page_word_contain',
  stretch: 'page_word_stretch',
  search: 'page_word_search',
  diffusion: 'page_word_diffusion',
  ordered: 'page_word_ordered',
  none: 'page_word_none',
  auto: 'page_word_auto',
};
const kZooms = ['1,2,3', '1', '2', '4', '7'];

const label = (row) => (kLabels[row.name] ? t(kLabels[row.name]) : row.option);
const word = (row, text) => (row.kind === 'colour' ? colourName(text) : kWords[text] ? t(kWords[text]) : text);
const isSwitch = (row) => row.kind === 'word' && row.words.length === 2 && row.words[0] === 'off';
// The crop and its turn are the crop box's, not a control's. The page
// sends the box's rect and turn, never "--crop face", with which alone the
// level and the tones chosen from the face matter by default: the box
// starts turned so that the eyes are level, and turned back to 0 it leaves
// a tilted head tilted; the tones are the sliders'.
const kBoxSettings = ['rotate', 'level', 'tones'];
const shown = (row) => row.kind !== 'region' && !kBoxSettings.includes(row.name);

/// The number as the slider's label shows it: its step's decimals.
function shownNumber(text, step) {
  const decimals = Math.max(0, -Math.floor(Math.log10(Number(step) || 1)));
  return Number(text).toFixed(decimals);
}

/// How a slider's place stands for a number: evenly from min to max, or,
/// for a range of factors such as the gamma (0.2 to 5), evenly in their
/// logarithm, so that 1 lies in the middle and 0.5 as far from it as 2.
/// value(place) gives the number as text, to the row's step.
function sliderScale(row) {
  const decimals = Math.max(0, -Math.floor(Math.log10(Number(row.step) || 1)));
  const text = (number) => String(Number(Math.min(row.max, Math.max(row.min, number)).toFixed(decimals)));
  if (!(row.min > 0 && row.max / row.min >= 10)) {
    return { range: { min: row.min, max: row.max, step: row.step }, value: (place) => text(Number(place)), position: (value) => value };
  }
  const span = Math.log(row.max / row.min);
  return {
    range: { min: 0, max: 1000, step: 1 },
    value: (place) => text(Math.round((row.min * Math.exp((Number(place) / 1000) * span)) / row.step) * row.step),
    position: (value) => Math.round((Math.log(Number(value) / row.min) / span) * 1000),
  };
}

export class SettingsForm {
  /// Builds the controls of rows into element; onChange() after each
  /// change, as the user makes it (a slider while it moves).
  constructor(element, rows, onChange) {
    this.rows = rows.filter(shown);
    this.controls = new Map();
    this.onChange = onChange;
    const tones = document.createElement('div');
    tones.className = 'tones';
    for (const row of this.rows) {
      const control = this.make(row);
      const option = `${row.option} ${row.valueName ?? ''}`.trim();
      control.element.title = row.help ? t('page_setting_title', { option, help: wireText(row.help) }) : option;
      control.element.dataset.setting = row.name;
      (row.kind === 'number' || isSwitch(row) ? tones : element).append(control.element);
      this.controls.set(row.name, control);
    }
    const reset = document.createElement('button');
    reset.type = 'button';
    reset.id = 'reset-tones';
    reset.textContent = t('page_reset_tones');
    reset.title = t('page_reset_tones_title');
    reset.addEventListener('click', () => {
      const values = this.values;
      for (const row of this.rows) if (row.kind === 'number' || isSwitch(row)) values[row.name] = row.default;
      this.values = values;
      this.onChange();
    });
    tones.append(reset);
    element.append(tones);
    this.showDependents();
  }

  make(row) {
    const wrap = document.createElement('label');
    if (isSwitch(row)) {
      wrap.className = 'check';
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.id = `setting-${row.name}`;
      box.addEventListener('change', () => this.onChange());
      wrap.append(box, ` ${t('page_setting_switch', { setting: label(row), word: word(row, row.words[1]) })}`);
      return {
        element: wrap,
        get: () => row.words[box.checked ? 1 : 0],
        set: (value) => (box.checked = value === row.words[1]),
      };
    }
    if (row.kind === 'number') {
      wrap.className = 'slider';
      const range = document.createElement('input');
      range.type = 'range';
      range.id = `setting-${row.name}`;
      const scale = sliderScale(row);
      Object.assign(range, scale.range);
      const number = document.createElement('output');
      number.htmlFor = range.id;
      const show = () => (number.textContent = shownNumber(scale.value(range.value), row.step));
      range.addEventListener('input', () => {
        show();
        this.onChange();
      });
      // A double click puts the tone back as taken.
      range.addEventListener('dblclick', () => {
        range.value = scale.position(row.default);
        show();
        this.onChange();
      });
      wrap.append(`${label(row)} `, range, number);
      return {
        element: wrap,
        get: () => scale.value(range.value),
        set: (value) => {
          range.value = scale.position(value);
          show();
        },
      };
    }
    const select = document.createElement('select');
    select.id = `setting-${row.name}`;
    const choices = row.kind === 'zooms' ? [row.default, ...kZooms.filter((z) => z !== row.default)] : row.words;
    for (const choice of choices) {
      const text = row.kind === 'zooms' ? choice.split(',').map((z) => `${z}×`).join(', ') : word(row, choice);
      select.add(new Option(text, choice));
    }
    select.addEventListener('change', () => {
      this.showDependents();
      this.onChange();
    });
    wrap.append(`${label(row)} `, select);
    return {
      element: wrap,
      get: () => select.value,
      set: (value) => {
        // A value that the list lacks (a view given elsewhere) joins it.
        if (![...select.options].some((option) => option.value === value)) select.add(new Option(value, value));
        select.value = value;
      },
    };
  }

  /// The view matters to the search alone.
  showDependents() {
    const dither = this.controls.get('dither'), view = this.controls.get('view');
    if (dither && view) view.element.querySelector('select').disabled = dither.get() !== 'search';
  }

  /// {name: text} of every control.
  get values() {
    return Object.fromEntries([...this.controls].map(([name, control]) => [name, control.get()]));
  }

  set values(values) {
    for (const [name, control] of this.controls) if (name in values) control.set(values[name]);
    this.showDependents();
  }
}
