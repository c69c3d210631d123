/*
 * Brings product pictures into a per-product folder, from a file on disk or from base64 text, and
 * resolves or deletes stored ones. Both ways in check the product id, size and content before they
 * ask for the folder, then create a file under a fresh UUID name and return its relative and
 * absolute path. Stored relative paths come back through is_safe_image_path before they are joined
 * to the data folder. Links are refused or not followed where a file or folder is opened, since a
 * name check alone says nothing about what the name leads to.
 */
#include "usecases/catalogue/product_image_usecases.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/private_file.hpp"
#include "repositories/catalogue/catalogue_errors.hpp"
#include "shared/types/bytes.hpp"
#include "shared/types/ids.hpp"

namespace dorvant::usecases {

namespace {

namespace fs = std::filesystem;
using types::AppError;

// Counts as managed, so the migration keeps such entries, but is_safe_image_path does not accept
// it for resolving or deleting.
constexpr std::string_view kLegacyPrefix = "product_image_paths/";

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Only the text after the last dot counts, in any case: "a.tar.PNG" passes, while ".png" and "png"
// have no extension and fail.
bool picture_extension(const fs::path& path) {
  static constexpr std::array<std::string_view, 6> kPictures = {"jpg", "jpeg", "png", "gif", "webp", "bmp"};
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string ext = lower(std::string_view(name).substr(dot + 1));
  return std::find(kPictures.begin(), kPictures.end(), ext) != kPictures.end();
}

// A BMP file header: "BM", then after the file size, the reserved bytes and the data offset the
// size of one of the known information headers (two bytes alone start many a text file).
bool bmp_signature(std::string_view head) {
  // 18 bytes are the 14-byte file header plus the 4-byte size that is read from offset 14.
  if (head.size() < 18 || !head.starts_with("BM")) return false;
  std::uint32_t info_size = 0;
  // The size is little-endian: bytes 28 00 00 00 (hex) give 0x28 = 40, one of the accepted values.
  for (std::size_t i = 0; i < 4; ++i) info_size |= std::uint32_t{static_cast<unsigned char>(head[14 + i])} << (8 * i);
  return info_size == 12 || info_size == 16 || info_size == 40 || info_size == 52 || info_size == 56 ||
         info_size == 64 || info_size == 108 || info_size == 124;
}

// The first bytes of JPEG, PNG, GIF, WebP or BMP.
bool picture_signature(std::string_view head) {
  return head.starts_with("\xFF\xD8\xFF") || head.starts_with("\x89PNG\r\n\x1A\n") || head.starts_with("GIF87a") ||
         head.starts_with("GIF89a") || (head.starts_with("RIFF") && head.size() >= 12 && head.substr(8, 4) == "WEBP") ||
         bmp_signature(head);
}

// The extension a picture's first bytes name, none for anything else.
std::optional<std::string_view> picture_kind(std::string_view head) {
  // The full signature is tested once here, so the short prefixes below only tell the formats
  // apart: a RIFF that gets this far is known to be WEBP.
  if (!picture_signature(head)) return std::nullopt;
  if (head.starts_with("\xFF\xD8\xFF")) return "jpg";
  if (head.starts_with("\x89PNG")) return "png";
  if (head.starts_with("GIF8")) return "gif";
  if (head.starts_with("RIFF")) return "webp";
  return "bmp";
}

// Resolves links and ".." first, then compares whole path components. With folder /d/app, /d/app/x
// is inside but /d/app2/x is not, which a plain text prefix would have let through. The folder
// itself counts as inside.
bool inside(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  const auto p = fs::weakly_canonical(path, ec);
  const auto f = fs::weakly_canonical(folder, ec);
  auto [fi, pi] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
  return fi == f.end();
}

// lstat describes the link and not its target, so a link to a directory is not a real directory
// here.
bool real_directory(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string system_text(int error_number) { return std::error_code(error_number, std::system_category()).message(); }

// Writes every byte to `fd`; the system's text on failure.
std::optional<std::string> write_all(int fd, std::string_view bytes) {
  // write may take fewer bytes than offered, so `done` moves on by what was taken and the rest is
  // offered again. An interrupted call is repeated.
  for (std::size_t done = 0; done < bytes.size();) {
    const auto w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return system_text(errno);
    if (w == 0) return std::string("short write");
    done += static_cast<std::size_t>(w);
  }
  return std::nullopt;
}

// The product's own folder below `images`, or the General error naming it.
types::Result<fs::path> picture_folder(const fs::path& images, std::string_view product_id) {
  if (auto folder = product_image_folder(images, product_id)) return *folder;
  return std::unexpected(AppError::General("Failed to create product directory: " + (images / product_id).string() +
                                           " is not a folder of its own below product_images"));
}

}  // namespace

// Ensures the images folder exists and returns its path. Whatever already stands there is returned
// as it is; product_image_folder later rejects it unless it is a real directory.
types::Result<fs::path> product_images_dir(const fs::path& data_dir) {
  if (data_dir.empty())
    return std::unexpected(AppError::General("Failed to resolve app data directory: no application data folder"));
  const fs::path images = data_dir / kProductImagesFolder;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(images, ec))) return images;
  if (auto made = platform::create_private_dirs(images); !made)
    return std::unexpected(AppError::General("Failed to create product_images directory: " + made.error().message));
  return images;
}

