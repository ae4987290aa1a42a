// Win32 form of the platform layer. Paths are UTF-8 texts inside the
// programs; here, at the edge, each becomes UTF-16 and every call into the
// system is its wide form, so that a name in any script works whatever the
// ANSI code page. The backslash is the separator here.
#include <windows.h>
// windows.h first: the shell and runtime headers rely on its types.
#include <bcrypt.h>
#include <io.h>
#include <share.h>
#include <shellapi.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/console_close.h"
#include "platform/platform.h"
#include "platform/text_win32.h"

namespace platform {

std::wstring WideFromUtf8(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

bool Utf8FromWide(const std::wstring& wide, std::string* utf8) {
  utf8->clear();
  if (wide.empty()) return true;
  const int size = static_cast<int>(wide.size());
  // WC_ERR_INVALID_CHARS: an unpaired surrogate fails the conversion rather
  // than become U+FFFD, which would make it another file's name.
  const int length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size,
                                           nullptr, 0, nullptr, nullptr);
  if (length == 0) return false;
  utf8->resize(static_cast<std::size_t>(length));
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, utf8->data(), length,
                        nullptr, nullptr);
  return true;
}

std::string ShownUtf8FromWide(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

namespace {

// A path as the wide calls take it. One as long as MAX_PATH or longer goes
// in the \\?\ form, which has no such limit: made absolute first, since
// that form takes no relative path and no "." or "..".
std::wstring SystemPath(const char* path) {
  std::wstring wide = WideFromUtf8(path);
  if (wide.size() < MAX_PATH - 12 || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
  return L"\\\\?\\" + full;
}

// wsprintfA writes at most 1,024 characters and the terminating zero.
constexpr std::size_t kFormatLimit = 1025;

// The attributes a replaced file keeps. Read-only never reaches the
// replace (IsReadOnly refuses it), and the archive bit is set anyway,
// since the content is new.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Attempts at a free temporary name before the replace gives up.
constexpr int kTemporaryNameAttempts = 100;

bool WriteAll(HANDLE file, const uint8_t* bytes, std::size_t size) {
  constexpr std::size_t kChunk = 1u << 30;  // WriteFile takes a 32-bit count
  while (size > 0) {
    const DWORD request = static_cast<DWORD>(size < kChunk ? size : kChunk);
    DWORD written = 0;
    if (!::WriteFile(file, bytes, request, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

// Creates a new, empty file beside path for writing, with the given
// attributes, and puts its name into *name. Returns INVALID_HANDLE_VALUE
// when none can be made.
HANDLE CreateTemporaryBeside(const char* path, DWORD attributes, std::string* name) {
  const std::string stem =
      std::string(path) + ".tmp" + std::to_string(::GetCurrentProcessId()) + "-";
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    *name = stem + std::to_string(attempt);
    const HANDLE file = ::CreateFileW(SystemPath(name->c_str()).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, attributes, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

// The file that path names in the end, through any symbolic link, so that
// a link stays in place and the file it names is replaced; path itself
// when that cannot be found.
std::string FinalPath(const char* path) {
  const HANDLE file = ::CreateFileW(SystemPath(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return path;
  std::wstring final_path(MAX_PATH, L'\0');
  constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  DWORD length = ::GetFinalPathNameByHandleW(file, final_path.data(),
                                             static_cast<DWORD>(final_path.size()), kFlags);
  if (length >= final_path.size()) {  // the size needed, its zero included
    final_path.resize(length);
    length = ::GetFinalPathNameByHandleW(file, final_path.data(),
                                         static_cast<DWORD>(final_path.size()), kFlags);
  }
  ::CloseHandle(file);
  if (length == 0 || length >= final_path.size()) return path;
  final_path.resize(length);
  // The \\?\ form that the call gives, which SystemPath takes back as it is.
  std::string utf8;
  return Utf8FromWide(final_path, &utf8) ? utf8 : std::string(path);
}

// Writes the bytes to a new file beside target, with the given attributes,
// flushes it and moves it to target's place, replacing what is there.
// Returns false, and leaves no temporary file behind, on any failure.
bool WriteBesideThenMove(const std::string& target, DWORD attributes, const uint8_t* bytes,
                         std::size_t size) {
  std::string temporary;
  const HANDLE file = CreateTemporaryBeside(target.c_str(), attributes, &temporary);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteAll(file, bytes, size) && ::FlushFileBuffers(file);
  ok = ::CloseHandle(file) && ok;
  ok =
      ok && ::MoveFileExW(SystemPath(temporary.c_str()).c_str(), SystemPath(target.c_str()).c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) {
    ::DeleteFileW(SystemPath(temporary.c_str()).c_str());
    return false;
  }
  return true;
}

// The executable's folder in UTF-16: its path, read into a buffer that
// grows until the path fits, less its last name and the separator before
// it. Empty when it cannot be read.
std::wstring WideExecutableFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::wstring();
    // A path that filled the buffer has been cut short.
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    if (buffer.size() >= 32768) return std::wstring();  // no path is longer
    buffer.resize(buffer.size() * 2);
  }
  const std::size_t separator = buffer.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return std::wstring();
  // A folder at a drive's root keeps its separator ("C:\\").
  buffer.resize(separator == 2 && buffer[1] == L':' ? separator + 1 : separator);
  return buffer;
}

}  // namespace

std::string ExecutableFolder() {
  std::string utf8;
  return Utf8FromWide(WideExecutableFolder(), &utf8) ? utf8 : std::string();
}

std::string UserLanguageTag() {
  // The language's name of the interface's language ("ja-JP"); the primary
  // language alone where the system has no name for it.
  wchar_t name[LOCALE_NAME_MAX_LENGTH];
  const LANGID language = GetUserDefaultUILanguage();
  std::string tag;
  if (LCIDToLocaleName(MAKELCID(language, SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) > 0 &&
      Utf8FromWide(name, &tag)) {
    return tag;
  }
  return PRIMARYLANGID(language) == LANG_JAPANESE ? "ja" : "";
}

void MakeExecutableFolderCurrent() {
  const std::wstring folder = WideExecutableFolder();
  if (!folder.empty()) static_cast<void>(::SetCurrentDirectoryW(folder.c_str()));
}

bool EntryExists(const char* path) {
  return ::GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void FormatBitmapPath(char* buffer, std::size_t buffer_size, const char* path_template,
                      int32_t face_number) {
  if (buffer_size == 0) return;
  // Formatted in full first, so that a small buffer gets a cut text and no
  // overrun.
  char formatted[kFormatLimit] = {};
  ::wsprintfA(formatted, path_template, static_cast<int>(face_number));
  std::size_t i = 0;
  for (; i + 1 < buffer_size && formatted[i] != '\0'; ++i) buffer[i] = formatted[i];
  buffer[i] = '\0';
}

std::FILE* OpenForReading(const char* path) {
  std::FILE* file = ::_wfsopen(SystemPath(path).c_str(), L"rb", _SH_DENYNO);
  if (file == nullptr) return nullptr;
  // A folder must not count as an open file, whatever the runtime allows.
  BY_HANDLE_FILE_INFORMATION info;
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

int64_t FileLength(std::FILE* file) {
  if (::_fseeki64(file, 0, SEEK_END) != 0) return -1;
  return static_cast<int64_t>(::_ftelli64(file));
}

FileHead ReadFileHead(const char* path, uint8_t* buffer, std::size_t capacity) {
  // The sharing of _wfsopen's _SH_DENYNO: others may read and write the file
  // while it is open here. Without FILE_FLAG_BACKUP_SEMANTICS a folder
  // cannot be opened.
  const HANDLE file =
      ::CreateFileW(SystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return {EntryExists(path) ? FileHead::kNotOpened : FileHead::kMissing, 0, -1};
  }
  FileHead head{FileHead::kNotOpened, 0, -1};
  BY_HANDLE_FILE_INFORMATION info;
  // Only a file on a disk is read: no pipe, no console, no other device.
  if (::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    head.outcome = FileHead::kRead;
    const uint64_t length = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    head.length = static_cast<int64_t>(length);
    constexpr std::size_t kChunk = 1u << 30;  // ReadFile takes a 32-bit count
    while (head.bytes_read < capacity && head.bytes_read < length) {
      const std::size_t left = capacity - head.bytes_read;
      DWORD got = 0;
      if (!::ReadFile(file, buffer + head.bytes_read,
                      static_cast<DWORD>(left < kChunk ? left : kChunk), &got, nullptr) ||
          got == 0) {
        break;
      }
      head.bytes_read += got;
    }
  }
  ::CloseHandle(file);
  return head;
}

bool IsReadOnly(const char* path) {
  // The attribute is tested first: it stops everybody on Windows, but a
  // process with more rights (root under Wine) could open the file anyway.
  const std::wstring system_path = SystemPath(path);
  const DWORD attributes = ::GetFileAttributesW(system_path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if ((attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) !=
      0) {
    return true;
  }
  // Whether this user may write it: opening an existing file for writing
  // changes nothing in it.
  const HANDLE file = ::CreateFileW(system_path.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return true;
  ::CloseHandle(file);
  return false;
}

uint64_t ProcessId() { return ::GetCurrentProcessId(); }

bool ProcessRunning(uint64_t id) {
  if (id > 0xFFFFFFFFu) return false;
  const HANDLE process =
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
  if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;  // another user's
  DWORD code = 0;
  const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  ::CloseHandle(process);
  return running;
}

bool ReplaceFileAtomically(const char* path, const uint8_t* bytes, std::size_t size) {
  const std::string target = FinalPath(path);
  const DWORD attributes = ::GetFileAttributesW(SystemPath(target.c_str()).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  RemoveStaleTemporaryFiles(target);
  return WriteBesideThenMove(target, (attributes & kKeptAttributes) | FILE_ATTRIBUTE_ARCHIVE, bytes,
                             size);
}

bool WriteFileAtomically(const char* path, const uint8_t* bytes, std::size_t size) {
  const std::string target = FinalPath(path);
  RemoveStaleTemporaryFiles(target);
  const DWORD attributes = ::GetFileAttributesW(SystemPath(target.c_str()).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return WriteBesideThenMove(target, FILE_ATTRIBUTE_NORMAL, bytes, size);
  }
  if (IsReadOnly(target.c_str())) return false;
  return WriteBesideThenMove(target, (attributes & kKeptAttributes) | FILE_ATTRIBUTE_ARCHIVE, bytes,
                             size);
}

namespace {

// The attributes of the entry at path itself, a link's own when it is one
// (opened with FILE_FLAG_OPEN_REPARSE_POINT, never through it);
// INVALID_FILE_ATTRIBUTES when there is none or it cannot be opened.
DWORD OwnAttributes(const std::string& path) {
  const HANDLE entry = ::CreateFileW(
      SystemPath(path.c_str()).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (entry == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  BY_HANDLE_FILE_INFORMATION information;
  const bool read = ::GetFileInformationByHandle(entry, &information);
  ::CloseHandle(entry);
  if (!read) return INVALID_FILE_ATTRIBUTES;
  DWORD attributes = information.dwFileAttributes;
  // Wine shows a POSIX symbolic link as the file it names, with no reparse
  // point: the entry is then told by where it lies in the end, which is not
  // the folder's own final path and the name asked for.
  const std::string parent = ParentPath(path);
  const std::wstring final_entry = WideFromUtf8(FinalPath(path.c_str()));
  const std::wstring expected =
      WideFromUtf8(FinalPath(parent.empty() ? "." : parent.c_str()) + "\\" + PathName(path));
  if (::CompareStringOrdinal(final_entry.c_str(), static_cast<int>(final_entry.size()),
                             expected.c_str(), static_cast<int>(expected.size()),
                             TRUE) != CSTR_EQUAL) {
    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  }
  return attributes;
}

// Whether attributes are those of a plain file: no folder, no reparse point.
bool PlainFile(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

}  // namespace

bool IsLink(const std::string& path) {
  const DWORD attributes = OwnAttributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool WriteOwnFileAtomically(const char* path, const uint8_t* bytes, std::size_t size) {
  const std::string target = path;
  RemoveStaleTemporaryFiles(target);
  if (!EntryExists(path)) return WriteBesideThenMove(target, FILE_ATTRIBUTE_NORMAL, bytes, size);
  const DWORD attributes = OwnAttributes(target);
  if (!PlainFile(attributes) || IsReadOnly(path)) return false;
  return WriteBesideThenMove(target, (attributes & kKeptAttributes) | FILE_ATTRIBUTE_ARCHIVE, bytes,
                             size);
}

bool RemoveOwnFile(const std::string& path) {
  if (!EntryExists(path.c_str())) return true;
  return PlainFile(OwnAttributes(path)) && ::DeleteFileW(SystemPath(path.c_str()).c_str());
}

bool RenameOwnFile(const std::string& from, const std::string& to) {
  if (!PlainFile(OwnAttributes(from)) || EntryExists(to.c_str())) return false;
  return ::MoveFileExW(SystemPath(from.c_str()).c_str(), SystemPath(to.c_str()).c_str(), 0);
}

// Here the batch keeps each temporary file open until Commit, which flushes
// them all (FlushFileBuffers) before the first of them is moved in place.
AtomicFileBatch::~AtomicFileBatch() { Discard(0); }

void AtomicFileBatch::Discard(std::size_t first) {
  for (std::size_t i = first; i < pending_.size(); ++i) {
    if (pending_[i].handle != -1) ::CloseHandle(reinterpret_cast<HANDLE>(pending_[i].handle));
    ::DeleteFileW(SystemPath(pending_[i].temporary.c_str()).c_str());
  }
  pending_.resize(first < pending_.size() ? first : pending_.size());
}

bool AtomicFileBatch::Add(const char* path, const uint8_t* bytes, std::size_t size) {
  // Only a link (a reparse point) is resolved, so that it stays in place
  // and the file it names is replaced.
  std::string target = path;
  DWORD attributes = ::GetFileAttributesW(SystemPath(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    target = FinalPath(path);
    attributes = ::GetFileAttributesW(SystemPath(target.c_str()).c_str());
  }
  DWORD new_attributes = FILE_ATTRIBUTE_NORMAL;
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (IsReadOnly(target.c_str())) return false;
    new_attributes = (attributes & kKeptAttributes) | FILE_ATTRIBUTE_ARCHIVE;
  }
  std::string temporary;
  const HANDLE file = CreateTemporaryBeside(target.c_str(), new_attributes, &temporary);
  if (file == INVALID_HANDLE_VALUE) return false;
  if (!WriteAll(file, bytes, size)) {
    ::CloseHandle(file);
    ::DeleteFileW(SystemPath(temporary.c_str()).c_str());
    return false;
  }
  pending_.push_back({std::move(temporary), std::move(target), reinterpret_cast<intptr_t>(file)});
  return true;
}

std::size_t AtomicFileBatch::Commit() {
  bool flushed = true;
  for (Pending& file : pending_) {
    const HANDLE handle = reinterpret_cast<HANDLE>(file.handle);
    flushed = ::FlushFileBuffers(handle) && flushed;
    flushed = ::CloseHandle(handle) && flushed;
    file.handle = -1;
  }
  if (!flushed) {
    Discard(0);
    return 0;
  }
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    if (!::MoveFileExW(SystemPath(pending_[i].temporary.c_str()).c_str(),
                       SystemPath(pending_[i].target.c_str()).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      Discard(i);
      pending_.clear();
      return i;
    }
  }
  const std::size_t placed = pending_.size();
  pending_.clear();
  return placed;
}

std::vector<std::string> CommandLineArguments(int, char**, std::vector<std::string>* refused) {
  // The C runtime's argv went through the ANSI code page, which loses every
  // character outside it: the wide command line is the one the user gave.
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) {
    std::string utf8;
    if (Utf8FromWide(wide[i], &utf8)) {
      arguments.push_back(utf8);
    } else if (refused != nullptr) {
      refused->push_back(ShownUtf8FromWide(wide[i]));
    }
  }
  ::LocalFree(wide);
  return arguments;
}

void Print(std::FILE* stream, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  // The C runtime writes to a console through the ANSI code page, which
  // takes each byte of UTF-8 for a character of its own: a console gets
  // the text in UTF-16, after what the stream holds.
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode)) {
    std::fflush(stream);
    const std::wstring wide = WideFromUtf8(text);
    DWORD written = 0;
    if (::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) {
      return;
    }
  }
  std::fputs(text.c_str(), stream);
}

bool StandardInputIsConsole() {
  // Only a console handle has a console mode; a file or a pipe has none.
  DWORD mode = 0;
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  return input != nullptr && input != INVALID_HANDLE_VALUE && ::GetConsoleMode(input, &mode) != 0;
}

bool OwnsConsole() {
  // One process on the console: this one. None: no console at all. More:
  // the command prompt that started it, which keeps the window open.
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2) == 1;
}

void WaitForEnterInOwnConsole(const std::string& prompt) {
  if (!OwnsConsole()) return;
  std::fflush(stderr);
  Print(stdout, "%s", prompt.c_str());
  std::fflush(stdout);
  int c = 0;
  do {
    c = std::getchar();
  } while (c != '\n' && c != EOF);
}

namespace {

// Called by Windows on a thread of its own for each console event. The
// process ends as soon as this returns from a close, a logoff or a
// shutdown: it returns once the program has ended its work.
BOOL WINAPI ConsoleControl(DWORD event) {
  if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) {
    return FALSE;  // Ctrl+C and Ctrl+Break: the C runtime's handler, next in line
  }
  detail::RunConsoleClose();
  return TRUE;
}

}  // namespace

void detail::RegisterConsoleCloseHandler() {
  static const bool registered = ::SetConsoleCtrlHandler(ConsoleControl, TRUE) != 0;
  static_cast<void>(registered);
}

bool CloseConsoleAsWindowsDoes() {
  BOOL returned = FALSE;
  std::thread handler([&returned] { returned = ConsoleControl(CTRL_CLOSE_EVENT); });
  handler.join();
  return returned == TRUE;
}

bool RandomBytes(uint8_t* buffer, std::size_t size) {
  while (size > 0) {
    const ULONG chunk = static_cast<ULONG>(size < 0x10000000 ? size : 0x10000000);
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, buffer, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      return false;
    }
    buffer += chunk;
    size -= chunk;
  }
  return true;
}

bool OpenInBrowser(const std::string& url) {
  const std::wstring address = WideFromUtf8(url);
  // Above 32: started.
  return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", address.c_str(), nullptr,
                                                 nullptr, SW_SHOWNORMAL)) > 32;
}

}  // namespace platform
