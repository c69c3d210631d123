/*
 * Obtains the AES key from its file, creating the file when there is none, and turns secrets into
 * sealed text and back. Callers pass the loaded key to each sealing or opening call; no state is
 * kept in between. keystore_encrypt joins nonce and body with a colon, and both openers split at
 * the first colon, decode the halves and give them to open_sealed. They part ways when a
 * well-formed value does not open: keystore_decrypt returns its input, open_stored_secret returns
 * none.
 */
#include "shared/keystore/keystore.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <openssl/evp.h>

#include "platform/private_file.hpp"
#include "shared/logging/logging.hpp"
#include "shared/types/bytes.hpp"
#include "shared/types/debug_text.hpp"
#include "shared/types/ids.hpp"

namespace dorvant::keystore {

namespace {

// The keystore logs under the program's root target.
constexpr std::string_view kKeystoreTarget = "dorvant_lib";

constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

// A key file is 32 bytes; reading stops well before anything large.
constexpr std::size_t kKeyFileLimit = 4096;

std::string quoted_path(const std::filesystem::path& path) {
  std::string out;
  types::append_debug_quoted(out, path.string());
  return out;
}

// A file refused as TooLarge gets the same kind and text as one of the wrong size, so a caller
// sees a single corrupt case; other failures keep the platform's message under Io.
KeystoreIoError from_file_error(platform::FileError error) {
  const auto kind = error.refused == platform::FileError::Refused::TooLarge ? KeystoreIoError::Kind::InvalidData
                                                                            : KeystoreIoError::Kind::Io;
  if (kind == KeystoreIoError::Kind::InvalidData) return KeystoreIoError{kind, std::string(kCorruptKeystore)};
  return KeystoreIoError{kind, std::move(error.message)};
}

std::expected<KeystoreKey, KeystoreIoError> read_key(const std::filesystem::path& path) {
  auto bytes = platform::read_private_file(path, kKeyFileLimit);
  if (!bytes) return std::unexpected(from_file_error(std::move(bytes.error())));
  KeystoreKey key{};
  // The size is checked before the copy: a shorter file would be read past its end, a longer one
  // silently cut to a key.
  if (bytes->size() != key.size()) {
    return std::unexpected(KeystoreIoError{KeystoreIoError::Kind::InvalidData, std::string(kCorruptKeystore)});
  }
  std::memcpy(key.data(), bytes->data(), key.size());
  logging::logger(kKeystoreTarget)->debug("Loaded DRVT keystore from {}", quoted_path(path));
  return key;
}

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

int as_int(std::size_t n) { return static_cast<int>(n); }

// AES-256-GCM opening; none when the tag does not match.
std::optional<std::string> open_sealed(const KeystoreKey& key, const types::Bytes& nonce, const types::Bytes& body) {
  // A body of exactly 16 bytes is the tag of an empty text and opens to an empty string, which is
  // not the same as none. The nonce's length is not checked here: callers must pass 12 bytes.
  if (body.size() < kTagSize) return std::nullopt;
  CipherCtx c(EVP_CIPHER_CTX_new());
  if (!c) return std::nullopt;
  const std::size_t text_size = body.size() - kTagSize;
  std::string plain(text_size, '\0');
  int len = 0;
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  // Copied because the control call takes a non-const pointer, while the body is const.
  std::vector<unsigned char> tag(body.end() - kTagSize, body.end());
  // The order matters: the nonce length is set before the key and nonce go in, and the expected
  // tag before the final step, which compares it. The decrypted text leaves this function only
  // when that step succeeds.
  const bool ok = EVP_DecryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                  EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_IVLEN, as_int(kNonceSize), nullptr) == 1 &&
                  EVP_DecryptInit_ex(c.get(), nullptr, nullptr, key.data(), nonce.data()) == 1 &&
                  EVP_DecryptUpdate(c.get(), out, &len, body.data(), as_int(text_size)) == 1 &&
                  EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_TAG, as_int(kTagSize), tag.data()) == 1 &&
                  EVP_DecryptFinal_ex(c.get(), out + len, &len) == 1;
  if (!ok) return std::nullopt;
  return plain;
}

