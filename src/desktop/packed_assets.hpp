#pragma once
// The front end compiled into the program: every file of its build, Brotli-compressed at
// build time, in a table sorted by key. Each get decompresses into a fresh buffer.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/asset_lookup.hpp"

namespace dorvant::desktop {

struct PackedEntry {
  std::string_view key;         // "/index.html", "/assets/index-abc.js"
  std::string_view compressed;  // one Brotli stream
  std::size_t size = 0;         // bytes once decompressed
};

class PackedAssets final : public app::AssetSource {
 public:
  // `entries` sorted by key (byte order), each key once; must outlive the table.
  explicit PackedAssets(std::span<const PackedEntry> entries) : entries_(entries) {}

  std::optional<std::string> get(std::string_view key) const override;

  std::span<const PackedEntry> entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  std::size_t compressed_bytes() const;
  std::size_t unpacked_bytes() const;

 private:
  std::span<const PackedEntry> entries_;
};

// The whole stream decompressed, or nothing when it is damaged or its size is not `size`.
std::optional<std::string> brotli_decompress(std::string_view compressed, std::size_t size);

// The table of the front-end build this program was built with (generated at build time).
const PackedAssets& packed_front_end();

}  // namespace dorvant::desktop
