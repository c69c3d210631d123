#pragma once
// The rules of application updates that need no network: the version text and its comparison,
// the build's target names, the check URL, the update server's manifest and the download's
// progress figures, and where the update server and its signing key come from.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "shared/types/app_error.hpp"

namespace dorvant::usecases {

inline constexpr std::string_view kAppVersion = "0.5.6";
// The update server's base and the public key packages must be signed with; the environment's
// DORVANT_UPDATE_URL and DORVANT_UPDATE_PUBKEY take their place (a station's own mirror, tests).
inline constexpr std::string_view kDefaultUpdateBase = "https://updates.dorvant.app";
inline constexpr std::string_view kDefaultUpdatePubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDQ4M0MwRkUxQUJENjdGOTYKUldTV2Y5YXI0UTg4U0VZdkwxbHJ3"
    "UlR5SW9tUkRTTXg5UU1vRUIvRnVOUGFUQUlUakRxTzdRaloK";
inline constexpr std::string_view kUpdatePathTemplate =
    "/api/v1/public/site/applications/dorvant/updater/target/{target}/version/v{version}";
inline constexpr std::string_view kAndroidPackageName = "update.apk";

std::string_view app_version();
// The processor architecture's name of this build ("x86_64", "aarch64", ...).
std::string_view build_arch_name();
// "android-" + the architecture: android-x86_64.
std::string android_update_target();
// The desktop's target: the operating system's name, "-", the architecture (linux-x86_64).
std::string desktop_update_target();

// True when `candidate` is a later version than `current`: leading lower-case "v"s dropped,
// parts split at ".", "-" and "+", each part a number (anything else counts 0), compared
// position by position with missing positions 0.
bool is_newer_version(std::string_view candidate, std::string_view current);

struct UpdateSource {
  std::string base_url;  // without a trailing "/"
  std::string pubkey;
};
// The defaults above, each replaced by its environment variable when that is set and not empty.
UpdateSource update_source_from_env();

// base + the path with every "{target}" and then every "{version}" replaced.
std::string update_check_url(std::string_view base_url, std::string_view target, std::string_view version);

struct PackageEntry {
  std::string url;
  std::optional<std::string> signature;
};

// The update server's manifest. JSON null counts as absent.
struct UpdateManifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<std::string> url;
  std::optional<std::string> signature;
  std::optional<std::map<std::string, PackageEntry>> platforms;
};
// General with the parser's text when the body is no manifest (the text goes word for word into
// the refusal the page shows, after "непонятный ответ сервера: ").
types::Result<UpdateManifest> parse_update_manifest(std::string_view body);

// The package offered to `target`: the top-level url (even ""), else platforms[target], else none.
std::optional<PackageEntry> offered_package(const UpdateManifest& manifest, std::string_view target);

struct AndroidUpdateInfo {
  bool available = false;
  std::string version;
  std::string notes;
  std::string pub_date;
  std::string url;
};
std::string android_update_info_json(const AndroidUpdateInfo& info);

// downloaded × 100 / total rounded down when total is above 0, else 0.
std::uint64_t download_percent(std::uint64_t downloaded, std::uint64_t total);
std::string android_update_progress_json(std::uint64_t downloaded, std::uint64_t percent, std::uint64_t total);

// "<status> <reason phrase>", e.g. "500 Internal Server Error".
std::string status_with_reason(long status);

}  // namespace dorvant::usecases
