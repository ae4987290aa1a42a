// Lists of faces as the studio's requests take them and as the page says them.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import './fixtures.js';
import { bankNames, faceCount, faceList, facesText, runsOf } from './faces.js';

test('faces, in any order and more than once, come as ascending runs', () => {
  const cases = [
    [[], []],
    [[7], [[7, 7]]],
    [[3, 1, 2], [[1, 3]]],
    [[12, 9, 5, 1, 10, 11, 5], [[1, 1], [5, 5], [9, 12]]],
    [[783, 1, 782], [[1, 1], [782, 783]]],
  ];
  for (const [faces, runs] of cases) assert.deepEqual(runsOf(faces), runs, faces.join(','));
});

test('a list of faces is written as the studio reads it, and said in words', () => {
  const cases = [
    [[5], '5', 'face 5'],
    [[9, 10], '9-10', 'faces 9 to 10'],
    [[1, 5, 9, 10, 11, 12], '1,5,9-12', 'faces 1, 5 and 9 to 12'],
    [[4, 2], '2,4', 'faces 2 and 4'],
    [[783, 781, 782, 1], '1,781-783', 'faces 1 and 781 to 783'],
  ];
  for (const [faces, list, text] of cases) {
    assert.equal(faceList(faces), list, faces.join(','));
    assert.equal(facesText(faces), text, faces.join(','));
  }
  assert.deepEqual([1, 2, 783].map(faceCount), ['1 face', '2 faces', '783 faces']);
});

test('two banks are named apart: by their files, or their folders where the files are named alike', () => {
  const cases = [
    [['/home/ann/mugstore.s5', 'mugstore.s5'], ['/home/ann/other.s5', 'other.s5'], ['mugstore.s5', 'other.s5']],
    [['/home/ann/work/mugstore.s5', 'mugstore.s5'], ['/home/ann/old/mugstore.s5', 'mugstore.s5'], ['mugstore.s5 (work)', 'mugstore.s5 (old)']],
    [['C:\\Games\\Mug\\mugstore.s5', 'mugstore.s5'], ['D:\\Backup\\mugstore.s5', 'mugstore.s5'], ['mugstore.s5 (Mug)', 'mugstore.s5 (Backup)']],
    [['/a/mug/mugstore.s5', 'mugstore.s5'], ['/b/mug/mugstore.s5', 'mugstore.s5'], ['mugstore.s5 (a/mug)', 'mugstore.s5 (b/mug)']],
    [['/home/ann/mugstore.s5', 'mugstore.s5'], ['', 'mugstore.s5'], ['mugstore.s5 (ann)', 'mugstore.s5 (the other bank)']],
    [['mugstore.s5', 'mugstore.s5'], ['old/mugstore.s5', 'mugstore.s5'], ['mugstore.s5 (this bank)', 'mugstore.s5 (old)']],
  ];
  for (const [[mine, myName], [theirs, theirName], expected] of cases) {
    assert.deepEqual(bankNames({ name: myName, path: mine }, { name: theirName, path: theirs }), expected, `${mine} and ${theirs}`);
  }
});
