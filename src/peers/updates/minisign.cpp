/*
 * Reads minisign public keys and checks a file against a detached minisign signature with
 * libsodium. Both entry points first bring their input to plain text and split it into trimmed,
 * non-empty lines, so they accept the same encodings. The parsed key then goes into the
 * verification, which goes from cheap format checks to the key id, hashes the file in blocks, and
 * checks two Ed25519 signatures in turn. Failures come back as text in the expected's error.
 */
#include "peers/updates/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "shared/types/bytes.hpp"

namespace dorvant::updates {
namespace {

// Layout of the decoded key line: 2 algorithm letters, 8 bytes of key id, 32 bytes of Ed25519 key,
// 42 in all. The signature line has the same 10-byte head before its 64 signature bytes, which is
// where the offsets 2 and 10 below come from.
constexpr std::size_t kMinisignKeyBytes = 2 + 8 + 32;
constexpr std::size_t kMinisignSignatureBytes = 2 + 8 + 64;
constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";

std::string_view trimmed_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

// The lines are views into `text`, so the caller must keep that string alive while it uses them.
// Blank lines are dropped, which lets the verification count exactly four lines even when the text
// ends in newlines.
std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = trimmed_line(text.substr(0, end));
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The signature or key file's text: as given when it holds lines, else decoded from base64.
std::string minisign_file_text(std::string_view text) {
  const auto trimmed = trimmed_line(text);
  if (trimmed.find('\n') != std::string_view::npos || trimmed.starts_with("untrusted comment:"))
    return std::string(text);
  auto decoded = types::base64_decode(trimmed);
  if (!decoded) return std::string(text);
  // The decoded form is used only when it starts like a minisign file. A bare key line is valid
  // base64 too, but decodes to binary, so it is returned as given.
  const auto inner = types::as_text(*decoded);
  return inner.starts_with("untrusted comment:") ? std::string(inner) : std::string(text);
}

bool init_sodium() {
  // The static runs sodium_init once, even with several threads calling, and keeps a failure as
  // well as a success. A result of 1 means it was already initialised and counts as ready.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::expected<MinisignKey, std::string> parse_minisign_public_key(std::string_view text) {
  const auto file = minisign_file_text(text);
  const auto lines = text_lines(file);
  std::string_view key_line;
  // With several candidate lines the last one wins; a text of comments alone leaves `key_line`
  // empty and is refused.
  for (const auto line : lines)
    if (!line.starts_with("untrusted comment:")) key_line = line;
  if (lines.empty() || key_line.empty()) return std::unexpected("the update public key is empty");
  auto bytes = types::base64_decode(key_line);
  if (!bytes || bytes->size() != kMinisignKeyBytes)
    return std::unexpected("the update public key is not a minisign key");
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::unexpected("the update public key is not an Ed25519 key");
  MinisignKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

std::expected<void, std::string> verify_minisign_file(const MinisignKey& key, std::string_view signature_text,
                                                      const std::filesystem::path& file) {
  if (!init_sodium()) return std::unexpected("the signature check could not start");
  const auto text = minisign_file_text(signature_text);
  const auto lines = text_lines(text);
  // untrusted comment, signature, trusted comment, global signature
  if (lines.size() != 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(kTrustedCommentPrefix))
    return std::unexpected("the signature is not a minisign signature");
  auto signature = types::base64_decode(lines[1]);
  auto global = types::base64_decode(lines[3]);
  if (!signature || signature->size() != kMinisignSignatureBytes || !global || global->size() != crypto_sign_BYTES)
    return std::unexpected("the signature is not a minisign signature");
  if ((*signature)[0] == 'E' && (*signature)[1] == 'd')
    return std::unexpected("signatures over the whole file (legacy form) are not accepted");
  if ((*signature)[0] != 'E' || (*signature)[1] != 'D') return std::unexpected("unknown signature algorithm");
  // A differing id is reported before the file is read. A matching id proves nothing by itself;
  // the signature check below decides.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), signature->begin() + 2))
    return std::unexpected("the package is signed with another key");

  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("the package cannot be read");
  crypto_generichash_state hash;
  crypto_generichash_init(&hash, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> block(64UL * 1024);
  // The last read usually comes up short and sets the fail state, yet gcount still reports its
  // bytes, so they are hashed before the loop ends. A file of 150000 bytes gives 65536, 65536 and
  // 18928.
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = in.gcount();
    if (got > 0)
      crypto_generichash_update(&hash, reinterpret_cast<const unsigned char*>(block.data()),
                                static_cast<unsigned long long>(got));
  }
  // Reaching the end of the file also stops the loop, so only bad() tells a real read error from a
  // normal end.
  if (in.bad()) return std::unexpected("the package cannot be read");
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&hash, digest.data(), digest.size());
  const unsigned char* sig = signature->data() + 10;
  if (crypto_sign_verify_detached(sig, digest.data(), digest.size(), key.key.data()) != 0)
    return std::unexpected("the package does not match its signature");

  // The trusted comment is signed together with the signature.
  const auto comment = lines[2].substr(kTrustedCommentPrefix.size());
  // The signed message is the 64 raw signature bytes followed by the comment without its prefix.
  // This ties the comment to this one signature, so it cannot be moved to another.
  std::vector<unsigned char> signed_comment(sig, sig + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(), key.key.data()) != 0)
    return std::unexpected("the signature's trusted comment does not verify");
  return {};
}

}  // namespace dorvant::updates
