// In-memory form of the platform layer, for the fuzz targets only: the file
// functions work on the table of memory_files.h and make no system call;
// the others behave as on POSIX. Nothing is flushed, since nothing reaches
// a disk.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/memory_files.h"
#include "platform/platform.h"

namespace platform {
namespace {

struct Entry {
  bool folder = false;
  /// The file's bytes, which the entry does not own.
  const uint8_t* bytes = nullptr;
  std::size_t size = 0;
};

std::map<std::string, Entry, std::less<>>& Table() {
  static std::map<std::string, Entry, std::less<>> table;
  return table;
}

// The table's name for a path: '/' for '\', no leading "./".
std::string Key(const char* path) {
  std::string key(path);
  std::replace(key.begin(), key.end(), '\\', '/');
  std::size_t start = 0;
  while (key.compare(start, 2, "./") == 0) start += 2;
  return key.substr(start);
}

Entry* Find(const char* path) {
  const auto it = Table().find(Key(path));
  return it == Table().end() ? nullptr : &it->second;
}

Entry* FindFile(const char* path) {
  Entry* entry = Find(path);
  return entry != nullptr && !entry->folder ? entry : nullptr;
}

// A written file keeps a view of the writer's bytes (see memory_files.h).
void Store(Entry& entry, const uint8_t* bytes, std::size_t size) {
  entry.folder = false;
  entry.bytes = bytes;
  entry.size = size;
}

}  // namespace

namespace memory {

void PutFileView(const char* path, const uint8_t* bytes, std::size_t size) {
  Store(Table()[Key(path)], bytes, size);
}

void PutFolder(const char* path) {
  Entry& entry = Table()[Key(path)];
  entry.folder = true;
  entry.bytes = nullptr;
  entry.size = 0;
}

void Remove(const char* path) { Table().erase(Key(path)); }

FileBytes Read(const char* path) {
  const Entry* entry = FindFile(path);
  if (entry == nullptr) return {false, nullptr, 0};
  return {true, entry->bytes, entry->size};
}

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const auto& [name, entry] : Table()) names.push_back(name);
  return names;
}

}  // namespace memory

std::string ExecutableFolder() { return std::string(); }

void MakeExecutableFolderCurrent() {}

bool EntryExists(const char* path) { return Find(path) != nullptr; }

std::FILE* OpenForReading(const char* path) {
  const Entry* entry = FindFile(path);
  if (entry == nullptr) return nullptr;
  // A stream over the entry's bytes; fmemopen takes no empty buffer.
  static uint8_t nothing = 0;
  void* bytes = entry->size > 0 ? const_cast<uint8_t*>(entry->bytes) : &nothing;
  return ::fmemopen(bytes, entry->size > 0 ? entry->size : 1, "rb");
}

int64_t FileLength(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  return static_cast<int64_t>(std::ftell(file));
}

FileHead ReadFileHead(const char* path, uint8_t* buffer, std::size_t capacity) {
  const Entry* entry = Find(path);
  if (entry == nullptr) return {FileHead::kMissing, 0, -1};
  if (entry->folder) return {FileHead::kNotOpened, 0, -1};
  const std::size_t read = std::min(capacity, entry->size);
  if (read > 0) std::memcpy(buffer, entry->bytes, read);
  return {FileHead::kRead, read, static_cast<int64_t>(entry->size)};
}

bool IsReadOnly(const char* path) { return FindFile(path) == nullptr; }

bool ReplaceFileAtomically(const char* path, const uint8_t* bytes, std::size_t size) {
  Entry* entry = FindFile(path);
  if (entry == nullptr) return false;
  Store(*entry, bytes, size);
  return true;
}

bool WriteFileAtomically(const char* path, const uint8_t* bytes, std::size_t size) {
  Entry* entry = Find(path);
  if (entry != nullptr && entry->folder) return false;
  Store(entry != nullptr ? *entry : Table()[Key(path)], bytes, size);
  return true;
}

bool IsLink(const std::string&) { return false; }

bool WriteOwnFileAtomically(const char* path, const uint8_t* bytes, std::size_t size) {
  return WriteFileAtomically(path, bytes, size);
}

bool RemoveOwnFile(const std::string& path) {
  const Entry* entry = Find(path.c_str());
  if (entry != nullptr && entry->folder) return false;
  memory::Remove(path.c_str());
  return true;
}

bool RenameOwnFile(const std::string& from, const std::string& to) {
  const Entry* entry = FindFile(from.c_str());
  if (entry == nullptr || Find(to.c_str()) != nullptr) return false;
  const Entry moved = *entry;
  memory::Remove(from.c_str());
  Table()[Key(to.c_str())] = moved;
  return true;
}

}  // namespace platform
