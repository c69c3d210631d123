#pragma once
// Files and folders below a trusted folder, opened once and never through a link: the page's
// file calls name a path inside a scope, and another process may swap a part of it for a link
// at any moment, so nothing is looked up twice by name. Each call resolves the path below the
// folder's descriptor with no link followed anywhere (openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS; where the kernel has no openat2, openat one part at a time with
// O_NOFOLLOW), and the caller checks and uses the descriptor it got.
//
//   auto root = open_folder("/home/op/Downloads");                 // the trusted folder itself
//   auto file = open_beneath(root->get(), "exports/r.csv", O_WRONLY | O_CREAT, 0666);
//
// Errors are errno values: ELOOP when a link lies on the way, ENOENT, ENOTDIR, EACCES, ...

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string_view>
#include <utility>

namespace dorvant::desktop {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// How a path below a folder is resolved: openat2 when the kernel has it, else part by part;
// the tests force the part-by-part way to check it too.
enum class BeneathWay { kOpenat2WhenThere, kPartByPart };
void set_beneath_way(BeneathWay way);

// The trusted folder itself (links in its own path followed), as a descriptor to open below.
std::expected<FileDescriptor, int> open_folder(const std::filesystem::path& folder);

// `relative` ("a/b/c": no empty, "." or ".." part, no leading "/") below `root`, opened with
// `flags` (O_CLOEXEC always added; O_CREAT takes `mode`). No link is followed, the last part's
// neither.
std::expected<FileDescriptor, int> open_beneath(int root, std::string_view relative, int flags, mode_t mode = 0);

// Makes the folder `relative` below `root`; with `parents` also its missing parents, and an
// existing folder is no error then. No link is followed.
std::expected<void, int> make_folder_beneath(int root, std::string_view relative, bool parents);

}  // namespace dorvant::desktop
