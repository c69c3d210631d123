#pragma once
// Minisign signatures of update packages: Ed25519 over the BLAKE2b-512 hash of the file (the
// "ED" algorithm), with the signed trusted comment checked as well. The legacy form signed over
// the whole file ("Ed") is refused. libsodium stays inside this library.
//
//   auto key = parse_minisign_public_key(pubkey_text);
//   auto ok = verify_minisign_file(*key, signature_text, path);   // void, or why not

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace dorvant::updates {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// A public key as the update settings hold it: the base64 text of the whole key file (its
// comment line and key line), the key file's text itself, or the key line alone.
std::expected<MinisignKey, std::string> parse_minisign_public_key(std::string_view text);

// Checks the file against a signature given as the signature file's text or as the base64 text
// of that file. The text says why a signature is refused; it stays a text because it goes word
// for word into the package's refusal the page shows.
std::expected<void, std::string> verify_minisign_file(const MinisignKey& key, std::string_view signature_text,
                                                      const std::filesystem::path& file);

}  // namespace dorvant::updates
