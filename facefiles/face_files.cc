/*
 * Turns face numbers into bitmap names and a folder's entries back into numbers; the listing
 * accepts only names of the form that FaceBitmapName writes, so the two must change together.
 */
#include "facefiles/face_files.h"

#include <algorithm>
#include <cstdio>

#include "bank/bank_format.h"
#include "platform/platform.h"

std::string FaceBitmapName(int32_t face_number) {
  // Room for the longest int32_t too: "-2147483648.bmp" and its terminator take 16 bytes.
  char name[16];
  std::snprintf(name, sizeof name, "%04d.bmp", static_cast<int>(face_number));
  return name;
}

std::string FaceBitmapPath(const std::string& folder, int32_t face_number) {
  return platform::JoinPath(folder, FaceBitmapName(face_number));
}

bool MakeFaceFolder(const std::string& folder) { return platform::MakeFolders(folder); }

bool ListFaceBitmaps(const std::string& folder, std::vector<int32_t>* face_numbers) {
  std::vector<std::string> names;
  if (!platform::ListFolder(folder, &names)) return false;
  // Cleared only once the listing has worked, so a failure leaves the caller's numbers alone.
  face_numbers->clear();
  for (const std::string& name : names) {
    // Four digits and ".bmp", exactly as FaceBitmapName writes them.
    if (name.size() != 8 || name.compare(4, 4, ".bmp") != 0) continue;
    int32_t n = 0;
    // A character that is no digit makes n -1, which ends the loop and fails the range check:
    // "x042" gives -1, "0042" gives 42.
    for (int i = 0; i < 4 && n >= 0; ++i) {
      n = name[i] >= '0' && name[i] <= '9' ? n * 10 + (name[i] - '0') : -1;
    }
    if (n >= 1 && n <= kFaceCount) face_numbers->push_back(n);
  }
  std::sort(face_numbers->begin(), face_numbers->end());
  return true;
}
