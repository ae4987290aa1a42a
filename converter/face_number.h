// Which face a picture becomes, when the command line does not say: the
// number its file name carries.
#pragma once

#include <cstdint>
#include <string>

enum class NameNumber {
  kFound,       // face_number holds it
  kNone,        // the name has no digits
  kOutOfRange,  // the name's number is not 1 to 783, however many digits it has
};

/// The face number in a picture's name: the last group of digits in its
/// base name, the extension left out ("0042.png", "face 42.jpg" and
/// "42.jpeg" are face 42; "scan2024-07.png" is face 7). Both "/" and "\"
/// end a folder's name. Unless it is found, reason holds one line about it
/// (lower case, no full stop).
NameNumber FaceNumberFromName(const std::string& path, int32_t* face_number, std::string* reason);

/// The face number in an answer typed on the console: digits only, blanks
/// around them allowed, 1 to 783. Returns false with a reason otherwise.
bool FaceNumberFromAnswer(const std::string& answer, int32_t* face_number, std::string* reason);
