// The page's controller: the one place that says which control, key or
// window event calls which of the page's actions. main.js makes the
// actions (and the panes that have actions of their own); this binds them.
import { listenForKeys } from './keys.js';

const $ = (id) => document.getElementById(id);

// The page's controls: [element id, what the element does, the action it
// calls]. A 'click' calls it with nothing, a 'file' input with the file
// chosen (when one is), a 'change' or an 'enter' (Enter in the field) with
// the element's value, a 'check' with whether it is checked, a 'scroll'
// with the element's id.
const kControls = [
  ['save', 'click', 'save'],
  ['save-as', 'click', 'saveAs'],
  ['kept-journals', 'click', 'removeKeptJournals'],
  ['reload', 'click', 'reload'],
  ['sheet', 'click', 'downloadSheet'],
  ['download-selected', 'click', 'downloadSelected'],
  ['open-other', 'file', 'openOtherBank'],
  ['close-other', 'click', 'closeOtherBank'],
  ['scroll-together', 'check', 'scrollTogether'],
  ['grid', 'scroll', 'gridScrolled'],
  ['other-grid', 'scroll', 'gridScrolled'],
  ['help', 'click', 'help'],
  ['quit', 'click', 'quit'],
  ['zoom', 'change', 'gridZoom'],
  ['jump', 'enter', 'jump'],
  ['undo', 'click', 'undo'],
  ['redo', 'click', 'redo'],
  ['revert', 'click', 'revert'],
  ['copy', 'click', 'copy'],
  ['paste', 'click', 'paste'],
  ['swap', 'click', 'swap'],
  ['choose-picture', 'file', 'choosePicture'],
  ['download', 'click', 'downloadFace'],
];

/// Binds the page's controls and keys to actions ({name: fn(value)}; the
/// page's keys of tools.js's table call those of their names too). places:
/// the panes whose keys go to their own actions, as keys.js takes them.
/// failed(error): an action that failed. leaving(): whether leaving the
/// page must ask first.
export function bindPage({ actions, places, failed, leaving }) {
  const run = (name, value) =>
    Promise.resolve()
      .then(() => actions[name](value))
      .catch(failed);
  for (const [id, kind, name] of kControls) {
    const element = $(id);
    if (kind === 'click') {
      element.addEventListener('click', () => run(name));
    } else if (kind === 'file') {
      element.addEventListener('change', () => {
        const file = element.files[0];
        element.value = '';
        if (file) run(name, file);
      });
    } else if (kind === 'change') {
      element.addEventListener('change', () => run(name, element.value));
    } else if (kind === 'check') {
      element.addEventListener('change', () => run(name, element.checked));
    } else if (kind === 'scroll') {
      element.addEventListener('scroll', () => run(name, id), { passive: true });
    } else {
      element.addEventListener('keydown', (event) => {
        if (event.key === 'Enter') run(name, element.value);
      });
    }
  }
  listenForKeys({ places, page: actions, failed });
  window.addEventListener('beforeunload', (event) => {
    if (!leaving()) return;
    event.preventDefault();
    event.returnValue = '';
  });
}
