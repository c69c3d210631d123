#include "shared/types/password.hpp"

#include <argon2.h>

#include <charconv>
#include <optional>
#include <vector>

#include "shared/types/bytes.hpp"
#include "shared/types/hash.hpp"
#include "shared/types/ids.hpp"

namespace dorvant::types {
namespace {

constexpr std::uint32_t hash_memory_kib = 19'456;
constexpr std::uint32_t hash_passes = 2;
constexpr std::uint32_t hash_lanes = 1;
constexpr std::size_t salt_length = 16;
constexpr std::size_t output_length = 32;

// The fields of a PHC string: $id[$v=version][$name=value,...][$salt[$hash]].
struct Phc {
  std::string_view id;
  std::optional<std::uint32_t> version;
  std::vector<std::pair<std::string_view, std::string_view>> params;
  std::optional<std::string_view> salt;
  std::optional<Bytes> hash;
};

bool is_id_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }
bool is_b64_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '+' ||
         c == '.' || c == '-';
}
template <class Pred>
bool all_of(std::string_view s, Pred pred) {
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

std::optional<std::uint32_t> parse_u32(std::string_view s) {
  std::uint32_t v = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || ptr != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t pos = s.find(sep, start);
    parts.push_back(s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
    if (pos == std::string_view::npos) return parts;
    start = pos + 1;
  }
}

bool parse_params(std::string_view field, Phc& phc) {
  for (std::string_view pair : split(field, ',')) {
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view name = pair.substr(0, eq);
    const std::string_view value = pair.substr(eq + 1);
    if (name.empty() || name.size() > 32 || !all_of(name, is_id_char)) return false;
    if (value.empty() || value.size() > 64 || !all_of(value, is_b64_char)) return false;
    for (const auto& [seen, unused] : phc.params) {
      if (seen == name) return false;
    }
    phc.params.emplace_back(name, value);
  }
  return phc.params.size() <= 8;
}

std::optional<Phc> parse_phc(std::string_view text) {
  if (text.empty() || text.front() != '$') return std::nullopt;
  const std::vector<std::string_view> fields = split(text.substr(1), '$');
  Phc phc;
  std::size_t i = 0;
  phc.id = fields[i++];
  if (phc.id.empty() || phc.id.size() > 32 || !all_of(phc.id, is_id_char)) return std::nullopt;
  if (i < fields.size() && fields[i].starts_with("v=")) {
    phc.version = parse_u32(fields[i++].substr(2));
    if (!phc.version) return std::nullopt;
  }
  if (i < fields.size() && fields[i].find('=') != std::string_view::npos) {
    if (!parse_params(fields[i++], phc)) return std::nullopt;
  }
  if (i < fields.size()) {
    const std::string_view salt = fields[i++];
    if (salt.size() < 4 || salt.size() > 64 || !all_of(salt, is_b64_char)) return std::nullopt;
    phc.salt = salt;
  }
  if (i < fields.size()) {
    auto hash = base64_decode_unpadded(fields[i++]);
    if (!hash || hash->size() < 10 || hash->size() > 64) return std::nullopt;
    phc.hash = std::move(*hash);
  }
  if (i != fields.size()) return std::nullopt;
  return phc;
}

std::optional<argon2_type> variant_of(std::string_view id) {
  if (id == "argon2id") return Argon2_id;
  if (id == "argon2i") return Argon2_i;
  if (id == "argon2d") return Argon2_d;
  return std::nullopt;
}

struct Cost {
  std::uint32_t m = hash_memory_kib;
  std::uint32_t t = hash_passes;
  std::uint32_t p = hash_lanes;
};

std::optional<Cost> cost_of(const Phc& phc) {
  Cost cost;
  for (const auto& [name, value] : phc.params) {
    const auto v = parse_u32(value);
    if (!v) return std::nullopt;
    if (name == "m") {
      cost.m = *v;
    } else if (name == "t") {
      cost.t = *v;
    } else if (name == "p") {
      cost.p = *v;
    } else {
      return std::nullopt;  // a key id or associated data cannot be used here
    }
  }
  return cost;
}

const void* password_bytes(std::string_view password) {
  static constexpr char empty = 0;
  return password.empty() ? &empty : password.data();
}

}  // namespace

std::expected<std::string, PasswordError> hash_password(std::string_view password) {
  const auto salt = random_bytes(salt_length);
  if (!salt) return std::unexpected(PasswordError::HashingFailed);
  Bytes out(output_length);
  const int rc =
      argon2_hash(hash_passes, hash_memory_kib, hash_lanes, password_bytes(password), password.size(), salt->data(),
                  salt->size(), out.data(), out.size(), nullptr, 0, Argon2_id, ARGON2_VERSION_13);
  if (rc != ARGON2_OK) return std::unexpected(PasswordError::HashingFailed);
  return "$argon2id$v=19$m=" + std::to_string(hash_memory_kib) + ",t=" + std::to_string(hash_passes) +
         ",p=" + std::to_string(hash_lanes) + "$" + base64_encode_unpadded(*salt) + "$" + base64_encode_unpadded(out);
}

std::expected<void, PasswordError> verify_password(std::string_view password, std::string_view stored) {
  if (stored.empty()) return std::unexpected(PasswordError::Mismatch);
  const auto phc = parse_phc(stored);
  if (!phc) return std::unexpected(PasswordError::InvalidHash);

  const auto variant = variant_of(phc->id);
  // A string without a version field is of the older form, version 16.
  const std::uint32_t version = phc->version.value_or(ARGON2_VERSION_10);
  const auto cost = cost_of(*phc);
  if (!variant || (version != ARGON2_VERSION_10 && version != ARGON2_VERSION_13) || !cost || !phc->salt || !phc->hash) {
    return std::unexpected(PasswordError::Mismatch);
  }
  const auto salt = base64_decode_unpadded(*phc->salt);
  if (!salt) return std::unexpected(PasswordError::Mismatch);

  Bytes out(phc->hash->size());
  const int rc =
      argon2_hash(cost->t, cost->m, cost->p, password_bytes(password), password.size(), salt->data(), salt->size(),
                  out.data(), out.size(), nullptr, 0, *variant, static_cast<argon2_version>(version));
  if (rc != ARGON2_OK || !constant_time_equal(out, *phc->hash)) return std::unexpected(PasswordError::Mismatch);
  return {};
}

}  // namespace dorvant::types
