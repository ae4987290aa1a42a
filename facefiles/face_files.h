// The face bitmaps as files: face n is the bitmap NNNN.bmp (its number in
// four digits) in the folder mug_3bit, which lies beside the bank and the
// programs unless a command line names another. Paths are made, and the
// folder made and listed, through the platform layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The folder of face bitmaps, as the import tool finds it beside itself.
inline constexpr const char kFaceFolderName[] = "mug_3bit";

/// "NNNN.bmp": face n's file name. REQUIRES: 1 <= n <= 9999.
std::string FaceBitmapName(int32_t face_number);

/// Face n's bitmap in folder (the name alone when folder is empty).
std::string FaceBitmapPath(const std::string& folder, int32_t face_number);

/// Makes the folder of face bitmaps and any folder above it; true when it
/// is there afterwards.
bool MakeFaceFolder(const std::string& folder);

/// The numbers of the faces (1 to 783) whose bitmap name, NNNN.bmp in that
/// case, stands in folder, ascending; false when the folder cannot be
/// listed. What the entries hold is not looked at.
bool ListFaceBitmaps(const std::string& folder, std::vector<int32_t>* face_numbers);
