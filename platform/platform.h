// The thin layer over the operating system: every call that differs between
// Windows and POSIX. platform_win32.cc and platform_posix.cc each define all
// of it; nothing else includes an operating-system header.
//
// Paths are the programs' own texts, UTF-8 on Windows (the Win32 form turns
// them into UTF-16 for the system's wide calls, and names from the system
// back into UTF-8), bytes as they are on POSIX. On Windows the backslash
// is the separator; on POSIX a backslash in a path is taken as the
// separator when the file system is reached, so ".\mug_3bit\0001.bmp"
// names mug_3bit/0001.bmp.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

/// The program's arguments after its name. POSIX: argv as it is (names are
/// bytes, whatever they hold). Windows: the command line as the system has
/// it, in UTF-16, turned into UTF-8, whatever the ANSI code page; an
/// argument that cannot be turned (an unpaired surrogate) is left out, and
/// the name it shows (U+FFFD in the surrogate's place) goes into *refused.
std::vector<std::string> CommandLineArguments(int argc, char** argv,
                                              std::vector<std::string>* refused);

/// fprintf for the programs' messages, which hold UTF-8 names. On Windows,
/// to a console, the text is shown as such (as UTF-16, WriteConsoleW),
/// whatever the console's code page; to a file or a pipe it goes as UTF-8
/// bytes, as it does everywhere on POSIX.
#if defined(__GNUC__)
[[gnu::format(printf, 2, 3)]]
#endif
void Print(std::FILE* stream, const char* format, ...);

/// The user's language for messages, as a tag ("ja-JP", "ja_JP.UTF-8",
/// "en_GB"): on Windows the user's interface language
/// (GetUserDefaultUILanguage); elsewhere the first of LC_ALL, LC_MESSAGES
/// and LANG that is set and not empty. Empty when none says.
std::string UserLanguageTag();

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
/// its one conversion "%04d" replaced by face_number, cut to the buffer.
/// Windows's own wsprintfA on Windows; the C library's elsewhere, the same
/// text (bitmap_path.cc).
void FormatBitmapPath(char* buffer, std::size_t buffer_size, const char* path_template,
                      int32_t face_number);

/// Opens a file for reading in binary mode, with no sharing restriction.
/// Returns nullptr when it cannot be opened; a folder cannot be opened.
std::FILE* OpenForReading(const char* path);

/// Length in bytes of an open file, or -1 when it cannot be measured.
int64_t FileLength(std::FILE* file);

// ---- Folders and path texts (platform_files.cc, the same on every system:
// the standard library's filesystem, which knows the system's own rules).

/// What a path names, through symbolic links.
enum class EntryKind {
  kMissing,  ///< no entry of that name (EntryExists is false)
  kFolder,
  kFile,   ///< a plain file
  kOther,  ///< a pipe, a device, a symbolic link whose target is gone
};
EntryKind KindOfEntry(const std::string& path);

/// Whether path names a folder (through a symbolic link too).
bool IsFolder(const std::string& path);

/// Makes the folder and any missing folders above it. True when path is a
/// folder afterwards; an empty path (the working directory) is one.
bool MakeFolders(const std::string& path);

/// The names of the entries of a folder, without "." and "..", in no
/// particular order. False when the folder cannot be listed whole. On
/// Windows a name that cannot be turned into UTF-8 (an unpaired surrogate)
/// is not among names; when refused is given, the name it shows goes there.
bool ListFolder(const std::string& path, std::vector<std::string>* names,
                std::vector<std::string>* refused = nullptr);

/// What ReadWholeFile found at a path.
enum class WholeFile {
  kRead,      // bytes hold the file
  kMissing,   // nothing is there
  kFolder,    // a folder is there
  kNotAFile,  // something else: a pipe or a device, which could keep a reader waiting
  kEmpty,     // a plain file of no bytes
  kTooLong,   // a plain file longer than max_bytes
  kNotRead,   // a plain file that could not be opened or read
};

/// Reads the plain file at path whole into bytes, when it is 1 to
/// max_bytes long; length gets its length once it is known (else -1).
/// bytes is empty unless kRead.
WholeFile ReadWholeFile(const std::string& path, int64_t max_bytes, std::vector<uint8_t>* bytes,
                        int64_t* length);

/// name inside folder, joined with the system's separator; name alone when
/// folder is empty.
std::string JoinPath(const std::string& folder, const std::string& name);

/// The last name of a path ("mug_3bit" of "C:\\game\\mug_3bit").
std::string PathName(const std::string& path);

