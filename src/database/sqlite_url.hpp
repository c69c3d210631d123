#pragma once
// The database URL: "sqlite:" + file path + "?mode=rwc".

#include <filesystem>
#include <string>
#include <string_view>

#include "shared/types/app_error.hpp"

namespace dorvant::database {

struct SqliteTarget {
  std::filesystem::path file;
  int open_flags = 0;  // SQLite::OPEN_* flags
};

std::string database_url(const std::filesystem::path& file);
// Understands "sqlite:PATH" and "sqlite://PATH" with an optional "?mode=ro|rw|rwc".
[[nodiscard]] types::Result<SqliteTarget> parse_sqlite_url(std::string_view url);

}  // namespace dorvant::database
