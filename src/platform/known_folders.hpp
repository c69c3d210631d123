#pragma once
// Known folders on Linux. The roaming application-data folder of the desktop platform is
// the XDG data home here ($XDG_DATA_HOME, else ~/.local/share). The program keeps to two
// folders of its own, both named by the application identifier: the data folder (database,
// keystore, product images, the log files under logs/, the web view's stored data under
// webkit/) and the cache folder (downloaded update packages, the web view's cache under
// webkit/).

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace dorvant::platform {

// The application identifier; it names the application data folder and keys the
// single-instance lock.
inline constexpr std::string_view kAppIdentifier = "com.dorvant.station";

// The roaming application-data folder; an error text when neither XDG_DATA_HOME nor HOME
// gives an absolute path.
std::expected<std::filesystem::path, std::string> roaming_app_data_dir();

// <app data>/logs, or "logs" in the current working folder when the data folder cannot be
// determined.
std::filesystem::path log_dir();

// <roaming>/<kAppIdentifier>: database, keystore, product images.
std::expected<std::filesystem::path, std::string> app_data_dir();

// The application's cache folder: <XDG cache home, else ~/.cache>/<kAppIdentifier> (downloaded
// update packages).
std::expected<std::filesystem::path, std::string> app_cache_dir();

// What the desktop window's web view stores (the page's local storage among it): <app data>/webkit,
// and its cache: <app cache>/webkit.
std::expected<std::filesystem::path, std::string> web_data_dir();
std::expected<std::filesystem::path, std::string> web_cache_dir();

// Keeps the program's own folders from other users: the data folder, its logs/ and webkit/, the
// cache folder and its webkit/ are made with mode 0700 when missing, and one that is there with
// more (a web view's or an earlier version's 0755) is brought to 0700 when it is the user's own.
// A symbolic link in a folder's place is left as it is. Each program start calls it before its
// web view opens them. Answers a line for each folder brought to 0700 and each failure, for the log.
std::vector<std::string> make_own_folders_private();

// Takes over what earlier versions kept outside the two folders (a later call finds nothing left
// to move; each program start calls it before it writes its log or opens its web view): their log
// files (<roaming>/Dorvant/logs) go to log_dir(), the web view's stored data (<roaming>/dorvant,
// the web engine's default under the program's name) to web_data_dir() and its cache
// (<cache home>/dorvant) to web_cache_dir(). Nothing is overwritten: a log file whose name is
// taken already is kept beside it with ".earlier" added, stored data is moved only where none
// is yet (else it stays where it is), a cache the new place already has is dropped. An emptied
// earlier folder is removed. Answers a line for each move and each failure, for the log.
std::vector<std::string> adopt_earlier_folders();

}  // namespace dorvant::platform
