/*
 * Opens files and makes folders below a root descriptor while refusing links on the way. A
 * relative path is first checked as text, then resolved by openat2 or, where that is unavailable
 * or switched off, by opening one part after another. Both ways report a link as ELOOP, so callers
 * need not know which one ran. Each folder reached is held as a descriptor and the next name is
 * looked up from it, so renaming a parent cannot redirect the walk.
 */
#include "desktop/beneath.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "shared/types/try.hpp"

namespace dorvant::desktop {
namespace {

std::atomic<BeneathWay> g_beneath_way{BeneathWay::kOpenat2WhenThere};
// Set at the first ENOSYS and not cleared here, so later calls skip a system call the kernel
// lacks.
std::atomic<bool> g_openat2_missing{false};

std::vector<std::string_view> beneath_parts(std::string_view relative) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The `<=` keeps a trailing empty part: "a/" gives "a" and "", and an empty path gives one "".
  // beneath_relative_ok relies on seeing these to refuse such paths.
  while (start <= relative.size()) {
    auto end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    parts.push_back(relative.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool beneath_relative_ok(std::string_view relative) {
  // A NUL would cut the name short once it is passed as a C string, so the path opened would
  // differ from the one checked.
  if (relative.empty() || relative.find('\0') != std::string_view::npos) return false;
  for (auto part : beneath_parts(relative))
    if (part.empty() || part == "." || part == "..") return false;
  return true;
}

std::expected<FileDescriptor, int> descriptor_copy(int fd) {
  // A duplicate is owned and closed by the FileDescriptor, while the caller's own `fd` stays open.
  FileDescriptor copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (copy.get() < 0) return std::unexpected(errno);
  return copy;
}

// ELOOP when `name` in `dir` is a link (a refused open says so whatever the way), else `error`.
int link_or_error(int dir, const std::string& name, int error) {
  // The original errno arrives as `error`, because fstatat may overwrite errno.
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) return ELOOP;
  return error;
}

std::expected<FileDescriptor, int> open_with_openat2(int root, std::string_view relative, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  // openat ignores a mode it has no use for, but openat2 answers EINVAL, so the mode is zeroed
  // when none of these bits is set.
  how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const std::string path(relative);
  long fd = -1;
  // EAGAIN means the kernel could not vouch for the path, for instance during a concurrent rename;
  // like EINTR, it is retried without a limit.
  do {
    fd = ::syscall(SYS_openat2, root, path.c_str(), &how, sizeof how);
  } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
  if (fd < 0) return std::unexpected(errno);
  return FileDescriptor(static_cast<int>(fd));
}

// The folder of every part but the last, each opened below the one before without following a
// link; the descriptor of the last folder.
std::expected<FileDescriptor, int> walk_folders(int root, const std::vector<std::string_view>& parts,
                                                std::size_t count) {
  // With `count` 0 this copy of the root is the result, which is the case of a path with a single
  // part.
  auto here = descriptor_copy(root);
  if (!here) return here;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name(parts[i]);
    FileDescriptor next(::openat(here->get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Opening a link with O_DIRECTORY and O_NOFOLLOW can fail with ENOTDIR; link_or_error turns
    // that into the ELOOP that openat2 gives.
    if (next.get() < 0) return std::unexpected(link_or_error(here->get(), name, errno));
    *here = std::move(next);
  }
  return here;
}

std::expected<FileDescriptor, int> open_part_by_part(int root, std::string_view relative, int flags, mode_t mode) {
  const auto parts = beneath_parts(relative);
  // For "exports/r.csv" the walk opens "exports", and "r.csv" is then opened with the caller's
  // flags. The path was checked before, so there is at least one part.
  const auto folder = DORVANT_TRY(walk_folders(root, parts, parts.size() - 1));
  const std::string last(parts.back());
  int fd = -1;
  do {
    fd = ::openat(folder.get(), last.c_str(), flags | O_NOFOLLOW, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(link_or_error(folder.get(), last, errno));
  FileDescriptor opened(fd);
  // O_PATH with O_NOFOLLOW opens a link itself; openat2 refuses it, and so does this way.
  struct stat st {};
  if ((flags & O_PATH) != 0 && ::fstat(opened.get(), &st) == 0 && S_ISLNK(st.st_mode)) return std::unexpected(ELOOP);
  return opened;
}

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed before the new one is taken; without the self-test
    // above, a self-move would close the descriptor it should keep.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void set_beneath_way(BeneathWay way) { g_beneath_way = way; }

std::expected<FileDescriptor, int> open_folder(const std::filesystem::path& folder) {
  FileDescriptor fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(errno);
  return fd;
}

std::expected<FileDescriptor, int> open_beneath(int root, std::string_view relative, int flags, mode_t mode) {
  if (!beneath_relative_ok(relative)) return std::unexpected(EINVAL);
  flags |= O_CLOEXEC;
  if (g_beneath_way.load() == BeneathWay::kOpenat2WhenThere && !g_openat2_missing.load()) {
    auto opened = open_with_openat2(root, relative, flags, mode);
    // Only ENOSYS leads to the other way. Any other error, such as ELOOP or ENOENT, is the answer
    // itself.
    if (opened || opened.error() != ENOSYS) return opened;
    g_openat2_missing = true;
  }
  return open_part_by_part(root, relative, flags, mode);
}

std::expected<void, int> make_folder_beneath(int root, std::string_view relative, bool parents) {
  if (!beneath_relative_ok(relative)) return std::unexpected(EINVAL);
  const auto parts = beneath_parts(relative);
  if (!parents) {
    // For "a/b/c" the folder "a/b" must already exist and only "c" is made; a name without a slash
    // is made directly in the root. An existing "c" is an EEXIST error here.
    const auto slash = relative.rfind('/');
    const auto folder = DORVANT_TRY(slash == std::string_view::npos
                                        ? descriptor_copy(root)
                                        : open_beneath(root, relative.substr(0, slash), O_PATH | O_DIRECTORY));
    if (::mkdirat(folder.get(), std::string(parts.back()).c_str(), 0777) != 0) return std::unexpected(errno);
    return {};
  }
  auto here = DORVANT_TRY(descriptor_copy(root));
  for (auto part : parts) {
    const std::string name(part);
    // EEXIST says only that the name is taken, perhaps by another process a moment ago. The open
    // that follows decides: a folder passes, a plain file gives ENOTDIR and a link gives ELOOP.
    // Folders made before a failure are left in place.
    if (::mkdirat(here.get(), name.c_str(), 0777) != 0 && errno != EEXIST) return std::unexpected(errno);
    FileDescriptor next(::openat(here.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return std::unexpected(link_or_error(here.get(), name, errno));
    here = std::move(next);
  }
  return {};
}

}  // namespace dorvant::desktop
