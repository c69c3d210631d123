#pragma once
// Private files of the data folder (keystore, session, generated passwords) and the folders
// that hold them. Nothing here follows a symbolic link in the file's own place, and nothing is
// read from a file that is not a regular file of bounded size: a FIFO, a device or a link
// planted in the data folder fails at once instead of hanging or reading without end.
//
//   auto text = platform::read_private_file(dir / "session.json", 4096);
//   if (!text && text.error().missing()) ...            // no file: nothing to restore
//   platform::write_private_file(dir / "session.json", json, platform::WriteMode::Replace);
//
// Writing goes to a fresh temporary file beside the target (mode 0600, O_EXCL), which is
// synced, renamed into place and followed by a sync of the folder: a crash leaves either the
// old file or the new one, never a part of one. `CreateNew` never replaces a file that is
// already there (the error then reports `exists()`).

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace dorvant::platform {

struct FileError {
  enum class Refused { No, NotRegular, TooLarge };
  int error_number = 0;  // errno of the failed call; 0 when the file was refused
  std::string message;
  Refused refused = Refused::No;

  bool missing() const;
  bool exists() const;
};

enum class WriteMode { Replace, CreateNew };

// Creates the folder and its missing parents with mode 0700; existing folders keep their mode.
std::expected<void, FileError> create_private_dirs(const std::filesystem::path& dir);

// A private file written and synced under a temporary name beside its target, waiting to be
// moved into place; removed on destruction unless published or kept.
class PendingFile {
 public:
  static std::expected<PendingFile, FileError> prepare(const std::filesystem::path& path, std::string_view bytes);
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  ~PendingFile();

  // Moves the file into place and syncs the folder.
  std::expected<void, FileError> publish(WriteMode mode);
  // Leaves the temporary file where it is (its path stays `temp_path()`).
  void keep() { temp_.clear(); }
  const std::filesystem::path& temp_path() const { return kept_path_; }

 private:
  PendingFile(std::filesystem::path path, std::filesystem::path temp)
      : path_(std::move(path)), temp_(temp), kept_path_(std::move(temp)) {}
  std::filesystem::path path_;
  std::filesystem::path temp_;  // empty once published or kept
  std::filesystem::path kept_path_;
};

// Writes `bytes` as the whole content of `path` (mode 0600), atomically.
std::expected<void, FileError> write_private_file(const std::filesystem::path& path, std::string_view bytes,
                                                  WriteMode mode);

// The content of a regular file of at most `max_bytes`, opened without following a link.
std::expected<std::string, FileError> read_private_file(const std::filesystem::path& path, std::size_t max_bytes);

// Creates an empty file of mode 0600 unless one exists (a link in its place is refused).
std::expected<void, FileError> create_private_file(const std::filesystem::path& path);

// Opens a regular file for appending, creating it with mode 0600; never through a link in its
// place, never a FIFO or device. The descriptor, or -1 with errno set.
int open_private_append(const std::filesystem::path& path);

}  // namespace dorvant::platform
