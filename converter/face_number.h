// Which face a picture becomes, when the command line does not say: the
// number its file name carries.
#pragma once

#include <cstdint>
#include <string>

/// The face number in a picture's name: the last group of digits in its
/// base name, the extension left out ("0042.png", "face 42.jpg" and
/// "42.jpeg" are face 42; "scan2024-07.png" is face 7). Both "/" and "\"
/// end a folder's name. Returns false with a one-line reason (lower case, no
/// full stop) when the name has no digits, or when its number is not 1 to
/// 783, however many digits it has.
bool FaceNumberFromName(const std::string& path, int32_t* face_number, std::string* reason);

/// The face number in an answer typed on the console: digits only, blanks
/// around them allowed, 1 to 783. Returns false with a reason otherwise.
bool FaceNumberFromAnswer(const std::string& answer, int32_t* face_number, std::string* reason);
