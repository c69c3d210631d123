#pragma once
// SHA-256 and HMAC-SHA-256 (OpenSSL).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/types/bytes.hpp"

namespace dorvant::types {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(ByteView data);
inline Sha256Digest sha256(std::string_view data) { return sha256(as_bytes(data)); }
// 64 lower-case hex digits.
std::string sha256_hex(std::string_view data);

Sha256Digest hmac_sha256(ByteView key, ByteView data);
inline Sha256Digest hmac_sha256(std::string_view key, std::string_view data) {
  return hmac_sha256(as_bytes(key), as_bytes(data));
}

// Comparison in time independent of where the inputs differ.
bool constant_time_equal(ByteView a, ByteView b);

}  // namespace dorvant::types
