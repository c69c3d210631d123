/*
 * Writes, reads and creates files that only their owner may access. A write goes through
 * PendingFile: prepare puts the bytes into a temporary file beside the target and syncs it, and
 * publish renames it into place, so a reader finds either the old content or the complete new one.
 * A PendingFile that is not published removes its temporary file when destroyed. The opening
 * functions refuse a symbolic link as the last path part and accept only regular files. Failures
 * come back as FileError, or as -1 with errno from open_private_append.
 */
#include "platform/private_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

namespace dorvant::platform {

namespace fs = std::filesystem;

namespace {

FileError failure(std::string what, const fs::path& path) {
  // Copied before the message is built, as the calls that build it may change errno.
  const int e = errno;
  return FileError{e, what + " " + path.string() + ": " + std::strerror(e), FileError::Refused::No};
}

FileError not_regular(const fs::path& path) {
  // The error number is 0 because no system call failed; missing() and exists() are therefore
  // false for a refusal.
  return FileError{0, path.string() + " is not a regular file", FileError::Refused::NotRegular};
}

FileError too_large(const fs::path& path, std::size_t max_bytes) {
  return FileError{0, path.string() + " is larger than " + std::to_string(max_bytes) + " bytes",
                   FileError::Refused::TooLarge};
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor to the caller; the -1 left behind keeps the destructor from closing it as
  // well.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// write may take only part of the bytes, so the loop goes on with the rest. A signal means another
// try; a result of 0 counts as failure, which avoids an endless loop.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A rename survives a power cut only once the folder holding the name is synced. This is best
// effort: errors are ignored, as the new file is already in place.
void sync_folder(const fs::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string temp_name(const fs::path& path) {
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".tmp-%016llx", static_cast<unsigned long long>(gen()));
  // The name stays in the target's folder, since the later rename works only within one file
  // system.
  return path.string() + suffix;
}

}  // namespace

bool FileError::missing() const { return error_number == ENOENT; }
bool FileError::exists() const { return error_number == EEXIST; }

std::expected<void, FileError> create_private_dirs(const fs::path& dir) {
  if (dir.empty()) return {};
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    errno = ENOTDIR;
    return std::unexpected(failure("cannot create folder", dir));
  }
  const auto parent = dir.parent_path();
  // The recursion makes the outermost missing folder first. It ends at a folder that exists, at
  // the empty parent of a relative path, or at the root, which is its own parent.
  if (parent != dir) {
    if (auto made = create_private_dirs(parent); !made) return made;
  }
  // EEXIST is accepted because another process may have made the folder since the check above.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(failure("cannot create folder", dir));
  return {};
}

std::expected<PendingFile, FileError> PendingFile::prepare(const fs::path& path, std::string_view bytes) {
  std::string tmp;
  int raw = -1;
  for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
    tmp = temp_name(path);
    raw = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Only a name that is already taken is worth another random one; other errors would come back
    // each time.
    if (raw < 0 && errno != EEXIST) break;
  }
  if (raw < 0) return std::unexpected(failure("cannot create", tmp));
  // Built before the first write so that each error return below also deletes the temporary file.
  PendingFile pending(path, tmp);
  Fd fd(raw);
  // fchmod sets exactly 0600 whatever the umask took away at creation. The sync has to precede the
  // rename, or a crash could leave the final name on incomplete content.
  const bool ok = ::fchmod(fd.get(), 0600) == 0 && write_all(fd.get(), bytes) && ::fsync(fd.get()) == 0;
  if (!ok) return std::unexpected(failure("cannot write", tmp));
  // Closed by hand because close can still report a write error, which the destructor of Fd would
  // drop.
  if (::close(fd.release()) != 0) return std::unexpected(failure("cannot write", tmp));
  return pending;
}

// The source must end up with an empty temp_, or its destructor would delete the file the new
// object now owns.
PendingFile::PendingFile(PendingFile&& other) noexcept
    : path_(std::move(other.path_)), temp_(std::exchange(other.temp_, {})), kept_path_(std::move(other.kept_path_)) {}

PendingFile::~PendingFile() {
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

std::expected<void, FileError> PendingFile::publish(WriteMode mode) {
  // With CreateNew an existing target makes the rename fail with EEXIST, in one step with no gap
  // between check and move.
  const unsigned flags = mode == WriteMode::CreateNew ? RENAME_NOREPLACE : 0;
  if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path_.c_str(), flags) != 0) {
    return std::unexpected(failure("cannot move the new file into", path_));
  }
  // The temporary name is gone after the rename, so the destructor must not unlink it.
  temp_.clear();
  sync_folder(path_.parent_path());
  return {};
}

std::expected<void, FileError> write_private_file(const fs::path& path, std::string_view bytes, WriteMode mode) {
  auto pending = PendingFile::prepare(path, bytes);
  if (!pending) return std::unexpected(std::move(pending.error()));
  return pending->publish(mode);
}

std::expected<std::string, FileError> read_private_file(const fs::path& path, std::size_t max_bytes) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(failure("cannot open", path));
  struct stat st {};
  // Asks the open descriptor, not the path, so type and size belong to the very file that is read.
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(failure("cannot read", path));
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular(path));
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
    return std::unexpected(too_large(path, max_bytes));
  }
  // Room for the size the file has now (and one byte to see it grow), not for the bound: a
  // picture read for every receipt should not cost the largest one allowed.
  std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    if (got == text.size()) {
      if (got > max_bytes) break;
      // For a size of 10 and a bound of 100 the buffer starts at 11 and grows to 22, 44, 88 and at
      // last 101. The one byte above the bound shows that a growing file has become too large.
      text.resize(std::min(max_bytes + 1, text.size() * 2));
    }
    const auto n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(failure("cannot read", path));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > max_bytes) {
    return std::unexpected(too_large(path, max_bytes));
  }
  text.resize(got);
  return text;
}

std::expected<void, FileError> create_private_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  // A regular file that is already there counts as success, with content and mode untouched; lstat
  // makes a link fail the type check.
  if (errno != EEXIST) return std::unexpected(failure("cannot create", path));
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(failure("cannot inspect", path));
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular(path));
  return {};
}

// The caller owns the returned descriptor and must close it. 0600 applies only to a file created
// here. O_NONBLOCK makes a FIFO without a reader fail at once instead of blocking.
int open_private_append(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (fd.get() < 0) return -1;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  return fd.release();
}

}  // namespace dorvant::platform
