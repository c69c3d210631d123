#pragma once
// Product pictures kept by the core: <data folder>/product_images/<product id>/<uuid>.<ext>.
// A product row stores them as paths relative to the data folder ("product_images/<id>/<file>"),
// which the page resolves to files it may load.
//
//   auto paths = usecases::copy_product_image(app.data_dir, dto);   // {relative_path, absolute_path}
//   auto file = usecases::resolve_product_image_url(app.data_dir, "product_images/<id>/<file>");
//   usecases::delete_product_image(app.data_dir, "product_images/<id>/<file>");
//
// What enters the folder is a picture and nothing else: a regular file (no link in its place)
// with a picture's extension and a picture's first bytes (JPEG, PNG, GIF, WebP, BMP), of at most
// kMaxProductImageBytes, lying outside the data folder, so neither the keystore nor the database can be copied to where
// the page reads. What leaves or is resolved is a stored path below product_images/ whose parts are plain names: no
// "..", ".", empty part, back-slash, drive or absolute path.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "records/catalogue_records.hpp"
#include "records/equipment_records.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::usecases {

inline constexpr std::string_view kProductImagesFolder = "product_images";
// The largest product picture, copied from a file or taken from the page's bytes (8 MiB).
inline constexpr std::size_t kMaxProductImageBytes = std::size_t{8} << 20;
// How a stored picture path inside that folder begins.
inline constexpr std::string_view kImagesPrefix = "product_images/";

// <data_dir>/product_images, created with its parents (mode 0700) when missing; an existing
// entry is accepted as it is. General "Failed to resolve app data directory: {}" without a
// data folder, "Failed to create product_images directory: {}".
types::Result<std::filesystem::path> product_images_dir(const std::filesystem::path& data_dir);

// The text after the last dot of the file name, case kept ("photo.PNG" -> "PNG", "a.tar.gz"
// -> "gz", "name." -> ""); "jpg" when the name has no dot or only a leading one.
std::string image_extension_or_jpg(std::string_view path);

// True for a stored path: beginning with "product_images/" or "product_image_paths/".
bool is_managed_image_path(std::string_view text);

// True for a stored path that file operations may use: "product_images/" followed by one or
// more plain names separated by "/" (none empty, "." or "..", no back-slash, colon or NUL).
bool is_safe_image_path(std::string_view text);

// One plain folder name for a product: letters, digits, "-", "_" and "." only, not "." or
// "..", at most 255 bytes.
bool is_plain_folder_name(std::string_view id);

// The product's folder directly below `images`, created when missing; none when it is not a
// real folder of its own there (a link in its place, or `images` itself a link).
std::optional<std::filesystem::path> product_image_folder(const std::filesystem::path& images,
                                                          std::string_view product_id);

// A picture opened for copying: a regular file reached without following a link in its own
// place. Closes on destruction.
class PictureFile {
 public:
  // The file when it is a regular file outside `data_dir` with a picture's extension (any case:
  // jpg, jpeg, png, gif, webp, bmp) and, when `check_content`, a picture's first bytes.
  static std::optional<PictureFile> open(const std::filesystem::path& path, const std::filesystem::path& data_dir,
                                         bool check_content);
  PictureFile(PictureFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }
  PictureFile& operator=(PictureFile&&) = delete;
  ~PictureFile();

  // The file's size when it was opened.
  std::uint64_t size() const { return size_; }

  // Copies the whole file into a new file `target` (never an existing name, never through a
  // link); a partial copy is removed. The system error text on failure, and a failure too when
  // the file holds more than `max_bytes` (it grew after it was opened).
  std::optional<std::string> copy_to(const std::filesystem::path& target, std::uint64_t max_bytes) const;

 private:
  explicit PictureFile(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Copies the operator's picture into the product's folder under a new "<uuid>.<ext>" name.
// Validation "invalid_product_id" unless the id is a UUID; General "Source image file not
// found: {}" when the file cannot be reached; Validation "not_an_image_file" when it is no
// picture or lies in the data folder; Validation "image_too_large" above kMaxProductImageBytes
// (nothing is copied); General "Failed to create product directory: {}", "Failed to copy image
// file: {}".
types::Result<records::ImagePaths> copy_product_image(const std::filesystem::path& data_dir,
                                                      const records::CopyProductImageDTO& dto);

// Stores a picture the page sent as bytes into the product's folder under a new
// "<uuid>.<ext>" name, the extension taken from the picture's first bytes (jpg, png, gif, webp,
// bmp), never from the file name. Validation "invalid_product_id" unless the id is a UUID;
// "not_an_image_file" when the data is no base64 or no picture; "image_too_large" above
// kMaxProductImageBytes; General "Failed to create product directory: {}", "Failed to write
// image file: {}".
types::Result<records::ImagePaths> store_product_image(const std::filesystem::path& data_dir,
                                                       const records::StoreProductImageDTO& dto);

// The file of a stored path: the data folder joined with it (its "/" kept). Validation
// "invalid_image_path" for any other path.
types::Result<std::string> resolve_product_image_url(const std::filesystem::path& data_dir,
                                                     std::string_view image_path);

// Removes the file of a stored path; true also when it is already gone. Validation
// "invalid_image_path" for any other path (nothing is removed); General "Failed to delete
// image file: {}".
types::Result<bool> delete_product_image(const std::filesystem::path& data_dir, std::string_view image_path);

}  // namespace dorvant::usecases