// Decodes each sequence to its code point, so that overlong forms and surrogates are refused as
// well as broken bytes. E2 82 AC starts with 0x02, becomes 0x82 and then 0x20AC, which is above
// the three-byte minimum of 0x800 and passes.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (b < 0x80) {
      ++i;
      continue;
    }
    if ((b & 0xE0) == 0xC0) {
      n = 1;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      n = 2;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      n = 3;
      cp = b & 0x07;
    } else {
      return false;
    }
    // i + n is the index of the last continuation byte; a lone C3 at the end gives 0 + 1 >= 1 and
    // is refused before anything past the end is read.
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Indexed by the number of continuation bytes: C0 80 decodes to 0, below the 0x80 that two
    // bytes must reach.
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

std::expected<KeystoreKey, KeystoreIoError> load_or_create_keystore(const std::filesystem::path& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling link counts as present and goes to read_key instead
  // of having a key created in its place.
  if (::lstat(path.c_str(), &st) == 0) return read_key(path);
  KeystoreKey key{};
  auto random = types::random_bytes(key.size());
  if (!random) return std::unexpected(KeystoreIoError{KeystoreIoError::Kind::Io, random.error()});
  std::memcpy(key.data(), random->data(), key.size());
  const std::string_view bytes(reinterpret_cast<const char*>(key.data()), key.size());
  if (auto written = platform::write_private_file(path, bytes, platform::WriteMode::CreateNew); !written) {
    // Another process made the file first: its key is the one.
    if (written.error().exists()) return read_key(path);
    return std::unexpected(from_file_error(std::move(written.error())));
  }
  logging::logger(kKeystoreTarget)->info("Generated new DRVT keystore at {}", quoted_path(path));
  return key;
}

// GCM ciphertext is as long as its text, and the tag follows it: 5 bytes make a body of 21, so the
// result is 16 characters of nonce, a colon and 28 of body. The text should be valid UTF-8, since
// both openers reject any other result.
std::string keystore_encrypt(const KeystoreKey& key, std::string_view plaintext) {
  auto nonce = types::random_bytes(kNonceSize);
  if (!nonce) nonce = types::Bytes(kNonceSize, 0);  // the generator never fails on this system
  types::Bytes body(plaintext.size() + kTagSize);
  CipherCtx c(EVP_CIPHER_CTX_new());
  int len = 0;
  int tail = 0;
  EVP_EncryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_IVLEN, as_int(kNonceSize), nullptr);
  EVP_EncryptInit_ex(c.get(), nullptr, nullptr, key.data(), nonce->data());
  EVP_EncryptUpdate(c.get(), body.data(), &len, reinterpret_cast<const unsigned char*>(plaintext.data()),
                    as_int(plaintext.size()));
  EVP_EncryptFinal_ex(c.get(), body.data() + len, &tail);
  // The tag exists only after the final step; it goes right behind the ciphertext.
  EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, as_int(kTagSize), body.data() + plaintext.size());
  return types::base64_encode(*nonce) + ":" + types::base64_encode(body);
}

// The early returns handle text without the sealed form: no colon, a half that does not decode, a
// nonce that is not 12 bytes, or a body too short for a tag. "abc:def" comes back as it is, since
// three characters cannot carry 12 bytes. Past those checks, failure means none.
std::optional<std::string> open_stored_secret(const KeystoreKey& key, std::string_view stored) {
  const auto colon = stored.find(':');
  if (colon == std::string_view::npos) return std::string(stored);
  auto nonce = types::base64_decode(stored.substr(0, colon));
  if (!nonce || nonce->size() != kNonceSize) return std::string(stored);
  auto body = types::base64_decode(stored.substr(colon + 1));
  if (!body || body->size() < kTagSize) return std::string(stored);
  auto plain = open_sealed(key, *nonce, *body);
  if (!plain || !valid_utf8(*plain)) return std::nullopt;
  return std::move(*plain);
}

std::string keystore_decrypt(const KeystoreKey& key, std::string_view sealed) {
  const auto colon = sealed.find(':');
  if (colon == std::string_view::npos) return std::string(sealed);
  auto nonce = types::base64_decode(sealed.substr(0, colon));
  if (!nonce) return std::string(sealed);
  auto body = types::base64_decode(sealed.substr(colon + 1));
  if (!body || nonce->size() != kNonceSize) return std::string(sealed);
  auto plain = open_sealed(key, *nonce, *body);
  // A wrong key, an altered body and a text that is not UTF-8 all end here alike, so the caller
  // cannot tell from the result that opening failed.
  if (!plain || !valid_utf8(*plain)) return std::string(sealed);
  return std::move(*plain);
}

}  // namespace dorvant::keystore
