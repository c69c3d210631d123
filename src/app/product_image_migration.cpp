#include "app/product_image_migration.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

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

// The new list of one row; `copied` tells whether any picture was copied.
std::vector<std::string> migrate_row(const Row& row, const std::vector<std::string>& entries, const fs::path& data_dir,
                                     bool& copied) {
  const fs::path folder = data_dir / "product_images" / row.id;
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::vector<std::string> out;
  for (const auto& entry : entries) {
    if (is_stored_entry(entry)) {
      out.push_back(entry);
      continue;
    }
    const fs::path source = entry;
    if (!fs::exists(fs::symlink_status(source, ec))) continue;  // missing: left out
    const auto ext = image_extension(source);
    if (!ext || !fs::is_regular_file(source, ec) || inside(source, data_dir)) {
      out.push_back(entry);
      continue;
    }
    const std::string name = types::uuid_v4() + "." + *ext;
    if (!fs::copy_file(source, folder / name, ec) || ec) {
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
    bool copied = false;
    const auto paths = migrate_row(row, *entries, data_dir, copied);
    if (copied && write_image_paths(lease->db(), row.id, types::write_json(paths))) ++updated;
  }
  if (updated != 0)
    logging::logger("dorvant_lib::app::init")->info("✅ Product image migration: {} products updated", updated);
  return updated;
}

}  // namespace dorvant::app