/// The folder that holds a path's last name: "" for a bare name.
std::string ParentPath(const std::string& path);

/// The extension of a path's last name, its dot included: "" for none, and
/// for a name that only begins with a dot (".png").
std::string PathExtension(const std::string& path);

/// Removes the file at path; false when it cannot (no entry there is no
/// failure: true).
bool RemoveFile(const std::string& path);

/// Gives the entry at from the name to, in the same folder, when no entry
/// has that name; false otherwise.
bool RenameEntry(const std::string& from, const std::string& to);

/// The process id in the name of a temporary file that a save of the file
/// named base (a name, no folder) makes beside it, "BASE.tmpPID-N" (PID and
/// N decimal numbers); nullopt for any other name.
std::optional<uint64_t> TemporaryFileProcess(const std::string& name, const std::string& base);

/// Removes what earlier saves of the file at path that were cut short (a
/// program killed, a power cut) left beside it: the plain files named as
/// TemporaryFileProcess says whose process is gone, or that are more than
/// a day old. No other entry is touched, nor a fresh temporary file of a
/// running process. Returns how many it removed. ReplaceFileAtomically and
/// WriteFileAtomically call it before they write.
int RemoveStaleTemporaryFiles(const std::string& path);

/// Whether a process of this id runs now (one of another user's counts).
bool ProcessRunning(uint64_t id);

/// This process's id, as temporary files' names carry it.
uint64_t ProcessId();

/// What ReadFileHead found at a path.
struct FileHead {
  enum Outcome {
    kMissing,    ///< no entry of that name (EntryExists is false)
    kNotOpened,  ///< an entry, but no plain file that can be opened for reading
    kRead,       ///< a plain file, opened and read
  };
  Outcome outcome;
  /// How many bytes were put at the front of the buffer (kRead only).
  std::size_t bytes_read;
  /// The file's whole length in bytes (kRead only).
  int64_t length;
};

/// Opens the file at path for reading in binary mode, with no sharing
/// restriction, reads its first bytes into buffer (up to capacity; a
/// shorter file fills only the front, and the bytes behind keep what they
/// held) and closes it. Only a plain file is read: a folder, a FIFO or a
/// device counts as an entry that cannot be opened, and opening one never
/// waits. The existence test is made only when the opening fails, so that
/// a file that is read costs no more than its opening, one status query,
/// the reads and the closing.
FileHead ReadFileHead(const char* path, uint8_t* buffer, std::size_t capacity);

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

// ---- A program's own files (the studio's journal), which a link never
// stands in for: another user, or another program, may plant a link at
// such a name to have the program write, move or remove a file elsewhere.

/// Whether the entry at path is a symbolic link (on Windows any reparse
/// point: a symbolic link or a junction), whatever it names or whether
/// that exists; false when there is no entry of that name.
bool IsLink(const std::string& path);

/// Puts a file of these bytes at path as WriteFileAtomically does, but
/// only in place of a plain file or of nothing: a link (a reparse point on
/// Windows) or any other entry at path is refused, and nothing is written
/// through it. The temporary file is made new (never opened through a
/// link of its name), and the rename puts the file in the place of the
/// entry at path itself.
bool WriteOwnFileAtomically(const char* path, const uint8_t* bytes, std::size_t size);

/// Removes the plain file at path; a link (a reparse point on Windows) or
/// any other entry is left as it is, and false returned. True when no
/// entry is there.
bool RemoveOwnFile(const std::string& path);

/// Gives the plain file at from the name to, in the same folder, when no
/// entry has that name; a link (a reparse point on Windows) at from is
/// neither moved nor followed: false.
bool RenameOwnFile(const std::string& from, const std::string& to);

/// Many files put in place as WriteFileAtomically puts one, each whole or
/// not at all, with one flush to disk for all of them instead of one each.
/// Add writes a file's bytes at once to a new file in its folder; Commit
/// flushes every file added and then puts each in its place, in the order
/// they were added. A file that was added and is not put in place leaves no
/// temporary file behind: Commit removes it on a failure, the destructor
/// when Commit is never called. As with WriteFileAtomically, the folders
/// are not flushed after the renames: after a crash each file is the old
/// one or the new one, whole.
class AtomicFileBatch {
 public:
  AtomicFileBatch() = default;
  ~AtomicFileBatch();
  AtomicFileBatch(const AtomicFileBatch&) = delete;
  AtomicFileBatch& operator=(const AtomicFileBatch&) = delete;

