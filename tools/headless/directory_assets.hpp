#pragma once
// The front-end build in a folder, as an asset table: a key names a regular file below the
// folder; keys with "." or ".." parts, empty parts, backslashes or NUL, and files whose real
// path (links resolved) lies outside the folder, are not in the table.

#include <filesystem>

#include "app/asset_lookup.hpp"

namespace dorvant::headless {

// True when the key ("/a/b.js") has no part that could leave the folder.
bool is_confined_key(std::string_view key);

class DirectoryAssets final : public app::AssetSource {
 public:
  explicit DirectoryAssets(std::filesystem::path root);
  std::optional<std::string> get(std::string_view key) const override;

 private:
  std::filesystem::path root_;  // canonical
};

}  // namespace dorvant::headless
