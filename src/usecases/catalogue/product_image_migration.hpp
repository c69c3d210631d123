#pragma once
// Copies product pictures that the stored lists reference outside the images folder into
// product_images/<product id>/, and rewrites the lists.

#include <cstddef>
#include <filesystem>

#include "database/data_store.hpp"

namespace dorvant::usecases {

// Only regular image files (jpg, jpeg, png, gif, webp, bmp) outside the data folder are
// copied; other existing entries stay as they are, entries whose file is missing are left
// out when the row is rewritten. Returns the count of products updated.
std::size_t migrate_product_image_paths(const database::DataStore& store, const std::filesystem::path& data_dir);

}  // namespace dorvant::usecases
