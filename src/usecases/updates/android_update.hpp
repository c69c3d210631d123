#pragma once
// Asking the update server for a newer package and downloading it: the mobile till's check and
// download, and the desktop's, which share the same server, time limits and signature check.
//
// Safe forms: every request goes to the configured update server only (https, certificates
// verified); a package is handed over only after its minisign signature verified against the
// configured public key, else it is deleted and the refusal says why. One download at a time.
// Failures are General errors whose text the page shows as it stands; the cache folder comes as
// the known-folder lookup gives it (a platform result, whose error is a text).

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shared/types/app_error.hpp"
#include "usecases/updates/update_rules.hpp"

namespace dorvant::usecases {

inline constexpr std::uint64_t kDefaultLongestPackage = 512ULL * 1024 * 1024;

struct UpdateLimits {
  std::chrono::milliseconds check{20'000};      // one check, connect to last byte
  std::chrono::milliseconds download{600'000};  // one package download
  // The longest package: a Content-Length above it is refused before a byte is written, and a
  // body that grows past it (or past its own Content-Length) is cut off and deleted.
  std::uint64_t longest_package = kDefaultLongestPackage;
};

// The limits above, with the longest package in MiB from DORVANT_UPDATE_MAX_MIB when that is a
// whole number from 1 on.
UpdateLimits update_limits_from_env();

// The first failure text of a refused package.
inline constexpr std::string_view kPackageRefused = "обновление отклонено: ";

// The mobile till's check: the offer for android-<arch>, or no update.
types::Result<AndroidUpdateInfo> check_android_update(const UpdateSource& source, const UpdateLimits& limits);

// Bytes written so far, the whole percent, the announced length (0 when unknown); sent when the
// percent changes, the first chunk always.
using UpdateProgress = std::function<void(std::uint64_t downloaded, std::uint64_t percent, std::uint64_t total)>;

// The mobile till's download of `url` into <cache>/update.apk; its signature is "<url>.sig" on
// the same server. The path of the verified package.
types::Result<std::filesystem::path> download_android_update(
    const UpdateSource& source, const UpdateLimits& limits, const std::string& url,
    const std::expected<std::filesystem::path, std::string>& cache_dir, const UpdateProgress& progress);

struct DesktopUpdate {
  std::string version;
  std::string date;  // pub_date, "" when absent
  std::string body;  // notes, "" when absent
  std::string url;
  std::string signature;
};

// The desktop's check for linux-<arch>: none when no newer package; an offer without a
// signature is an error.
types::Result<std::optional<DesktopUpdate>> check_desktop_update(const UpdateSource& source,
                                                                 const UpdateLimits& limits);

// Downloads the offered package into the cache folder and verifies it. `started` gets the
// announced length (none when unknown), `chunk` each chunk's size.
struct DesktopDownloadEvents {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::uint64_t chunk_length)> chunk;
};
types::Result<std::filesystem::path> download_desktop_update(
    const UpdateSource& source, const UpdateLimits& limits, const DesktopUpdate& update,
    const std::expected<std::filesystem::path, std::string>& cache_dir, const DesktopDownloadEvents& events);

// The installer of a verified desktop package: DORVANT_UPDATE_INSTALLER split at blanks (no
// shell reads it) when set and not blank, else the system's package tool behind the desktop's
// authorisation prompt, `pkexec apt-get install -y`. The package's path is added as the last word.
std::vector<std::string> installer_command_from_env();

// Installs the verified package with `installer` and waits for it. A refused authorisation or a
// failed install is a General error whose text says so; the running program stays as it is.
// The package is deleted from the cache folder once the installer has ended, however it ended.
types::Result<void> install_desktop_update(const std::vector<std::string>& installer,
                                           const std::filesystem::path& package);

}  // namespace dorvant::usecases
