#pragma once
// Password hashing: Argon2id PHC strings ("$argon2id$v=19$m=19456,t=2,p=1$<salt>$<hash>").

#include <expected>
#include <string>
#include <string_view>

namespace dorvant::types {

enum class PasswordError {
  HashingFailed,  // the hasher or the random source failed
  InvalidHash,    // the stored text is not a readable PHC string
  Mismatch,       // wrong password, empty stored text, or parameters that cannot be used
};

// A fresh 16-byte salt, Argon2id v19, m=19456 KiB, t=2, p=1, 32-byte output.
std::expected<std::string, PasswordError> hash_password(std::string_view password);

// Checks `password` against the stored PHC string with the parameters it records (argon2id,
// argon2i or argon2d; version 19 or 16). An empty stored text never verifies.
std::expected<void, PasswordError> verify_password(std::string_view password, std::string_view stored);

}  // namespace dorvant::types
