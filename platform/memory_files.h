// The file table of the in-memory form of the platform layer
// (platform_memory.cc), which the fuzz targets link instead of the POSIX or
// Win32 form: every file function of platform.h then works on this table,
// with no system call, so that one input costs what the code under test
// costs and not what the disk does.
//
// Paths are the tool's texts: a backslash separates like a slash, and a
// leading "./" is dropped, so ".\mug_3bit\0001.bmp" and "mug_3bit/0001.bmp"
// name the same entry. There are no folders but those put here by name:
// a file needs no folder around it, and a folder's entries are those whose
// names begin with its own and "/". There are no links: a link is never
// met, and the programs' own files are plain files here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::memory {

/// Puts a file at path (replacing any entry there) whose bytes are not
/// copied: they must stay as they are until the entry is replaced or
/// removed, or be read as they are then.
///
/// A file written through the platform layer (ReplaceFileAtomically,
/// WriteFileAtomically) is kept the same way, as a view of the bytes the
/// writer passed: read it back before the writer changes them. So nothing
/// is copied, and a target can tell that the very bytes it meant were
/// written (Read(path).bytes is the writer's pointer).
void PutFileView(const char* path, const uint8_t* bytes, std::size_t size);

/// From now on, a file written through the platform layer is kept as a copy
/// of its own, not a view: for a target (fuzz_studio) whose writers free or
/// change their bytes after a write, as the studio's journal and Save do.
void KeepCopiesOfWrites(bool copies);

/// Puts a folder at path: an entry that exists but cannot be opened.
void PutFolder(const char* path);

/// Removes the entry at path, if there is one.
void Remove(const char* path);

/// The bytes of the file at path.
struct FileBytes {
  bool found;  ///< a file is there (no folder, no missing entry)
  const uint8_t* bytes;
  std::size_t size;
};
FileBytes Read(const char* path);

/// The names of every entry, sorted, as the table keeps them.
std::vector<std::string> Names();

}  // namespace platform::memory
