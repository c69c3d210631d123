#pragma once
// The optional environment file ".env": the first one found in the working folder or one of
// its parents sets the variables the environment does not set yet. Any folder up to the root
// may hold one, so the file is trusted only when the user owns it and no one else may write
// it, and it sets only the program's own names: a planted file cannot load code into the
// process (GTK_MODULES, LD_PRELOAD) or move its data folder (XDG_DATA_HOME).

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

// The names a file may set: DORVANT_* and NO_COLOR.
bool allowed_env_name(std::string_view name);

// The first ".env" in `start` or one of its parents.
std::optional<std::filesystem::path> find_env_file(const std::filesystem::path& start);

// The text of the file when it is a regular file of at most kEnvFileLimit bytes owned by the
// effective user and writable by no group or other user; none otherwise.
std::optional<std::string> read_trusted_env_file(const std::filesystem::path& path);

// Loads the first ".env" upward from the working folder; every failure is ignored.
void load_env_file();

}  // namespace dorvant::desktop
