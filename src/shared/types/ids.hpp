#pragma once
// Identifiers and randomness. All randomness comes from the OS-seeded CSPRNG.

#include <expected>
#include <string>
#include <string_view>

#include "shared/types/bytes.hpp"

namespace dorvant::types {

// `count` bytes from the CSPRNG; fails only when the generator cannot deliver.
std::expected<Bytes, std::string> random_bytes(std::size_t count);

// A random UUID of version 4: 36 characters, lower-case hex, 8-4-4-4-12.
std::string uuid_v4();

// A name-based UUID of version 8: the first 16 bytes of SHA-256(input), version nibble 8,
// RFC 9562 variant. uuid_v8_sha256("abc\n") == "edeaaff3-f177-8ad2-8886-73770c6d6409".
std::string uuid_v8_sha256(std::string_view input);

// 16 bytes as 8-4-4-4-12 lower-case hex.
std::string format_uuid(ByteView sixteen_bytes);

// True for 36 characters in the 8-4-4-4-12 form of hex digits (either case).
bool is_uuid_text(std::string_view text);

}  // namespace dorvant::types
