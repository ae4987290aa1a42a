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
