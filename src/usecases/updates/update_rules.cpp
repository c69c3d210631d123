/*
 * Holds the rules of an update check apart from the network and the disk: where to ask, how to
 * read the manifest, which package it offers and whether a version is newer. The environment
 * supplies the server and key, and the build supplies the architecture in the target name. The
 * manifest is parsed strictly into a value, from which offered_package then chooses. The remaining
 * functions shape the offer, the progress and a status into text.
 */
#include "usecases/updates/update_rules.hpp"

#include <charconv>
#include <cstdlib>
#include <vector>

#include "peers/updates/update_http.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/json.hpp"
#include "shared/types/json_writer.hpp"

namespace dorvant::usecases {
namespace {

// Splits at dots, hyphens and pluses. "v1.10.2" gives 1, 10, 2, and "1.2.0-beta" gives 1, 2, 0, 0,
// since a part that is empty, not all digits or too large for 64 bits counts as 0. The result has
// at least one number, even for an empty text.
std::vector<std::uint64_t> version_numbers(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  std::vector<std::uint64_t> numbers;
  for (;;) {
    const auto end = text.find_first_of(".-+");
    const auto part = text.substr(0, end);
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    const bool digits_only = !part.empty() && ec == std::errc() && ptr == part.data() + part.size();
    numbers.push_back(digits_only ? value : 0);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return numbers;
}

void replace_every(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains `from` is not
  // replaced again. `from` must not be empty, because an empty text is found at every position and
  // the loop would not end.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// A manifest the parser refuses: General, with the text the refusal shows.
types::AppError manifest_refusal(std::string text) { return types::AppError::General(std::move(text)); }

// A member that is a text, absent (or null), or of another kind (an error).
types::Result<std::optional<std::string>> optional_text(const types::Json& object, std::string_view name,
                                                        std::string_view where) {
  // The outer result tells a wrong type from a usable answer, the inner optional tells absent from
  // present; an empty string counts as present.
  const types::Json* v = object.find(name);
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (!v->is_string())
    return std::unexpected(
        manifest_refusal("invalid type: `" + std::string(name) + "` in " + std::string(where) + " is not a string"));
  return *v->as_string();
}

std::string env_or(const char* name, std::string_view fallback) {
  const char* v = std::getenv(name);
  // A variable set to an empty text counts as unset.
  return v != nullptr && *v != '\0' ? std::string(v) : std::string(fallback);
}

}  // namespace

std::string_view app_version() { return kAppVersion; }

// Chosen when the program is compiled, so it names the architecture of the build, not of the
// machine's kernel: a 32-bit build on a 64-bit system still asks for 32-bit packages.
std::string_view build_arch_name() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#else
  return "unknown";
#endif
}

std::string android_update_target() { return "android-" + std::string(build_arch_name()); }
std::string desktop_update_target() { return "linux-" + std::string(build_arch_name()); }

bool is_newer_version(std::string_view candidate, std::string_view current) {
  const auto a = version_numbers(candidate);
  const auto b = version_numbers(current);
  // Parts are compared as numbers from the left, and the first difference decides: "1.10.0" is
  // newer than "1.9.9" because 10 exceeds 9. The shorter version is filled up with zeros, so "1.4"
  // and "1.4.0" are equal and neither is newer.
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::uint64_t x = i < a.size() ? a[i] : 0;
    const std::uint64_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

UpdateSource update_source_from_env() {
  // Trailing slashes go because update_check_url joins the base and the path template without
  // looking at the seam.
  std::string base = env_or("DORVANT_UPDATE_URL", kDefaultUpdateBase);
  while (base.ends_with('/')) base.pop_back();
  return {std::move(base), env_or("DORVANT_UPDATE_PUBKEY", kDefaultUpdatePubkey)};
}

std::string update_check_url(std::string_view base_url, std::string_view target, std::string_view version) {
  std::string url = std::string(base_url) + std::string(kUpdatePathTemplate);
  // The values go in as they stand, without URL escaping, so they must already fit into a path.
  replace_every(url, "{target}", target);
  replace_every(url, "{version}", version);
  return url;
}

types::Result<UpdateManifest> parse_update_manifest(std::string_view body) {
  auto parsed = types::parse_json(body);
  if (!parsed) return std::unexpected(manifest_refusal(parsed.error().message));
  if (!parsed->is_object()) return std::unexpected(manifest_refusal("invalid type: expected a manifest object"));
  const types::Json& o = *parsed;
  UpdateManifest m;
  const types::Json* version = o.find("version");
  if (version == nullptr || version->is_null()) return std::unexpected(manifest_refusal("missing field `version`"));
  if (!version->is_string()) return std::unexpected(manifest_refusal("invalid type: `version` is not a string"));
  m.version = *version->as_string();
  auto notes = optional_text(o, "notes", "the manifest");
  auto pub_date = optional_text(o, "pub_date", "the manifest");
  auto url = optional_text(o, "url", "the manifest");
  auto signature = optional_text(o, "signature", "the manifest");
  // The members are checked together after reading; if several are wrong, the first in this order
  // is the one reported.
  for (const auto* r : {&notes, &pub_date, &url, &signature})
    if (!*r) return std::unexpected(r->error());
  m.notes = *notes;
  m.pub_date = *pub_date;
  m.url = *url;
  m.signature = *signature;
  const types::Json* platforms = o.find("platforms");
  // A null `platforms` is treated like an absent one, in line with the optional texts above.
  if (platforms != nullptr && !platforms->is_null()) {
    if (!platforms->is_object()) return std::unexpected(manifest_refusal("invalid type: `platforms` is not an object"));
    std::map<std::string, PackageEntry> entries;
    for (const auto& member : *platforms->as_object()) {
      // One bad entry refuses the whole manifest, even when it belongs to a target this build does
      // not ask for.
      if (!member.value.is_object())
        return std::unexpected(manifest_refusal("invalid type: platform `" + member.key + "` is not an object"));
      auto entry_url = DORVANT_TRY(optional_text(member.value, "url", "platform `" + member.key + "`"));
      if (!entry_url) return std::unexpected(manifest_refusal("missing field `url` in platform `" + member.key + "`"));
      auto entry_signature = DORVANT_TRY(optional_text(member.value, "signature", "platform `" + member.key + "`"));
      // If a key comes up twice, the later entry replaces the earlier one.
      entries[member.key] = PackageEntry{*entry_url, entry_signature};
    }
    m.platforms = std::move(entries);
  }
  return m;
}

std::optional<PackageEntry> offered_package(const UpdateManifest& manifest, std::string_view target) {
  // A top-level URL wins over `platforms` for any target, even when it is empty; ask_update_server
  // then reads the empty URL as no update.
  if (manifest.url) return PackageEntry{*manifest.url, manifest.signature};
  if (manifest.platforms) {
    if (auto it = manifest.platforms->find(std::string(target)); it != manifest.platforms->end()) return it->second;
  }
  return std::nullopt;
}

std::string android_update_info_json(const AndroidUpdateInfo& info) {
  std::string out;
  types::JsonWriter w(out);
  w.begin_object();
  w.key("available");
  w.boolean(info.available);
  w.key("version");
  w.string(info.version);
  w.key("notes");
  w.string(info.notes);
  w.key("pub_date");
  w.string(info.pub_date);
  w.key("url");
  w.string(info.url);
  w.end_object();
  return out;
}

std::uint64_t download_percent(std::uint64_t downloaded, std::uint64_t total) {
  // The announced length is 0 when unknown, and this also avoids a division by zero.
  if (total == 0) return 0;
  __extension__ typedef unsigned __int128 WidePercent;  // downloaded × 100 never overflows
  // The division rounds down, so 199 of 200 bytes is 99 and 100 appears once all bytes are in.
  return static_cast<std::uint64_t>((static_cast<WidePercent>(downloaded) * 100) / total);
}

// The percent is written as the caller gives it, not worked out again from the other two numbers.
std::string android_update_progress_json(std::uint64_t downloaded, std::uint64_t percent, std::uint64_t total) {
  std::string out;
  types::JsonWriter w(out);
  w.begin_object();
  w.key("downloaded");
  w.integer(downloaded);
  w.key("percent");
  w.integer(percent);
  w.key("total");
  w.integer(total);
  w.end_object();
  return out;
}

std::string status_with_reason(long status) {
  return std::to_string(status) + " " + std::string(updates::reason_phrase(status));
}

}  // namespace dorvant::usecases
