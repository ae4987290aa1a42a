// The page's keys, with one rule for where a key goes: nowhere while a
// dialog is open or a field that takes typing has the focus (they keep
// their keys); else to the place that holds the focus (the editor, a
// grid), and when that place has nothing for it, to the editor, which
// always has a face open (so that L, say, right after a click on a face of
// the grid draws a line in it), and then to the page. The keys themselves
// are tools.js's table.
import { keyBindings, keyName } from './tools.js';

const kTyping = 'input:not([type=checkbox]):not([type=radio]):not([type=button]):not([type=file]), select, textarea';

/// places: [{where: 'editor' | 'grid', element, actions}], page: the page's
/// actions; an action is called with the table's value for the key, and
/// what it returns (a promise, maybe) goes to failed when it fails.
export function listenForKeys({ places, page, failed }) {
  const bindings = keyBindings();
  document.addEventListener('keydown', (event) => {
    if (document.querySelector('dialog[open]') || event.target.closest?.(kTyping)) return;
    const rows = bindings.get(keyName(event));
    if (!rows) return;
    const place = places.find((p) => p.element.contains(event.target));
    const editor = places.find((p) => p.where === 'editor');
    const order = [place, place === editor ? null : editor].filter(Boolean).map((p) => [p.where, p.actions]);
    for (const [where, actions] of [...order, ['page', page]]) {
      const row = rows.find((r) => r.where === where);
      const action = row && actions?.[row.action];
      if (!action) continue;
      event.preventDefault();
      Promise.resolve()
        .then(() => action(row.value))
        .catch(failed);
      return;
    }
  });
}
