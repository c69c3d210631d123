#include "shared/types/ids.hpp"

#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

#include "shared/types/hash.hpp"

namespace dorvant::types {

std::expected<Bytes, std::string> random_bytes(std::size_t count) {
  Bytes out(count);
  if (count > static_cast<std::size_t>(INT_MAX)) return std::unexpected(std::string("too many random bytes"));
  if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) {
    return std::unexpected(std::string("the random source failed"));
  }
  return out;
}

std::string format_uuid(ByteView b) {
  const std::string hex = hex_encode(b.first(16));
  return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) + '-' +
         hex.substr(20, 12);
}

std::string uuid_v4() {
  auto bytes = random_bytes(16);
  if (!bytes) {
    // No id can be made without randomness; the command boundary turns this into an error reply.
    throw std::runtime_error(bytes.error());
  }
  Bytes& b = *bytes;
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  return format_uuid(b);
}

std::string uuid_v8_sha256(std::string_view input) {
  Sha256Digest d = sha256(input);
  d[6] = static_cast<std::uint8_t>((d[6] & 0x0F) | 0x80);
  d[8] = static_cast<std::uint8_t>((d[8] & 0x3F) | 0x80);
  return format_uuid(ByteView(d.data(), 16));
}

bool is_uuid_text(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

}  // namespace dorvant::types
