// In-memory form of the platform layer, for the fuzz targets only: the file
// functions work on the table of memory_files.h and make no system call;
// the others behave as on POSIX. Nothing is flushed, since nothing reaches
// a disk.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory_files.h"
#include "platform/platform.h"

namespace platform {
namespace {

struct Entry {
  bool folder = false;
  /// The file's bytes, which the entry does not own, unless they are a
  /// copy (KeepCopiesOfWrites) held in owned.
  const uint8_t* bytes = nullptr;
  std::size_t size = 0;
  std::shared_ptr<std::vector<uint8_t>> owned;
};

bool keep_copies = false;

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

// A written file keeps a view of the writer's bytes, or a copy of them
// (see memory_files.h).
void Store(Entry& entry, const uint8_t* bytes, std::size_t size) {
  entry.folder = false;
  if (keep_copies) {
    // Into the entry's own copy where it has one: no allocation a write.
    if (entry.owned != nullptr && entry.owned.use_count() == 1) {
      entry.owned->assign(bytes, bytes + size);
    } else {
      entry.owned = std::make_shared<std::vector<uint8_t>>(bytes, bytes + size);
    }
    bytes = entry.owned->data();
  } else {
    entry.owned.reset();
  }
  entry.bytes = bytes;
  entry.size = size;
}

// The folder of a table's name: "" for a name at the top.
std::string FolderKey(const std::string& key) {
  const std::size_t slash = key.rfind('/');
  return slash == std::string::npos ? "" : key.substr(0, slash);
}

}  // namespace

namespace memory {

void PutFileView(const char* path, const uint8_t* bytes, std::size_t size) {
  Entry& entry = Table()[Key(path)];
  entry.folder = false;
  entry.owned.reset();
  entry.bytes = bytes;
  entry.size = size;
}

void KeepCopiesOfWrites(bool copies) { keep_copies = copies; }

void PutFolder(const char* path) {
  Entry& entry = Table()[Key(path)];
  entry.folder = true;
  entry.owned.reset();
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

// No user: the messages' reference language.
std::string UserLanguageTag() { return std::string(); }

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

EntryKind KindOfEntry(const std::string& path) {
  const Entry* entry = Find(path.c_str());
  if (entry == nullptr) return EntryKind::kMissing;
  return entry->folder ? EntryKind::kFolder : EntryKind::kFile;
}

bool IsFolder(const std::string& path) { return KindOfEntry(path) == EntryKind::kFolder; }

bool MakeFolders(const std::string& path) {
  if (path.empty() || Key(path.c_str()).empty()) return true;
  const Entry* entry = Find(path.c_str());
  if (entry != nullptr) return entry->folder;
  memory::PutFolder(path.c_str());
  return true;
}

bool ListFolder(const std::string& path, std::vector<std::string>* names,
                std::vector<std::string>*) {
  std::string folder = Key(path.c_str());
  if (folder == ".") folder.clear();
  if (!folder.empty() && !IsFolder(path)) return false;
  for (const auto& [key, entry] : Table()) {
    if (FolderKey(key) == folder)
      names->push_back(key.substr(folder.empty() ? 0 : folder.size() + 1));
  }
  return true;
}

WholeFile ReadWholeFile(const std::string& path, int64_t max_bytes, std::vector<uint8_t>* bytes,
                        int64_t* length) {
  bytes->clear();
  *length = -1;
  const Entry* entry = Find(path.c_str());
  if (entry == nullptr) return WholeFile::kMissing;
  if (entry->folder) return WholeFile::kFolder;
  *length = static_cast<int64_t>(entry->size);
  if (entry->size == 0) return WholeFile::kEmpty;
  if (*length > max_bytes) return WholeFile::kTooLong;
  bytes->assign(entry->bytes, entry->bytes + entry->size);
  return WholeFile::kRead;
}

bool RemoveFile(const std::string& path) { return RemoveOwnFile(path); }

bool RenameEntry(const std::string& from, const std::string& to) { return RenameOwnFile(from, to); }

// Nothing is cut short here: no temporary file is ever left.
int RemoveStaleTemporaryFiles(const std::string&) { return 0; }

bool ProcessRunning(uint64_t id) { return id == ProcessId(); }

uint64_t ProcessId() { return 1; }

void Print(std::FILE* stream, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stream, format, arguments);
  va_end(arguments);
}

// Not secret: the fuzz targets need only that it answers.
bool RandomBytes(uint8_t* buffer, std::size_t size) {
  static uint8_t next = 0;
  for (std::size_t i = 0; i < size; ++i) buffer[i] = next++;
  return true;
}

}  // namespace platform