// Splits at both slash kinds, so "C:\pics\a.PNG" gives "PNG" with its case kept. A dot in a folder
// name does not count: "/a.b/photo" gives "jpg", and so does ".hidden".
std::string image_extension_or_jpg(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "jpg";
  return std::string(name.substr(dot + 1));
}

// Tests the prefix only and says nothing about the rest of the path; is_safe_image_path is the
// test needed before file access.
bool is_managed_image_path(std::string_view text) {
  return text.starts_with(kImagesPrefix) || text.starts_with(kLegacyPrefix);
}

// After the prefix each part between slashes must be a real name: "p/a.png" passes, while
// "p/../a.png", "p//a.png" and "p/" fail. This keeps the joined path from climbing out by its
// text; links on disk are a separate check.
bool is_safe_image_path(std::string_view text) {
  if (!text.starts_with(kImagesPrefix)) return false;
  std::string_view rest = text.substr(kImagesPrefix.size());
  // The explicit length 3 keeps the NUL in the searched set; without it the view would end before
  // that character.
  if (rest.empty() || rest.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
  while (true) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    rest.remove_prefix(slash + 1);
  }
}

// Without separators in the allowed set an id can name just one level below the images folder. 255
// is the usual limit for one file name.
bool is_plain_folder_name(std::string_view id) {
  if (id.empty() || id.size() > 255 || id == "." || id == "..") return false;
  return std::all_of(id.begin(), id.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

// Creates the folder if needed, then judges what is really on disk, so a folder that existed
// before gets the same checks as a new one. Callers get a path only when all of them hold.
std::optional<fs::path> product_image_folder(const fs::path& images, std::string_view product_id) {
  if (!is_plain_folder_name(product_id)) return std::nullopt;
  const fs::path folder = images / product_id;
  std::error_code ec;
  // A folder that could not be made fails the check below.
  (void)platform::create_private_dirs(folder);
  if (!real_directory(images) || !real_directory(folder)) return std::nullopt;
  const auto canonical_images = fs::canonical(images, ec);
  if (ec) return std::nullopt;
  const auto canonical_folder = fs::canonical(folder, ec);
  // Equality with the parent demands exactly one level: a folder that resolves deeper or elsewhere
  // is refused.
  if (ec || canonical_folder.parent_path() != canonical_images) return std::nullopt;
  return folder;
}

// The name and location are checked first, then the file is opened and everything else is asked of
// the descriptor. Size, type and content therefore belong to the very file that copy_to reads,
// even if the path is replaced meanwhile.
std::optional<PictureFile> PictureFile::open(const fs::path& path, const fs::path& data_dir, bool check_content) {
  if (!picture_extension(path) || inside(path, data_dir)) return std::nullopt;
  // O_NONBLOCK: a FIFO in the file's place must not hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // Owns the descriptor from here on, so each early return below closes it.
  PictureFile file(fd);
  struct stat st {};
  // O_NOFOLLOW already refused a link in the last place; this refuses directories, devices and
  // pipes.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  file.size_ = static_cast<std::uint64_t>(st.st_size);
  if (check_content) {
    // 18 bytes cover the longest signature test, the BMP one. A shorter file gives a smaller `n`
    // and is judged by what it has.
    std::array<char, 18> head{};
    const auto n = ::pread(fd, head.data(), head.size(), 0);
    if (n <= 0 || !picture_signature(std::string_view(head.data(), static_cast<std::size_t>(n)))) return std::nullopt;
  }
  return file;
}

PictureFile::~PictureFile() {
  // A negative `fd_` stands for no open file.
  if (fd_ >= 0) ::close(fd_);
}

// Returns nothing on success and the error text on failure, so a true result in a caller's `if`
// means the copy failed.
std::optional<std::string> PictureFile::copy_to(const fs::path& target, std::uint64_t max_bytes) const {
  // O_EXCL makes an existing target an error. The unlink below can thus only concern a file that
  // this call created, never an older picture.
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) return system_text(errno);
  std::optional<std::string> failure;
  std::array<char, std::size_t{64} * 1024> buffer{};
  off_t offset = 0;
  while (!failure) {
    // The offset is passed explicitly, so the descriptor's own position is neither used nor moved
    // and a copy starts at byte 0.
    const auto n = ::pread(fd_, buffer.data(), buffer.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failure = system_text(errno);
    if (n <= 0) break;
    offset += n;
    // The size taken at open may be out of date if the file grew. Counting before the write keeps
    // the target from ever exceeding `max_bytes`.
    if (static_cast<std::uint64_t>(offset) > max_bytes) {
      failure = "the file holds more than " + std::to_string(max_bytes) + " bytes";
      break;
    }
    failure = write_all(out, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  // close can be the first call to report a write error, so its result counts, but an earlier
  // failure keeps its own text.
  if (::close(out) != 0 && !failure) failure = system_text(errno);
  if (failure) ::unlink(target.c_str());
  return failure;
}

// Nothing is created for the product until the id, source, content and size have passed; the
// images folder itself is ensured first.
types::Result<records::ImagePaths> copy_product_image(const fs::path& data_dir,
                                                      const records::CopyProductImageDTO& dto) {
  const auto images = DORVANT_TRY(product_images_dir(data_dir));
  if (!types::is_uuid_text(dto.product_id))
    return std::unexpected(AppError::Validation(error_codes::kInvalidProductId));
  std::error_code ec;
  const fs::path source = dto.source_path;
  if (dto.source_path.empty() || !fs::exists(fs::symlink_status(source, ec)))
    return std::unexpected(AppError::General("Source image file not found: " + dto.source_path));
  const auto picture = PictureFile::open(source, data_dir, /*check_content=*/true);
  if (!picture) return std::unexpected(AppError::Validation(error_codes::kNotAnImageFile));
  if (picture->size() > kMaxProductImageBytes)
    return std::unexpected(AppError::Validation(error_codes::kImageTooLarge));
  const auto folder = DORVANT_TRY(picture_folder(images, dto.product_id));
  // The source lends only its extension, case included: "Photo.PNG" becomes "<uuid>.PNG". The UUID
  // keeps equal source names from colliding.
  const std::string name = types::uuid_v4() + "." + image_extension_or_jpg(dto.source_path);
  const fs::path target = folder / name;
  // The limit is given again because the size test above used the value from open.
  if (auto failed = picture->copy_to(target, kMaxProductImageBytes))
    return std::unexpected(AppError::General("Failed to copy image file: " + *failed));
  // The first path is relative to the data folder, the form that resolving and deletion accept;
  // the second is the file's full path.
  return records::ImagePaths{std::string(kImagesPrefix) + dto.product_id + "/" + name, target.string()};
}

types::Result<records::ImagePaths> store_product_image(const fs::path& data_dir,
                                                       const records::StoreProductImageDTO& dto) {
  const auto images = DORVANT_TRY(product_images_dir(data_dir));
  if (!types::is_uuid_text(dto.product_id))
    return std::unexpected(AppError::Validation(error_codes::kInvalidProductId));
  // Four base64 characters carry three bytes: a text longer than the bound's is refused unread.
  if (dto.data.size() / 4 * 3 > kMaxProductImageBytes + 3)
    return std::unexpected(AppError::Validation(error_codes::kImageTooLarge));
  const auto bytes = types::base64_decode(dto.data);
  if (!bytes) return std::unexpected(AppError::Validation(error_codes::kNotAnImageFile));
  // The length test above only estimates: "QQ==" counts as three bytes but holds one. The exact
  // size is known after decoding.
  if (bytes->size() > kMaxProductImageBytes) return std::unexpected(AppError::Validation(error_codes::kImageTooLarge));
  const std::string_view content(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  const auto kind = picture_kind(content.substr(0, 12));
  if (!kind) return std::unexpected(AppError::Validation(error_codes::kNotAnImageFile));
  const auto folder = DORVANT_TRY(picture_folder(images, dto.product_id));
  // The extension follows the content, so bytes that begin with the PNG signature are stored as
  // ".png".
  const std::string name = types::uuid_v4() + "." + std::string(*kind);
  const fs::path target = folder / name;
  // Exclusive creation, as in copy_to: a failure after this point may remove the target because it
  // is this call's own file.
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) return std::unexpected(AppError::General("Failed to write image file: " + system_text(errno)));
  auto failure = write_all(out, content);
  if (::close(out) != 0 && !failure) failure = system_text(errno);
  if (failure) {
    ::unlink(target.c_str());
    return std::unexpected(AppError::General("Failed to write image file: " + *failure));
  }
  return records::ImagePaths{std::string(kImagesPrefix) + dto.product_id + "/" + name, target.string()};
}

// Works on the text alone and does not look at the disk, so a path to a missing file still
// resolves.
types::Result<std::string> resolve_product_image_url(const fs::path& data_dir, std::string_view image_path) {
  if (data_dir.empty())
    return std::unexpected(AppError::General("Failed to resolve app data directory: no application data folder"));
  if (!is_safe_image_path(image_path)) return std::unexpected(AppError::Validation(error_codes::kInvalidImagePath));
  return (data_dir / image_path).string();
}

// Deleting a picture that is already gone succeeds, so the call can be repeated. The path has to
// pass as text first and then by where its folder really lies.
types::Result<bool> delete_product_image(const fs::path& data_dir, std::string_view image_path) {
  if (data_dir.empty())
    return std::unexpected(AppError::General("Failed to resolve app data directory: no application data folder"));
  if (!is_safe_image_path(image_path)) return std::unexpected(AppError::Validation(error_codes::kInvalidImagePath));
  const fs::path file = data_dir / image_path;
  // The folders on the way must be real folders below product_images: a link planted there
  // would carry the removal elsewhere.
  if (!inside(file.parent_path(), data_dir / kProductImagesFolder)) {
    return std::unexpected(AppError::Validation(error_codes::kInvalidImagePath));
  }
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return true;  // nothing to delete
  // lstat and unlink act on the last name itself: a link there is removed and its target stays.
  // Directories are refused as an invalid path.
  if (S_ISDIR(st.st_mode)) return std::unexpected(AppError::Validation(error_codes::kInvalidImagePath));
  if (::unlink(file.c_str()) != 0)
    return std::unexpected(AppError::General("Failed to delete image file: " + system_text(errno)));
  return true;
}

}  // namespace dorvant::usecases
