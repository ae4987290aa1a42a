// ZIP archives of files stored as they are (no compression), as the studio
// hands out several face bitmaps in one download. Any unzip program reads
// them: each file has its local header and its bytes, then comes the
// central directory and its end record; no data descriptors, no extra
// fields, version needed 1.0, and every file dated 1980-01-01 00:00 (the
// first day a ZIP can hold), so that the same files make the same archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace archive {

/// One file of an archive.
struct ZipEntry {
  std::string name;  // "0001.bmp"; a folder's name ends in "/"
  std::vector<uint8_t> bytes;
};

/// The CRC-32 of ZIP, PNG and Ethernet (polynomial 0xEDB88320 reflected,
/// starting at and finished with 0xFFFFFFFF): 0xCBF43926 for "123456789".
/// crc carries a CRC over earlier bytes on, for a CRC taken in parts.
uint32_t Crc32(const uint8_t* bytes, std::size_t size, uint32_t crc = 0);

/// Whether name can be an entry's: 1 to 65,535 printable ASCII characters,
/// no "\" (a folder's end in ZIP is "/"), not starting with "/", and no
/// part "." or "..", so that unpacking puts no file outside its folder.
bool IsZipEntryName(const std::string& name);

/// The archive of the entries, in their order. False, leaving archive
/// empty, when a name is no entry name (IsZipEntryName), two entries share
/// a name, or the archive would outgrow what ZIP's fields without the
/// ZIP64 extension can hold (65,535 entries, 4 GiB less one byte).
bool WriteStoredZip(const std::vector<ZipEntry>& entries, std::vector<uint8_t>* archive);

}  // namespace archive
