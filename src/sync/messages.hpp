#pragma once
// The messages of the sync WebSocket session. The till sends `ClientMessage`s, each written by
// `serialize_client_message` as one compact JSON text; the central server's texts are read by
// `parse_server_message` into a `ServerMessage` (a tag and its payload record):
//
//   send(serialize_client_message(SyncRequestPayload{"users", cursor, kSyncPageLimit}));
//   auto message = parse_server_message(text);  // failures carry " at line L column C"
//   if (const auto* page = message->get<SyncDataPayload>()) ...
//
// Reading follows the record rules of shared/types/record.hpp: object or array form, unknown
// keys skipped, exact texts for missing, repeated and mistyped fields.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "entity/sync_queue.hpp"
#include "platform/os_family.hpp"
#include "shared/types/json.hpp"
#include "shared/types/record_enum.hpp"

namespace dorvant::sync {

// What the client says of itself in AUTH.
inline constexpr std::string_view kClientAppVersion = "0.5.6";
inline constexpr std::string_view kClientOsInfo = platform::kOsFamily;
inline constexpr std::string_view kForeignIdRemapCapability = "foreign_id_remap";
// Items asked for per SYNC_REQUEST.
inline constexpr std::uint32_t kSyncPageLimit = 100;

enum class SyncAction { Upsert, Delete };
constexpr auto dorvant_enum(std::type_identity<SyncAction>) {
  using types::variant;
  return types::enum_def<SyncAction>("SyncAction", variant(SyncAction::Upsert, "Upsert", "upsert"),
                                     variant(SyncAction::Delete, "Delete", "delete"));
}

enum class PushStatus { Accepted, Rejected, Error, Remapped };
constexpr auto dorvant_enum(std::type_identity<PushStatus>) {
  using types::variant;
  return types::enum_def<PushStatus>("PushStatus", variant(PushStatus::Accepted, "Accepted", "accepted"),
                                     variant(PushStatus::Rejected, "Rejected", "rejected"),
                                     variant(PushStatus::Error, "Error", "error"),
                                     variant(PushStatus::Remapped, "Remapped", "remapped"));
}

// ---- client messages

struct AuthPayload {
  std::string device_uuid;
  std::string api_key;
  std::optional<std::string> app_version;
  std::optional<std::string> os_info;
  std::optional<std::string> machine_id;
  std::vector<std::string> capabilities;
};

struct SubscribePayload {
  std::string company_id;
  std::vector<std::string> entity_types;
};

struct SyncRequestPayload {
  std::string entity_type;
  std::optional<std::string> since;
  std::optional<std::uint32_t> limit;
};

struct SyncAckPayload {
  std::string entity_type;
  std::optional<std::string> cursor;
};

struct SyncChange {
  std::string entity_type;
  std::string entity_id;
  SyncAction action = SyncAction::Upsert;
  types::Json data;
  std::int64_t version = 0;
  std::string updated_at;
};

struct PushPayload {
  std::string changeset_id;
  std::vector<SyncChange> changes;
};

struct ChangeAckPayload {
  std::string entity_id;
};

struct PingMessage {};

using ClientMessage = std::variant<AuthPayload, SubscribePayload, SyncRequestPayload, SyncAckPayload, PushPayload,
                                   ChangeAckPayload, PingMessage>;

// {"type":"<TAG>","payload":{...}} in the compact form; PING is {"type":"PING"}.
std::string serialize_client_message(const ClientMessage& message);

// AUTH as the engine sends it: this client's version, system and the remap capability.
AuthPayload client_auth(std::string device_uuid, std::string api_key, std::string machine_id);
// SUBSCRIBE to every sync entity type.
SubscribePayload subscribe_all(std::string company_id);
// PUSH of these changes under a new changeset id.
PushPayload new_push(std::vector<SyncChange> changes);

// The change of a queued row; none when its data is no JSON. Only "delete" is a deletion.
std::optional<SyncChange> sync_change_from_queue(const entity::sync_queue::Model& row);

// ---- server payload records

struct AuthOkPayload {
  std::string device_id;
  std::string company_id;
  std::string server_time;
  std::optional<std::string> new_token;
};

struct SubscribedPayload {
  std::string company_id;
  std::vector<std::string> entity_types;
};

struct SyncDataItem {
  std::string id;
  types::Json data;
  std::int64_t version = 0;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::optional<std::string> origin_device_id;
};

struct SyncDataPayload {
  std::string entity_type;
  std::vector<SyncDataItem> items;
  std::optional<std::string> cursor;
  bool has_more = false;
};

struct PushResult {
  std::string entity_type;
  std::string entity_id;
  PushStatus status = PushStatus::Accepted;
  std::optional<std::int64_t> server_version;
  std::optional<std::string> resolution;
  std::optional<types::Json> server_data;
  std::optional<std::string> remapped_to_id;
};

struct PushAckPayload {
  std::string changeset_id;
  std::vector<PushResult> results;
};

struct ChangePayload {
  std::string entity_type;
  std::string entity_id;
  SyncAction action = SyncAction::Upsert;
  types::Json data;
  std::int64_t version = 0;
  std::string updated_at;
  std::optional<std::string> origin_device_id;
  std::optional<std::string> source;
};

struct SyncNotifyPayload {
  std::vector<std::string> entity_types;
  bool push = false;
};

struct ErrorPayload {
  std::string code;
  std::string message;
};

// ---- server messages

enum class ServerMessageKind : std::uint8_t {
  AuthOk,
  AuthError,
  Subscribed,
  SyncData,
  PushAck,
  Change,
  SyncNotify,
  Pong,
  Error
};

struct ServerMessage {
  ServerMessageKind kind = ServerMessageKind::Pong;
  std::variant<std::monostate, AuthOkPayload, SubscribedPayload, SyncDataPayload, PushAckPayload, ChangePayload,
               SyncNotifyPayload, ErrorPayload>
      payload;

  // The payload when it is of that record (AUTH_ERROR and ERROR both hold ErrorPayload).
  template <class P>
  const P* get() const {
    return std::get_if<P>(&payload);
  }
};

// "AUTH_OK", ... "ERROR".
std::string_view server_message_tag(ServerMessageKind kind);

// Reads one received text; the failure text ends with " at line L column C".
types::JsonResult<ServerMessage> parse_server_message(std::string_view text);

// The log form: the variant name, then the payload record with its fields in declared order.
std::string debug_text(const ServerMessage& message);

}  // namespace dorvant::sync
