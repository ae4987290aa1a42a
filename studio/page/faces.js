// Lists of faces: as the studio's requests take them ("1,5,9-12") and as
// the page says them ("faces 9 to 12", in the page's language). Pure:
// node's test runner loads it.
import { listText, t } from './messages.js';

/// Face numbers, in any order, as runs of consecutive faces: [[first,
/// last], ...], ascending, each face once.
export function runsOf(faces) {
  const sorted = [...new Set(faces)].sort((a, b) => a - b);
  const runs = [];
  for (const n of sorted) {
    const last = runs.at(-1);
    if (last && n === last[1] + 1) last[1] = n;
    else runs.push([n, n]);
  }
  return runs;
}

/// The list as /api/faces.zip takes it: "1,5,9-12".
export function faceList(faces) {
  return runsOf(faces)
    .map(([first, last]) => (first === last ? `${first}` : `${first}-${last}`))
    .join(',');
}

/// The numbers of faces in words: "5", "9 to 12", "1, 5 and 9 to 12".
export function faceNumbers(faces) {
  const parts = runsOf(faces).map(([first, last]) => (first === last ? `${first}` : t('page_face_range', { first, last })));
  return listText(parts);
}

/// The faces in words: "face 5", "faces 9 to 12", "faces 1, 5 and 9 to 12".
export const facesText = (faces) => t('page_faces', { count: new Set(faces).size, list: faceNumbers(faces) });

/// "1 face", "3 faces".
export const faceCount = (count) => t('page_face_count', { count });

/// The parts of a path, on either system's separators.
const pathParts = (path) => path.split(/[\\/]+/).filter((part) => part !== '');

/// Names for two banks ({name, path}; path "" for a file the page sent)
/// that tell them apart: [this bank's, the other's]. Each is its file's
/// name; where the names are the same, with its folder's name after it
/// (the whole folder where those are the same too), or, with no folder
/// known, which bank it is.
export function bankNames(mine, theirs) {
  if (mine.name !== theirs.name) return [mine.name, theirs.name];
  const folders = [mine, theirs].map(({ path }) => pathParts(path ?? '').slice(0, -1));
  const same = folders[0].at(-1) === folders[1].at(-1);
  return [mine, theirs].map(({ name }, i) => {
    const folder = folders[i];
    if (folder.length === 0) return t('page_bank_in', { bank: name, folder: i === 0 ? t('page_this_bank') : t('page_the_other_bank') });
    return t('page_bank_in', { bank: name, folder: same ? folder.join('/') : folder.at(-1) });
  });
}
