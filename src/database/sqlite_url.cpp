/*
 * Writes and reads the SQLite URLs that name a database file, with the open mode carried as a
 * query parameter and turned into SQLiteCpp open flags.
 */
#include "database/sqlite_url.hpp"

#include <SQLiteCpp/Database.h>

namespace dorvant::database {

using types::AppError;

std::string database_url(const std::filesystem::path& file) { return "sqlite:" + file.string() + "?mode=rwc"; }

types::Result<SqliteTarget> parse_sqlite_url(std::string_view url) {
  constexpr std::string_view kScheme = "sqlite:";
  if (url.substr(0, kScheme.size()) != kScheme) {
    return std::unexpected(AppError::Database("unsupported database URL: " + std::string(url)));
  }
  std::string_view rest = url.substr(kScheme.size());
  if (rest.substr(0, 2) == "//") rest.remove_prefix(2);
  std::string_view query;
  if (const auto q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  if (rest.empty()) return std::unexpected(AppError::Database("database URL names no file"));
  int flags = SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE;
  // Parameters are taken left to right and a later mode replaces an earlier one; parameters other
  // than mode are skipped. Without a mode the flags stay at read, write and create, as for rwc.
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.substr(0, 5) != "mode=") continue;
    const std::string_view mode = pair.substr(5);
    if (mode == "ro") {
      flags = SQLite::OPEN_READONLY;
    } else if (mode == "rw") {
      flags = SQLite::OPEN_READWRITE;
    } else if (mode == "rwc") {
      flags = SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE;
    } else {
      return std::unexpected(AppError::Database("unknown value for `mode`: " + std::string(mode)));
    }
  }
  return SqliteTarget{std::filesystem::path(std::string(rest)), flags};
}

}  // namespace dorvant::database