  /// Writes the bytes meant for path into a new file beside it, under the
  /// rules of WriteFileAtomically: a file reached through a symbolic link
  /// is written where it lies, a read-only file (as IsReadOnly counts it)
  /// and any entry other than a plain file are not replaced, a replaced
  /// file keeps its permissions. Returns false, and leaves no temporary file
  /// of this path behind, when that fails (the folder is missing or cannot
  /// be written, the disk is full); the files added before stay added.
  bool Add(const char* path, const uint8_t* bytes, std::size_t size);

  /// Flushes the files added to disk (on Linux one syncfs for each file
  /// system they lie on), then puts them in place in the order added.
  /// Returns how many were put in place: all of them unless something
  /// failed. When the flush fails none is; when a file cannot be put in
  /// place, the ones before it are and it and those after it are removed.
  /// The batch is empty afterwards.
  std::size_t Commit();

  /// How many files are added and not yet put in place.
  std::size_t size() const { return pending_.size(); }

 private:
  struct Pending {
    std::string temporary;
    std::string target;
    intptr_t handle;  // an open handle of the temporary file where one is kept, else -1
  };
  /// Removes the temporary files of pending_ from index first on.
  void Discard(std::size_t first);

  std::vector<Pending> pending_;
  /// Open handles of the folders written into, one for each, whose file
  /// systems are flushed (-1 where none is kept); their paths beside them.
  std::vector<intptr_t> folder_handles_;
  std::vector<std::string> folders_;
};

/// Whether standard input is an interactive console (a terminal), so that
/// a question asked on it can be answered; false for a file, a pipe or a
/// closed input.
bool StandardInputIsConsole();

/// Whether this process is alone on its console window: Windows made the
/// window for it, as it does for a program started from Explorer (a
/// double-click, pictures dropped on it), and closes it when the program
/// ends. False with no console, in a shared one (a command prompt), and on
/// POSIX.
bool OwnsConsole();

/// When this process is alone on its console window (Windows made the
/// window for it: it was started from Explorer, and the window closes when
/// it ends), asks for Enter and waits for it, or for the end of standard
/// input, so that the window's last messages can be read. Does nothing when
/// there is no console, when other processes share it (a command prompt),
/// and on POSIX. prompt: the question, UTF-8, without a line end.
void WaitForEnterInOwnConsole(const std::string& prompt);

/// A console that closes under the program: on Windows its window closed
/// (CTRL_CLOSE_EVENT), the user logging off or the system shutting down
/// (CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT, where Windows gives them to a
/// console program). Windows calls the program's handler on a thread of its
/// own and ends the process once the handler returns, or 5 s after the
/// event. From the first call of OnConsoleClose or the first
/// ConsoleCloseHold on, the handler calls stop (the one given last; nothing
/// while it is empty), then, while a ConsoleCloseHold exists, waits for its
/// end, at most kConsoleCloseWait, so that the program ends its work as it
/// does on Ctrl+C, and returns TRUE. Ctrl+C and Ctrl+Break are left to the
/// C runtime (SIGINT, SIGBREAK). On POSIX no handler is registered: a
/// terminal that hangs up sends SIGHUP, which the program catches itself.
void OnConsoleClose(std::function<void()> stop);

/// The longest a console's close waits for a ConsoleCloseHold's end: less
/// than the 5 s that Windows gives.
inline constexpr std::chrono::milliseconds kConsoleCloseWait{4500};

/// While one exists, a console's close waits for its end (OnConsoleClose):
/// made before the program's work, ended after its last words.
class ConsoleCloseHold {
 public:
  ConsoleCloseHold();
  ~ConsoleCloseHold();
  ConsoleCloseHold(const ConsoleCloseHold&) = delete;
  ConsoleCloseHold& operator=(const ConsoleCloseHold&) = delete;
};

/// For tests: the handler called as Windows calls it when the console's
/// window is closed, on a new thread with CTRL_CLOSE_EVENT; returns once it
/// has returned, true when it returned TRUE. On POSIX, where no handler is
/// registered, the same steps (the stop, the wait) on a new thread.
bool CloseConsoleAsWindowsDoes();

/// Fills buffer with size bytes from the system's random source (getrandom
/// on Linux, BCryptGenRandom on Windows), fit for secrets. False when the
/// source gives too few.
bool RandomBytes(uint8_t* buffer, std::size_t size);

/// Opens url (an http address that the program made itself) in the user's
/// default browser: xdg-open on POSIX, ShellExecuteW on Windows. Does not
/// wait for the browser. False when nothing could be started.
bool OpenInBrowser(const std::string& url);

}  // namespace platform
