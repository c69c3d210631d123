#pragma once
// The keystore: one 32-byte AES-256 key in the key file `.drvt_keystore`, and sealing of the
// secrets kept at rest as "b64(nonce):b64(ciphertext+tag)" (AES-256-GCM, 12-byte nonce, no
// associated data). Opening is lenient: a text that does not open under the key comes back
// as it is.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dorvant::keystore {

using KeystoreKey = std::array<std::uint8_t, 32>;

inline constexpr std::string_view kKeystoreFileName = ".drvt_keystore";
inline constexpr std::string_view kCorruptKeystore = "DRVT keystore is corrupt (expected 32 bytes)";

struct KeystoreIoError {
  enum class Kind { InvalidData, Io };
  Kind kind = Kind::Io;
  std::string message;
};

// Reads the key file, or creates it (mode 0600, written to a temporary file, synced and moved
// into place without replacing a file that appeared meanwhile). A file of any size but 32
// bytes is refused and left untouched.
std::expected<KeystoreKey, KeystoreIoError> load_or_create_keystore(const std::filesystem::path& path);

// The sealed form of a text, under a fresh nonce.
std::string keystore_encrypt(const KeystoreKey& key, std::string_view plaintext);

// The text sealed in `sealed` when it opens under the key; otherwise `sealed` itself.
std::string keystore_decrypt(const KeystoreKey& key, std::string_view sealed);

// A stored secret for use: the sealed text opened, or a text that was never sealed as it is.
// None for a value that has the sealed form but does not open (sealed under a key that has
// since been lost): handing back its sealed text as the secret would pass it on as a token.
std::optional<std::string> open_stored_secret(const KeystoreKey& key, std::string_view stored);

}  // namespace dorvant::keystore
