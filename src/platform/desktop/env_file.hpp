#pragma once
// The optional environment file ".env": the first one found in the working folder or one of
// its parents sets the variables the environment does not set yet.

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

// The first ".env" in `start` or one of its parents.
std::optional<std::filesystem::path> find_env_file(const std::filesystem::path& start);

// Loads the first ".env" upward from the working folder; every failure is ignored.
void load_env_file();

}  // namespace dorvant::desktop
