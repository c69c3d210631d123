/*
 * Looks a key up in a sorted table and decompresses the entry it finds, with the size stored
 * beside it as both the buffer's length and a check on the result.
 */
#include "desktop/packed_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace dorvant::desktop {

std::optional<std::string> brotli_decompress(std::string_view compressed, std::size_t size) {
  std::string out(size, '\0');
  // Goes in as the buffer's capacity and comes back as the count of bytes produced; a shorter
  // result is refused.
  std::size_t written = size;
  auto result = BrotliDecoderDecompress(compressed.size(), reinterpret_cast<const std::uint8_t*>(compressed.data()),
                                        &written, reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || written != size) return std::nullopt;
  return out;
}

std::optional<std::string> PackedAssets::get(std::string_view key) const {
  // Finds the first entry not less than `key`, which may be a different, later key, hence the
  // equality test below.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const PackedEntry& e, std::string_view k) { return e.key < k; });
  if (it == entries_.end() || it->key != key) return std::nullopt;
  return brotli_decompress(it->compressed, it->size);
}

std::size_t PackedAssets::compressed_bytes() const {
  std::size_t total = 0;
  for (const auto& e : entries_) total += e.compressed.size();
  return total;
}

std::size_t PackedAssets::unpacked_bytes() const {
  std::size_t total = 0;
  for (const auto& e : entries_) total += e.size;
  return total;
}

}  // namespace dorvant::desktop
