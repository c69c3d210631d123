/*
 * Moves the picture lists of products over to files kept in the images folder. Each row's JSON
 * list is parsed, rows that already hold only managed paths are passed by, and the rest get a
 * folder into which their outside pictures are copied. The row is rewritten only when at least one
 * copy succeeded, so a second run finds nothing to do for finished rows. Failures are local: a bad
 * entry or row is kept as it is and the loop goes on.
 */
#include "usecases/catalogue/product_image_migration.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "usecases/catalogue/product_image_usecases.hpp"
#include "shared/logging/logging.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/json_kinds.hpp"

namespace dorvant::usecases {

namespace {

namespace fs = std::filesystem;

// The lower-case extension of a path (the source's letters may be any case).
std::string lower_extension(const std::string& path) {
  // The path is used only for its last name, so "/tmp/A.PNG" gives "png" and a name without an
  // extension gives "jpg".
  std::string ext = usecases::image_extension_or_jpg(path);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

struct Row {
  std::string id;
  std::string image_paths;
};

// Collects all rows before returning, so the SELECT is finished by the time the caller updates the
// same table on this connection.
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
std::vector<std::string> migrate_row(const Row& row, const std::vector<std::string>& entries, const fs::path& folder,
                                     const fs::path& data_dir, bool& copied) {
  std::error_code ec;
  std::vector<std::string> out;
  for (const auto& entry : entries) {
    // Managed entries pass through untouched, which keeps the list's order and lets old and new
    // paths share a row.
    if (usecases::is_managed_image_path(entry)) {
      out.push_back(entry);
      continue;
    }
    const fs::path source = entry;
    // symlink_status looks at the link itself, so a dangling link counts as present and is kept by
    // the refusal below.
    if (!fs::exists(fs::symlink_status(source, ec))) continue;  // missing: left out
    // A link is never followed: one named .png could hand a private file to the page.
    const auto picture = usecases::PictureFile::open(source, data_dir, /*check_content=*/false);
    if (!picture) {
      out.push_back(entry);
      continue;
    }
    if (picture->size() > usecases::kMaxProductImageBytes) {
      logging::logger("dorvant_lib::app::init")
          ->warn("Product image migration leaves {} where it is: {} bytes is more than a picture may hold", entry,
                 picture->size());
      out.push_back(entry);
      continue;
    }
    const std::string name = types::uuid_v4() + "." + lower_extension(entry);
    // copy_to returns the error text, so a value here means failure and the old path stays in the
    // list.
    if (picture->copy_to(folder / name, usecases::kMaxProductImageBytes)) {
      out.push_back(entry);
      continue;
    }
    const std::string stored = std::string(kImagesPrefix) + row.id + "/" + name;
    logging::logger("dorvant_lib::app::init")->info("Migrated product image: {} → {}", entry, stored);
    out.push_back(stored);
    // Example: a managed path, "/pics/B.PNG" and a vanished "/pics/c.jpg" become the managed path
    // and a new one ending in ".png". Had the copy of B failed, `copied` would stay false and the
    // stored list, c included, would not be touched.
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
    // Text that is not a JSON list of strings, or is an empty list, leaves the row alone.
    auto entries = types::read_json_text<std::vector<std::string>>(row.image_paths);
    if (!entries || entries->empty()) continue;
    // Checked before the folder is requested, because product_image_folder creates it.
    if (std::all_of(entries->begin(), entries->end(),
                    [](const std::string& e) { return usecases::is_managed_image_path(e); }))
      continue;
    if (!usecases::is_plain_folder_name(row.id)) {
      logging::logger("dorvant_lib::app::init")
          ->warn("Product image migration skips a product whose id is no folder name: {}", row.id);
      continue;
    }
    const auto folder = usecases::product_image_folder(data_dir / usecases::kProductImagesFolder, row.id);
    if (!folder) {
      logging::logger("dorvant_lib::app::init")
          ->warn("Product image migration skips {}: its folder is not below product_images", row.id);
      continue;
    }
    bool copied = false;
    const auto paths = migrate_row(row, *entries, *folder, data_dir, copied);
    // A failed UPDATE is not counted; the files already copied stay on disk and the row keeps its
    // old list.
    if (copied && write_image_paths(lease->db(), row.id, types::write_json(paths))) ++updated;
  }
  if (updated != 0)
    logging::logger("dorvant_lib::app::init")->info("✅ Product image migration: {} products updated", updated);
  return updated;
}

}  // namespace dorvant::usecases
