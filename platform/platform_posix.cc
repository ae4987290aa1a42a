// POSIX form of the platform layer.
#include <fcntl.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/console_close.h"
#include "platform/platform.h"

namespace platform {
namespace {

// The tool's paths separate with backslashes; here the separator is '/'.
std::string NativePath(const char* path) {
  std::string native(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file that path names in the end, through any symbolic link, so that a
// link stays in place and the file it names is replaced; the path itself
// when that cannot be found.
std::string FinalPath(const char* path) {
  std::string target = NativePath(path);
  if (char* real = ::realpath(target.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  return target;
}

bool WriteAll(int fd, const uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// The process id in the names of temporary files, asked for once.
const std::string& ProcessTag() {
  static const std::string tag = std::to_string(::getpid());
  return tag;
}

// Creates a new, empty file beside target for writing, under a name of this
// process's own that no other entry has (O_EXCL), with the permissions mode
// as the umask leaves them; puts its name into *temporary. Returns -1 when
// none can be made.
int CreateTemporaryBeside(const std::string& target, mode_t mode, std::string* temporary) {
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temporary = target + ".tmp" + ProcessTag() + "-" + std::to_string(serial++);
    const int fd = ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Whether the entry that info describes (at native) cannot be written over:
// no plain file, no write permission bit at all (so that it counts as
// read-only even for root, as the read-only attribute does for everybody on
// Windows), or no right for this user.
bool ReadOnly(const std::string& native, const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return true;
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return ::access(native.c_str(), W_OK) != 0;
}

// Gives the new file at fd the permissions of the file it replaces (when
// there is one), writes the bytes, flushes them to disk, closes it and puts
// it in target's place. On any failure the new file is removed.
bool FillAndRename(int fd, const std::string& temporary, const std::string& target,
                   const uint8_t* bytes, std::size_t size, const struct stat* replaced) {
  bool ok = replaced == nullptr || ::fchmod(fd, replaced->st_mode & 07777) == 0;
  ok = ok && WriteAll(fd, bytes, size) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

// Makes the rename of an entry of this folder durable. A failure here is no
// failure of the write: the new file is in place either way.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    static_cast<void>(::fsync(fd));
    ::close(fd);
  }
}

}  // namespace

std::string ExecutableFolder() {
  char buffer[4096];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return std::string();
  return FolderOf(std::string(buffer, static_cast<std::size_t>(length)));
}

std::string UserLanguageTag() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

void MakeExecutableFolderCurrent() {
  const std::string folder = ExecutableFolder();
  if (!folder.empty()) static_cast<void>(::chdir(folder.c_str()));
}

bool EntryExists(const char* path) {
  // lstat, as GetFileAttributesW describes a symbolic link itself: a link
  // is an entry even when what it points to is gone.
  struct stat info;
  return ::lstat(NativePath(path).c_str(), &info) == 0;
}

std::FILE* OpenForReading(const char* path) {
  std::FILE* file = std::fopen(NativePath(path).c_str(), "rb");
  if (file == nullptr) return nullptr;
  // fopen succeeds on a folder here; on Windows a folder cannot be opened.
  struct stat info;
  if (::fstat(::fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

int64_t FileLength(std::FILE* file) {
  if (::fseeko(file, 0, SEEK_END) != 0) return -1;
  return static_cast<int64_t>(::ftello(file));
}

FileHead ReadFileHead(const char* path, uint8_t* buffer, std::size_t capacity) {
  // The native path in a buffer on the stack when it fits, as a bitmap's
  // path does: no allocation for each file.
  char short_path[64];
  std::string long_path;
  const char* native = short_path;
  if (std::strlen(path) < sizeof short_path) {
    std::size_t i = 0;
    for (; path[i] != '\0'; ++i) short_path[i] = path[i] == '\\' ? '/' : path[i];
    short_path[i] = '\0';
  } else {
    long_path = NativePath(path);
    native = long_path.c_str();
  }
  // O_NONBLOCK, so that a FIFO opens at once instead of waiting for a
  // writer; it is then refused like every entry that is not a plain file.
  const int fd = ::open(native, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // The opening has failed: whether the entry is there at all (a link
    // whose target is gone, say) is the existence test's answer.
    return {EntryExists(path) ? FileHead::kNotOpened : FileHead::kMissing, 0, -1};
  }
  FileHead head{FileHead::kNotOpened, 0, -1};
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    head.outcome = FileHead::kRead;
    head.length = static_cast<int64_t>(info.st_size);
    // Reads until the buffer is full or the file's length, as fstat gave
    // it, is reached, so that a file shorter than the buffer takes one read
    // and no second one to find its end; a failed read or an early end
    // keeps what was read.
    const auto expected = static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0);
    while (head.bytes_read < capacity && head.bytes_read < expected) {
      const ssize_t got = ::read(fd, buffer + head.bytes_read, capacity - head.bytes_read);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      head.bytes_read += static_cast<std::size_t>(got);
    }
  }
  ::close(fd);
  return head;
}

bool IsReadOnly(const char* path) {
  const std::string native = NativePath(path);
  struct stat info;
  return ::stat(native.c_str(), &info) != 0 || ReadOnly(native, info);
}

uint64_t ProcessId() { return static_cast<uint64_t>(::getpid()); }

bool ProcessRunning(uint64_t id) {
  const auto pid = static_cast<pid_t>(id);
  if (pid <= 0 || static_cast<uint64_t>(pid) != id) return false;
  // EPERM: it runs, as another user's.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool ReplaceFileAtomically(const char* path, const uint8_t* bytes, std::size_t size) {
  // A bank reached through a symbolic link is replaced where it lies, and
  // the link stays.
  const std::string target = FinalPath(path);
  struct stat info;
  if (::stat(target.c_str(), &info) != 0) return false;
  RemoveStaleTemporaryFiles(target);

  // Readable by nobody else until it has the bank's own permissions.
  std::string temporary;
  const int fd = CreateTemporaryBeside(target, 0600, &temporary);
  if (fd < 0) return false;
  // Keeping the owner needs rights the user may not have; that is no fault.
  static_cast<void>(::fchown(fd, info.st_uid, info.st_gid));
  if (!FillAndRename(fd, temporary, target, bytes, size, &info)) return false;
  SyncFolder(FolderOf(target));
  return true;
}

namespace {

/// bytes as the file at target: a new temporary file beside it, renamed
/// over it, with the permissions of replaced (the file there) when there is
/// one, else those that the umask gives a new file. The folder is not
/// flushed after the rename: the file is whole either way, old or new, and
/// a run that writes hundreds of files would wait for the disk once for
/// each of them.
bool WriteThroughTemporary(const std::string& target, const struct stat* replaced,
                           const uint8_t* bytes, std::size_t size) {
  RemoveStaleTemporaryFiles(target);
  std::string temporary;
  const int fd = CreateTemporaryBeside(target, 0666, &temporary);
  if (fd < 0) return false;
  return FillAndRename(fd, temporary, target, bytes, size, replaced);
}

}  // namespace

bool WriteFileAtomically(const char* path, const uint8_t* bytes, std::size_t size) {
  // A file reached through a symbolic link is written where it lies, as the
  // bank is.
  const std::string target = FinalPath(path);
  struct stat info;
  const bool replacing = ::stat(target.c_str(), &info) == 0;
  if (replacing && ReadOnly(target, info)) return false;
  return WriteThroughTemporary(target, replacing ? &info : nullptr, bytes, size);
}

bool IsLink(const std::string& path) {
  struct stat info;
  return ::lstat(NativePath(path.c_str()).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool WriteOwnFileAtomically(const char* path, const uint8_t* bytes, std::size_t size) {
  // The entry at path itself, never what a link there names.
  const std::string target = NativePath(path);
  struct stat info;
  const bool replacing = ::lstat(target.c_str(), &info) == 0;
  if (replacing && ReadOnly(target, info)) return false;
  // O_EXCL in CreateTemporaryBeside: a link at the temporary file's name
  // is not followed either. A link planted at path meanwhile is replaced
  // by the rename, not written through.
  return WriteThroughTemporary(target, replacing ? &info : nullptr, bytes, size);
}

bool RemoveOwnFile(const std::string& path) {
  const std::string native = NativePath(path.c_str());
  struct stat info;
  if (::lstat(native.c_str(), &info) != 0) return errno == ENOENT;
  return S_ISREG(info.st_mode) && ::unlink(native.c_str()) == 0;
}

bool RenameOwnFile(const std::string& from, const std::string& to) {
  const std::string source = NativePath(from.c_str()), target = NativePath(to.c_str());
  struct stat info;
  if (::lstat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (::lstat(target.c_str(), &info) == 0 || errno != ENOENT) return false;
  return ::rename(source.c_str(), target.c_str()) == 0;
}

namespace {

// Flushes every file of the file system that the open folder lies on.
// Only Linux has such a call (syncfs); elsewhere no folder is opened for
// it, and each file of a batch is flushed as it is written.
bool FlushFileSystem(int folder_fd) {
#ifdef __linux__
  return ::syncfs(folder_fd) == 0;
#else
  static_cast<void>(folder_fd);
  return false;
#endif
}

}  // namespace

AtomicFileBatch::~AtomicFileBatch() {
  Discard(0);
  for (intptr_t fd : folder_handles_) {
    if (fd >= 0) ::close(static_cast<int>(fd));
  }
}

void AtomicFileBatch::Discard(std::size_t first) {
  for (std::size_t i = first; i < pending_.size(); ++i) ::unlink(pending_[i].temporary.c_str());
  pending_.resize(first < pending_.size() ? first : pending_.size());
}

bool AtomicFileBatch::Add(const char* path, const uint8_t* bytes, std::size_t size) {
  // Only a symbolic link is resolved, so that it stays in place and the
  // file it names is replaced: a plain name needs no walk along its path.
  std::string target = NativePath(path);
  struct stat info;
  bool replacing = ::lstat(target.c_str(), &info) == 0;
  if (replacing && S_ISLNK(info.st_mode)) {
    target = FinalPath(path);
    replacing = ::stat(target.c_str(), &info) == 0;
  }
  if (replacing && ReadOnly(target, info)) return false;

  // The folder's file system is flushed once at Commit, through a handle
  // opened before the first write into it, so that the flush reports the
  // write-back errors of every file written there since.
  const std::string folder = FolderOf(target);
  std::size_t slot = 0;
  while (slot < folders_.size() && folders_[slot] != folder) ++slot;
  if (slot == folders_.size()) {
#ifdef __linux__
    const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#else
    const int folder_fd = -1;
#endif
    folders_.push_back(folder);
    folder_handles_.push_back(folder_fd);
  }
  const bool flush_now = folder_handles_[slot] < 0;

  std::string temporary;
  const int fd = CreateTemporaryBeside(target, 0666, &temporary);
  if (fd < 0) return false;
  bool ok = !replacing || ::fchmod(fd, info.st_mode & 07777) == 0;
  ok = ok && WriteAll(fd, bytes, size) && (!flush_now || ::fsync(fd) == 0);
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  pending_.push_back({std::move(temporary), std::move(target), -1});
  return true;
}

std::size_t AtomicFileBatch::Commit() {
  // One flush for each file system, however many folders lie on it.
  bool flushed = true;
  std::vector<dev_t> devices;
  for (intptr_t fd : folder_handles_) {
    if (fd < 0) continue;
    struct stat info;
    const bool known = ::fstat(static_cast<int>(fd), &info) == 0;
    bool seen = false;
    for (dev_t device : devices) seen = seen || (known && device == info.st_dev);
    if (!seen) {
      flushed = FlushFileSystem(static_cast<int>(fd)) && flushed;
      if (known) devices.push_back(info.st_dev);
    }
    ::close(static_cast<int>(fd));
  }
  folder_handles_.clear();
  folders_.clear();
  if (!flushed) {
    Discard(0);
    return 0;
  }
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    if (::rename(pending_[i].temporary.c_str(), pending_[i].target.c_str()) != 0) {
      Discard(i);
      pending_.clear();
      return i;
    }
  }
  const std::size_t placed = pending_.size();
  pending_.clear();
  return placed;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv, std::vector<std::string>*) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// A terminal shows the bytes as its locale says.
void Print(std::FILE* stream, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stream, format, arguments);
  va_end(arguments);
}

bool StandardInputIsConsole() { return ::isatty(STDIN_FILENO) == 1; }

// A terminal outlives the programs started in it.
bool OwnsConsole() { return false; }

void WaitForEnterInOwnConsole(const std::string&) {}

// A terminal's hang-up is SIGHUP, which the program handles itself.
void detail::RegisterConsoleCloseHandler() {}

bool CloseConsoleAsWindowsDoes() {
  std::thread handler(detail::RunConsoleClose);
  handler.join();
  return true;
}

bool RandomBytes(uint8_t* buffer, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = getrandom(buffer + filled, size - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

bool OpenInBrowser(const std::string& url) {
  // The address goes to xdg-open as one argument, never through a shell.
  // Its output would mix with the studio's own lines.
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char program[] = "xdg-open";
  std::string address = url;
  char* arguments[] = {program, address.data(), nullptr};
  pid_t child = 0;
  const int failed = posix_spawnp(&child, program, &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return false;
  // xdg-open ends once the browser is asked; its exit is collected aside.
  std::thread([child] { waitpid(child, nullptr, 0); }).detach();
  return true;
}

}  // namespace platform
