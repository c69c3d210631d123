#pragma once
// The logged-in user and the session file `session.json` beside the database. The file holds
// the user id, the time of the login and an HMAC-SHA-256 of both under the keystore key;
// restoring checks the HMAC and the age (twelve hours, a minute of clock skew into the future)
// and loads the user afresh, roles included, from the database.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "records/user_records.hpp"
#include "station/command_context.hpp"

namespace dorvant::station {

inline constexpr std::int64_t kSessionMaxAgeSeconds = 43'200;
inline constexpr std::int64_t kSessionMaxSkewSeconds = 60;

// Finds a live user by id with his present roles (the user store's lookup).
using UserLookup = std::function<types::Result<records::UserEntity>(const database::DataStore&, const std::string&)>;

// A copy of the current user.
std::optional<records::UserEntity> current_user(const CommandContext& ctx);

// Replaces the current user and mirrors him to the session file (removed for nobody). File
// failures are ignored.
void set_current_user(const CommandContext& ctx, std::optional<records::UserEntity> user);

// The data folder joined with "session.json"; none without a data folder.
std::optional<std::filesystem::path> session_file_path(const CommandContext& ctx);

// Restores the user of a valid session file; a file that fails a check is removed. The file
// is not rewritten, so the twelve hours count from the login.
void restore_session(const CommandContext& ctx, const UserLookup& find_user);

// "user: anonymous", or "user: <username> [Role, Role]".
std::string describe_current_user(const CommandContext& ctx);

}  // namespace dorvant::station
