#include "station/session.hpp"

#include "platform/private_file.hpp"
#include "station/station_log.hpp"
#include "shared/types/bytes.hpp"
#include "shared/types/hash.hpp"
#include "shared/types/json_kinds.hpp"

namespace dorvant::station {

namespace {

constexpr std::string_view kSessionFile = "session.json";
constexpr std::string_view kMacContext = "dorvant-session-v1\n";

// The signed part of the file: every member but "hmac", compact, keys in byte order.
std::string mac_of(const database::KeystoreKey& key, const types::Json& signed_part) {
  const auto text = std::string(kMacContext) + types::write_json(signed_part);
  const auto digest = types::hmac_sha256(types::ByteView(key.data(), key.size()), types::as_bytes(text));
  return types::hex_encode(types::ByteView(digest.data(), digest.size()));
}

void remove_file(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// A session file is a few hundred bytes; anything larger is not one.
constexpr std::size_t kSessionFileLimit = 16 * 1024;

// The user id a session file vouches for, or none when any check fails.
std::optional<std::string> checked_user_id(const CommandContext& ctx, const std::string& text) {
  auto parsed = types::parse_json(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto& key = ctx.store().keystore_key();
  const types::Json* mac = parsed->find("hmac");
  const types::Json* user_id = parsed->find("user_id");
  if (!key || !mac || !mac->as_string() || !user_id || !user_id->as_string()) return std::nullopt;
  types::Json signed_part = types::Json::object();
  for (const auto& member : *parsed->as_object()) {
    if (member.key != "hmac") signed_part.set(member.key, member.value);
  }
  const auto expected = mac_of(*key, signed_part);
  if (!types::constant_time_equal(types::as_bytes(expected), types::as_bytes(*mac->as_string()))) return std::nullopt;
  const types::Json* saved = parsed->find("saved_at");
  const auto saved_at = saved ? saved->as_i64().value_or(0) : 0;
  const auto now = ctx.clock().now_utc().unix_seconds();
  if (now - saved_at > kSessionMaxAgeSeconds || saved_at - now > kSessionMaxSkewSeconds) return std::nullopt;
  return *user_id->as_string();
}

}  // namespace

std::optional<records::UserEntity> current_user(const CommandContext& ctx) { return ctx.session().copy(); }

std::optional<std::filesystem::path> session_file_path(const CommandContext& ctx) {
  const auto& dir = ctx.app().data_dir;
  if (dir.empty()) return std::nullopt;
  return dir / kSessionFile;
}

void set_current_user(const CommandContext& ctx, std::optional<records::UserEntity> user) {
  const auto id = user ? user->id : std::nullopt;
  ctx.session().set(std::move(user));
  const auto path = session_file_path(ctx);
  if (!path) return;
  const auto& key = ctx.store().keystore_key();
  if (!id || !key) {
    remove_file(*path);
    return;
  }
  types::Json file = types::Json::object();
  file.set("saved_at", types::Json(ctx.clock().now_utc().unix_seconds()));
  file.set("user_id", types::Json(*id));
  file.set("hmac", types::Json(mac_of(*key, file)));
  // A folder that could not be made fails the write below, which is logged.
  (void)platform::create_private_dirs(path->parent_path());
  if (auto written = platform::write_private_file(*path, types::write_json(file), platform::WriteMode::Replace);
      !written) {
    station_logger()->warn("[SESSION] cannot save the session: {}", written.error().message);
  }
}

void restore_session(const CommandContext& ctx, const UserLookup& find_user) {
  const auto path = session_file_path(ctx);
  if (!path) return;
  const auto text = platform::read_private_file(*path, kSessionFileLimit);
  // A FIFO, a device, a link or an oversized file in its place is no session: it is refused at
  // once, never waited on or read to its end, and left for the next login to replace.
  if (!text) return;
  const auto user_id = checked_user_id(ctx, *text);
  auto user = user_id ? find_user(ctx.store(), *user_id) : std::unexpected(types::AppError::NotLoggedIn());
  if (!user || !user->id) {
    remove_file(*path);
    return;
  }
  station_logger()->info("[SESSION] restored user: {}", user->username);
  ctx.session().set(std::move(*user));
}

std::string describe_current_user(const CommandContext& ctx) {
  const auto user = current_user(ctx);
  if (!user) return "user: anonymous";
  std::string out = "user: " + user->username + " [";
  for (std::size_t i = 0; i < user->roles.size(); ++i) {
    if (i) out += ", ";
    out += types::enum_name(user->roles[i]);
  }
  out += "]";
  return out;
}

}  // namespace dorvant::station
