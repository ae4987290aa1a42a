// Lists of faces: as the studio's requests take them ("1,5,9-12") and as
// the page says them ("faces 9 to 12"). Pure: node's test runner loads it.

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

/// The faces in words: "face 5", "faces 9 to 12", "faces 1, 5 and 9 to 12".
export function facesText(faces) {
  const runs = runsOf(faces);
  if (runs.length === 1 && runs[0][0] === runs[0][1]) return `face ${runs[0][0]}`;
  const parts = runs.map(([first, last]) => (first === last ? `${first}` : `${first} to ${last}`));
  const last = parts.pop();
  return `faces ${parts.length > 0 ? `${parts.join(', ')} and ${last}` : last}`;
}

/// "1 face", "3 faces".
export const faceCount = (count) => `${count} face${count === 1 ? '' : 's'}`;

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
    if (folder.length === 0) return `${name} (${i === 0 ? 'this bank' : 'the other bank'})`;
    return `${name} (${same ? folder.join('/') : folder.at(-1)})`;
  });
}
