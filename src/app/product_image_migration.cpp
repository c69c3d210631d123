#include "app/product_image_migration.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/private_file.hpp"
#include "shared/logging/logging.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/json_kinds.hpp"

namespace dorvant::app {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kImagesPrefix = "product_images/";
constexpr std::string_view kLegacyPrefix = "product_image_paths/";

bool is_stored_entry(std::string_view entry) {
  return entry.starts_with(kImagesPrefix) || entry.starts_with(kLegacyPrefix);
}

// The lower-case image extension of a path, or none when it is not a picture.
std::optional<std::string> image_extension(const fs::path& path) {
  std::string ext = path.extension().string();
  if (ext.size() < 2) return std::nullopt;
  ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  static constexpr std::array<std::string_view, 6> kImages = {"jpg", "jpeg", "png", "gif", "webp", "bmp"};
  if (std::find(kImages.begin(), kImages.end(), ext) == kImages.end()) return std::nullopt;
  return ext;
}

bool inside(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  const auto p = fs::weakly_canonical(path, ec);
  const auto f = fs::weakly_canonical(folder, ec);
  auto [fi, pi] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
  return fi == f.end();
}

struct Row {
  std::string id;
  std::string image_paths;
};

std::vector<Row> rows_with_images(SQLite::Database& db) {
  std::vector<Row> rows;
  try {
    SQLite::Statement q(db, "SELECT id, image_paths FROM products WHERE image_paths IS NOT NULL");
    while (q.executeStep()) rows.push_back({q.getColumn(0).getString(), q.getColumn(1).getString()});
  } catch (const std::exception&) {
    rows.clear();  // as if there were none
  }
  return rows;
}

bool write_image_paths(SQLite::Database& db, const std::string& id, const std::string& json) {
  try {
    SQLite::Statement u(db, "UPDATE products SET image_paths = ? WHERE id = ?");
    u.bind(1, json);
    u.bind(2, id);
    u.exec();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// A product id names a folder below product_images/: it must be one plain path part. Ids come
// from the central server too, and "../.." or "/etc" must not pick the folder.
bool safe_folder_name(std::string_view id) {
  if (id.empty() || id.size() > 255 || id == "." || id == "..") return false;
  return std::all_of(id.begin(), id.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

bool real_directory(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The row's folder, created when missing; none when it is not a real folder of its own
// directly below `images` (a link planted in its place, or images itself a link).
std::optional<fs::path> row_folder(const fs::path& images, const std::string& id) {
  const fs::path folder = images / id;
  std::error_code ec;
  (void)platform::create_private_dirs(folder);
  if (!real_directory(images) || !real_directory(folder)) return std::nullopt;
  const auto canonical_images = fs::canonical(images, ec);
  if (ec) return std::nullopt;
  const auto canonical_folder = fs::canonical(folder, ec);
  if (ec || canonical_folder.parent_path() != canonical_images) return std::nullopt;
  return folder;
}

// Copies a regular file, never through a link in the source's place, into a new file.
bool copy_picture(const fs::path& source, const fs::path& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  bool ok = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode);
  const int out = ok ? ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644) : -1;
  ok = ok && out >= 0;
  char buffer[64 * 1024];
  while (ok) {
    const auto n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const auto w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      if (ok) done += w;
    }
  }
  ::close(in);
  if (out >= 0 && ::close(out) != 0) ok = false;
  if (!ok && out >= 0) ::unlink(target.c_str());
  return ok;
}

// The new list of one row; `copied` tells whether any picture was copied.
std::vector<std::string> migrate_row(const Row& row, const std::vector<std::string>& entries, const fs::path& folder,
                                     const fs::path& data_dir, bool& copied) {
  std::error_code ec;
  std::vector<std::string> out;
  for (const auto& entry : entries) {
    if (is_stored_entry(entry)) {
      out.push_back(entry);
      continue;
    }
    const fs::path source = entry;
    const auto status = fs::symlink_status(source, ec);
    if (!fs::exists(status)) continue;  // missing: left out
    const auto ext = image_extension(source);
    // A link is never followed: one named .png could hand a private file to the page.
    if (!ext || !fs::is_regular_file(status) || inside(source, data_dir)) {
      out.push_back(entry);
      continue;
    }
    const std::string name = types::uuid_v4() + "." + *ext;
    if (!copy_picture(source, folder / name)) {
      out.push_back(entry);
      continue;
    }
    const std::string stored = std::string(kImagesPrefix) + row.id + "/" + name;
    logging::logger("dorvant_lib::app::init")->info("Migrated product image: {} → {}", entry, stored);
    out.push_back(stored);
    copied = true;
  }
  return out;
}

}  // namespace

std::size_t migrate_product_image_paths(const database::DataStore& store, const fs::path& data_dir) {
  auto lease = store.acquire();
  if (!lease) return 0;
  std::size_t updated = 0;
  for (const auto& row : rows_with_images(lease->db())) {
    auto entries = types::read_json_text<std::vector<std::string>>(row.image_paths);
    if (!entries || entries->empty()) continue;
    if (std::all_of(entries->begin(), entries->end(), [](const std::string& e) { return is_stored_entry(e); }))
      continue;
    if (!safe_folder_name(row.id)) {
      logging::logger("dorvant_lib::app::init")
          ->warn("Product image migration skips a product whose id is no folder name: {}", row.id);
      continue;
    }
    const auto folder = row_folder(data_dir / "product_images", row.id);
    if (!folder) {
      logging::logger("dorvant_lib::app::init")
          ->warn("Product image migration skips {}: its folder is not below product_images", row.id);
      continue;
    }
    bool copied = false;
    const auto paths = migrate_row(row, *entries, *folder, data_dir, copied);
    if (copied && write_image_paths(lease->db(), row.id, types::write_json(paths))) ++updated;
  }
  if (updated != 0)
    logging::logger("dorvant_lib::app::init")->info("✅ Product image migration: {} products updated", updated);
  return updated;
}

}  // namespace dorvant::app
