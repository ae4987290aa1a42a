#include "archive/zip_writer.h"

#include <array>
#include <limits>
#include <set>
#include <utility>

namespace archive {
namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr uint32_t kEndRecordSignature = 0x06054B50;
/// Version 1.0 of the format: stored files, nothing newer.
constexpr uint16_t kVersion = 10;
/// 1980-01-01 00:00 in MS-DOS form: (year - 1980) << 9 | month << 5 | day.
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr uint16_t kDosTime = 0;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

void Put16(std::vector<uint8_t>* out, uint16_t value) {
  out->push_back(static_cast<uint8_t>(value));
  out->push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>* out, uint32_t value) {
  Put16(out, static_cast<uint16_t>(value));
  Put16(out, static_cast<uint16_t>(value >> 16));
}

/// The fields that a file's local header and its central directory
/// header share, from "version needed" to the extra field's length.
void PutFileFields(std::vector<uint8_t>* out, const ZipEntry& entry, uint32_t crc) {
  Put16(out, kVersion);
  Put16(out, 0);  // flags: none
  Put16(out, 0);  // method: stored
  Put16(out, kDosTime);
  Put16(out, kDosDate);
  Put32(out, crc);
  Put32(out, static_cast<uint32_t>(entry.bytes.size()));  // compressed
  Put32(out, static_cast<uint32_t>(entry.bytes.size()));  // as it is
  Put16(out, static_cast<uint16_t>(entry.name.size()));
  Put16(out, 0);  // no extra field
}

}  // namespace

uint32_t Crc32(const uint8_t* bytes, std::size_t size, uint32_t crc) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool IsZipEntryName(const std::string& name) {
  if (name.empty() || name.size() > std::numeric_limits<uint16_t>::max() || name.front() == '/')
    return false;
  for (const char c : name) {
    if (c < 0x20 || c > 0x7E || c == '\\') return false;
  }
  std::size_t start = 0;
  while (start < name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

bool WriteStoredZip(const std::vector<ZipEntry>& entries, std::vector<uint8_t>* archive) {
  archive->clear();
  if (entries.size() > std::numeric_limits<uint16_t>::max()) return false;
  // Every offset and size, the end record's among them, must fit 32 bits.
  uint64_t total = kEndRecordSize;
  std::set<std::string> names;
  for (const ZipEntry& entry : entries) {
    if (!IsZipEntryName(entry.name) || !names.insert(entry.name).second) return false;
    total += kLocalHeaderSize + kCentralHeaderSize + 2 * entry.name.size() + entry.bytes.size();
  }
  if (total > std::numeric_limits<uint32_t>::max()) return false;

  std::vector<uint8_t> out;
  out.reserve(static_cast<std::size_t>(total));
  std::vector<uint32_t> crcs, offsets;
  for (const ZipEntry& entry : entries) {
    crcs.push_back(Crc32(entry.bytes.data(), entry.bytes.size()));
    offsets.push_back(static_cast<uint32_t>(out.size()));
    Put32(&out, kLocalHeaderSignature);
    PutFileFields(&out, entry, crcs.back());
    out.insert(out.end(), entry.name.begin(), entry.name.end());
    out.insert(out.end(), entry.bytes.begin(), entry.bytes.end());
  }
  const uint32_t directory = static_cast<uint32_t>(out.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Put32(&out, kCentralHeaderSignature);
    Put16(&out, kVersion);  // made by: version 1.0, MS-DOS attributes
    PutFileFields(&out, entries[i], crcs[i]);
    Put16(&out, 0);  // no comment
    Put16(&out, 0);  // disk 0
    Put16(&out, 0);  // internal attributes: none
    Put32(&out, 0);  // external attributes: none
    Put32(&out, offsets[i]);
    out.insert(out.end(), entries[i].name.begin(), entries[i].name.end());
  }
  const uint32_t directory_size = static_cast<uint32_t>(out.size()) - directory;
  Put32(&out, kEndRecordSignature);
  Put16(&out, 0);                                      // this disk
  Put16(&out, 0);                                      // the directory's disk
  Put16(&out, static_cast<uint16_t>(entries.size()));  // entries on this disk
  Put16(&out, static_cast<uint16_t>(entries.size()));  // entries in all
  Put32(&out, directory_size);
  Put32(&out, directory);
  Put16(&out, 0);  // no comment
  *archive = std::move(out);
  return true;
}

}  // namespace archive
