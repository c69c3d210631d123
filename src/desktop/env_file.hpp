#pragma once
// The optional environment file ".env": the first one found in the working folder or one of
// its parents sets the variables the environment does not set yet. Any folder up to the root
// may hold one, so the file is trusted only when the user owns it and no one else may write
// it, it is never one in a folder the page may write (Downloads, Documents: the page could
// write it and restart the program), and it sets only the program's own settings that choose
// neither code, keys, trust nor peers (kEnvFileNames): a planted file cannot load code into the
// process (GTK_MODULES, LD_PRELOAD), move its data folder (XDG_DATA_HOME), choose the update
// server, its key or the installer (DORVANT_UPDATE_*) or loosen the transport's checks.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dorvant::desktop {

// The NAME=value pairs of a file's text, up to the first line that cannot be read. Blank
// lines and lines beginning "#" are skipped; "export " before a name is allowed; a value in
// single or double quotes loses its quotes (double quotes also read \n, \", \\).
std::vector<std::pair<std::string, std::string>> parse_env_text(std::string_view text);

// Largest file read.
inline constexpr std::size_t kEnvFileLimit = 64 * 1024;

// The names a file may set: the log filter and colours, the pseudo-terminal links listed as
// serial ports, and the first passwords of a new database.
inline constexpr std::string_view kEnvFileNames[] = {"DORVANT_LOG", "NO_COLOR", "DORVANT_SERIAL_LINKS",
                                                     "DORVANT_ADMIN_PASSWORD", "DORVANT_OPERATOR_PASSWORD"};
bool allowed_env_name(std::string_view name);

// The first ".env" in `start` or one of its parents, leaving out every file that lies, links
// resolved, in or below one of `page_folders` (the folders the page may write).
std::optional<std::filesystem::path> find_env_file(const std::filesystem::path& start,
                                                   const std::vector<std::filesystem::path>& page_folders = {});

// The text of the file when it is a regular file of at most kEnvFileLimit bytes owned by the
// effective user and writable by no group or other user; none otherwise.
std::optional<std::string> read_trusted_env_file(const std::filesystem::path& path);

// Loads the first ".env" upward from the working folder outside the folders the page may write
// (desktop/command_acl.hpp); every failure is ignored.
void load_env_file();

}  // namespace dorvant::desktop
