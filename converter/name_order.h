// The order of pictures by their names, as the studio's page orders the
// pictures dropped on its grid (nameOrder in studio/page/review.js: the
// browser's collation of names, numbers by their value), so that
// mugconvert --face N takes several pictures in the order a drop on the
// grid takes them.
#pragma once

#include <string>
#include <vector>

/// Compares two names as the page does in an English browser: numbers by
/// their value ("a9" before "a10"; "007" and "7" alike), letters regardless
/// of case and accents ("Émile" between "Emil" and "Emilia"), blanks and
/// punctuation before digits and digits before letters; then accents, then
/// case (small letters first) where names are otherwise alike. So come the
/// ASCII characters and the letters of Latin-1 and Latin Extended-A; other
/// characters come after the Latin letters, by code point (Greek and
/// Cyrillic capitals with their small letters), and bytes that are no UTF-8
/// last. Negative when a comes first, 0 when the two are alike, as "a01"
/// and "a1" are.
int CompareNames(const std::string& a, const std::string& b);

/// Sorts picture paths by their base names as CompareNames orders them
/// ("/" and "\" end a folder's name); alike names by their whole paths,
/// then by their bytes, so that the order never depends on the order given.
void SortByName(std::vector<std::string>* paths);
