// The thin layer over the operating system: every call that differs between
// Windows and POSIX. platform_win32.cc and platform_posix.cc each define all
// of it; nothing else includes an operating-system header.
//
// Paths are the tool's own texts. On Windows they pass unchanged; on POSIX a
// backslash in a path is taken as the separator when the file system is
// reached, so ".\mug_3bit\0001.bmp" names mug_3bit/0001.bmp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

/// Makes the folder that holds the running executable the working
/// directory. Does nothing, silently, when that folder cannot be found or
/// entered.
void MakeExecutableFolderCurrent();

/// The folder that holds the running executable; empty when it cannot be
/// found.
std::string ExecutableFolder();

/// Whether any file-system entry of this name exists, a folder included.
/// A symbolic link is an entry of its own, whether or not its target exists.
bool EntryExists(const char* path);

/// Writes into buffer (of buffer_size bytes) the text of path_template with
/// its one conversion "%04d" replaced by face_number.
void FormatBitmapPath(char* buffer, std::size_t buffer_size, const char* path_template,
                      int32_t face_number);

/// Opens a file for reading in binary mode, with no sharing restriction.
/// Returns nullptr when it cannot be opened; a folder cannot be opened.
std::FILE* OpenForReading(const char* path);

/// Length in bytes of an open file, or -1 when it cannot be measured.
int64_t FileLength(std::FILE* file);

/// Whether the entry cannot be written over: it is marked read-only (on
/// POSIX: has no write permission bit, whoever runs the tool), it is not a
/// plain file, or the user may not write it.
bool IsReadOnly(const char* path);

/// Replaces the file at path by exactly these bytes, or leaves it as it
/// was: the bytes go to a new file in the same folder, which is flushed to
/// disk and then put in the file's place. The file's permissions are kept.
/// Returns false, and leaves no temporary file behind, on any failure.
bool ReplaceFileAtomically(const char* path, const uint8_t* bytes, std::size_t size);

/// Puts a file of exactly these bytes at path, whole or not at all, whether
/// a file of that name is there or not: the bytes go to a new file in the
/// same folder, which is flushed to disk and then put in place. The folder
/// is not flushed: after a crash the file is the old or the new one, whole.
/// A new file gets the permissions a new file gets; a file that is replaced
/// keeps its own; a file reached through a symbolic link is written where it
/// lies. A read-only file (as IsReadOnly counts it) and any entry other than
/// a plain file are not replaced. Returns false, and leaves no temporary file
/// behind, on any failure (the folder is missing or cannot be written, the
/// disk is full).
bool WriteFileAtomically(const char* path, const uint8_t* bytes, std::size_t size);

/// When this process is alone on its console window (Windows made the
/// window for it: it was started from Explorer, and the window closes when
/// it ends), asks for Enter and waits for it, or for the end of standard
/// input, so that the window's last messages can be read. Does nothing when
/// there is no console, when other processes share it (a command prompt),
/// and on POSIX.
void WaitForEnterInOwnConsole();

}  // namespace platform
