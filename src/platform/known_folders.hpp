#pragma once
// Known folders on Linux. The roaming application-data folder of the desktop platform is
// the XDG data home here ($XDG_DATA_HOME, else ~/.local/share).

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace dorvant::platform {

// The application identifier; it names the application data folder and keys the
// single-instance lock.
inline constexpr std::string_view kAppIdentifier = "com.dorvant.station";

// The roaming application-data folder; an error text when neither XDG_DATA_HOME nor HOME
// gives an absolute path.
std::expected<std::filesystem::path, std::string> roaming_app_data_dir();

// <roaming>/Dorvant/logs, or "logs" in the current working folder when the roaming folder
// cannot be determined.
std::filesystem::path log_dir();

// <roaming>/<kAppIdentifier>: database, keystore, product images.
std::expected<std::filesystem::path, std::string> app_data_dir();

// The application's cache folder: <XDG cache home, else ~/.cache>/<kAppIdentifier> (downloaded
// update packages).
std::expected<std::filesystem::path, std::string> app_cache_dir();

}  // namespace dorvant::platform
