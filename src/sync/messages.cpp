/*
 * Turns client messages into JSON text and received JSON text into a ServerMessage. On the way
 * out, the variant's index picks the tag and a visit picks the write_payload overload; on the way
 * in, the tag's position becomes the kind, which picks the record for read_payload to fill. Tags,
 * enumerators and variant alternatives are tied by position alone, so a new message has to take
 * the same place in each list of its direction. The remaining functions build ready-made AUTH,
 * SUBSCRIBE and PUSH payloads and turn queued rows into changes.
 */
#include "sync/messages.hpp"

#include <array>

#include "shared/types/ids.hpp"
#include "shared/types/json_text_reader.hpp"
#include "shared/types/json_tagged.hpp"
#include "shared/types/json_writer.hpp"
#include "shared/types/record.hpp"
#include "sync/entity_types.hpp"

namespace dorvant::sync {

// The server payload records, read by the record rules: "optional with default" fields may be
// left off the end of the array form; the others must be present there (null allowed).
DORVANT_RECORD_FIELDS(AuthOkPayload, DORVANT_FIELD(device_id), DORVANT_FIELD(company_id), DORVANT_FIELD(server_time),
                      DORVANT_FIELD(new_token).secret(types::SecretMask::Quoted).with_default())
DORVANT_RECORD(SubscribedPayload, company_id, entity_types)
DORVANT_RECORD_FIELDS(SyncDataItem, DORVANT_FIELD(id), DORVANT_FIELD(data), DORVANT_FIELD(version),
                      DORVANT_FIELD(updated_at), DORVANT_FIELD(deleted_at).with_default(),
                      DORVANT_FIELD(origin_device_id).with_default())
DORVANT_RECORD(SyncDataPayload, entity_type, items, cursor, has_more)
DORVANT_RECORD_FIELDS(PushResult, DORVANT_FIELD(entity_type), DORVANT_FIELD(entity_id), DORVANT_FIELD(status),
                      DORVANT_FIELD(server_version), DORVANT_FIELD(resolution).with_default(),
                      DORVANT_FIELD(server_data).with_default(), DORVANT_FIELD(remapped_to_id).with_default())
DORVANT_RECORD(PushAckPayload, changeset_id, results)
DORVANT_RECORD_FIELDS(ChangePayload, DORVANT_FIELD(entity_type), DORVANT_FIELD(entity_id), DORVANT_FIELD(action),
                      DORVANT_FIELD(data), DORVANT_FIELD(version), DORVANT_FIELD(updated_at),
                      DORVANT_FIELD(origin_device_id).with_default(), DORVANT_FIELD(source).with_default())
DORVANT_RECORD_FIELDS(SyncNotifyPayload, DORVANT_FIELD(entity_types), DORVANT_FIELD(push).with_default())
DORVANT_RECORD(ErrorPayload, code, message)

namespace {

using types::JsonWriter;

// Same order as ServerMessageKind: "SYNC_DATA" is at index 3, the value of SyncData. A tag out of
// place would have its payload read as another record.
constexpr std::array<std::string_view, 9> kServerTags = {
    "AUTH_OK", "AUTH_ERROR", "SUBSCRIBED", "SYNC_DATA", "PUSH_ACK", "CHANGE", "SYNC_NOTIFY", "PONG", "ERROR"};
// Log names in the same order as the tags; debug_text indexes them by kind.
constexpr std::array<std::string_view, 9> kServerVariants = {
    "AuthOk", "AuthError", "Subscribed", "SyncData", "PushAck", "Change", "SyncNotify", "Pong", "Error"};
const types::AdjacentTags kServerMessageTags{"ServerMessage", "type", "payload", kServerTags.data(),
                                             kServerTags.size()};

void text_member(JsonWriter& w, std::string_view key, std::string_view value) {
  w.key(key);
  w.string(value);
}

// An empty optional leaves the key out altogether instead of writing null.
void optional_member(JsonWriter& w, std::string_view key, const std::optional<std::string>& value) {
  if (value) text_member(w, key, *value);
}

void list_member(JsonWriter& w, std::string_view key, const std::vector<std::string>& values) {
  // An empty list drops its key, so a SUBSCRIBE without entity types carries no "entity_types"
  // member.
  if (values.empty()) return;
  w.key(key);
  w.begin_array();
  for (const auto& v : values) {
    w.element();
    w.string(v);
  }
  w.end_array();
}

// The keys are wire names written as literals, so renaming a struct field does not change the
// message. An absent optional or an empty capabilities list simply shortens the object.
void write_payload(JsonWriter& w, const AuthPayload& p) {
  text_member(w, "device_uuid", p.device_uuid);
  text_member(w, "api_key", p.api_key);
  optional_member(w, "app_version", p.app_version);
  optional_member(w, "os_info", p.os_info);
  optional_member(w, "machine_id", p.machine_id);
  list_member(w, "capabilities", p.capabilities);
}

void write_payload(JsonWriter& w, const SubscribePayload& p) {
  text_member(w, "company_id", p.company_id);
  list_member(w, "entity_types", p.entity_types);
}

void write_payload(JsonWriter& w, const SyncRequestPayload& p) {
  text_member(w, "entity_type", p.entity_type);
  optional_member(w, "since", p.since);
  // Without a limit the key is absent, which is different from sending 0.
  if (p.limit) {
    w.key("limit");
    w.integer(static_cast<std::uint64_t>(*p.limit));
  }
}

void write_payload(JsonWriter& w, const SyncAckPayload& p) {
  text_member(w, "entity_type", p.entity_type);
  w.key("cursor");
  // Unlike "since" in SYNC_REQUEST, the cursor key is always written, with null standing for none.
  if (p.cursor) {
    w.string(*p.cursor);
  } else {
    w.null();
  }
}

void write_payload(JsonWriter& w, const PushPayload& p) {
  text_member(w, "changeset_id", p.changeset_id);
  // Written even when there are no changes, as an empty array, because this loop does not go
  // through list_member.
  w.key("changes");
  w.begin_array();
  for (const auto& c : p.changes) {
    w.element();
    w.begin_object();
    text_member(w, "entity_type", c.entity_type);
    text_member(w, "entity_id", c.entity_id);
    text_member(w, "action", c.action == SyncAction::Delete ? "delete" : "upsert");
    w.key("data");
    // The row data goes in as a nested JSON value, not as a quoted string; that is why
    // sync_change_from_queue parses it beforehand.
    w.value(c.data);
    w.key("version");
    w.integer(c.version);
    text_member(w, "updated_at", c.updated_at);
    w.end_object();
  }
  w.end_array();
}

void write_payload(JsonWriter& w, const ChangeAckPayload& p) { text_member(w, "entity_id", p.entity_id); }

// The order is that of the ClientMessage alternatives: SyncRequestPayload is index 2 and gives
// "SYNC_REQUEST". Reordering the variant without this array would send payloads under the wrong
// tag.
constexpr std::string_view client_tag(std::size_t index) {
  constexpr std::array<std::string_view, 7> kTags = {"AUTH", "SUBSCRIBE",  "SYNC_REQUEST", "SYNC_ACK",
                                                     "PUSH", "CHANGE_ACK", "PING"};
  return kTags[index];
}

template <class P>
types::JsonStatus read_payload(ServerMessage& m, types::JsonReader* payload) {
  // A null pointer means the message had no payload key, which is an error for each kind read
  // through this function.
  if (payload == nullptr) return std::unexpected(kServerMessageTags.content_missing());
  // Filled as a local and moved in only after a full read, so a failed read leaves m.payload
  // without a half-filled record.
  P record;
  DORVANT_JSON_TRY(types::read_field(*payload, record));
  m.payload = std::move(record);
  return {};
}

}  // namespace

// A SyncAckPayload for "users" without a cursor becomes
// {"type":"SYNC_ACK","payload":{"entity_type":"users","cursor":null}}.
std::string serialize_client_message(const ClientMessage& message) {
  std::string out;
  out.reserve(128);
  JsonWriter w(out);
  w.begin_object();
  text_member(w, "type", client_tag(message.index()));
  std::visit(
      [&](const auto& payload) {
        // Decided at compile time, since PingMessage has no write_payload overload and a plain if
        // would not compile.
        if constexpr (!std::is_same_v<std::decay_t<decltype(payload)>, PingMessage>) {
          w.key("payload");
          w.begin_object();
          write_payload(w, payload);
          w.end_object();
        }
      },
      message);
  w.end_object();
  return out;
}

AuthPayload client_auth(std::string device_uuid, std::string api_key, std::string machine_id) {
  // The values are matched to AuthPayload's fields by position, and most are strings, so
  // reordering the struct would still compile and send them under the wrong keys. An empty
  // machine_id is still sent, because the optional then holds an empty string.
  return AuthPayload{std::move(device_uuid),     std::move(api_key),    std::string(kClientAppVersion),
                     std::string(kClientOsInfo), std::move(machine_id), {std::string(kForeignIdRemapCapability)}};
}

SubscribePayload subscribe_all(std::string company_id) {
  SubscribePayload p{std::move(company_id), {}};
  p.entity_types.reserve(SYNC_ENTITY_TYPES.size());
  // Takes the entity type and not the table name: "fueling_orders", not "fueling_order". The
  // table's order is kept.
  for (const auto& t : SYNC_ENTITY_TYPES) p.entity_types.emplace_back(t.entity_type);
  return p;
}

// Each call draws a fresh id, so a resend that must keep its changeset id has to reuse the
// returned payload.
PushPayload new_push(std::vector<SyncChange> changes) { return PushPayload{types::uuid_v4(), std::move(changes)}; }

std::optional<SyncChange> sync_change_from_queue(const entity::sync_queue::Model& row) {
  auto data = types::parse_json(row.data);
  if (!data) return std::nullopt;
  // The comparison is exact: "DELETE" or an unknown action would go out as an upsert.
  return SyncChange{row.entity_type,  row.entity_id, row.action == "delete" ? SyncAction::Delete : SyncAction::Upsert,
                    std::move(*data), row.version,   row.updated_at};
}

// The kind is used as an index without a range check, so it must be one of the enumerators.
std::string_view server_message_tag(ServerMessageKind kind) { return kServerTags[static_cast<std::size_t>(kind)]; }

types::JsonResult<ServerMessage> parse_server_message(std::string_view text) {
  types::JsonTextReader reader(text);
  ServerMessage m;
  auto status = types::read_adjacently_tagged(
      reader, kServerMessageTags, [&](std::size_t variant, types::JsonReader* payload) -> types::JsonStatus {
        // The variant number is the tag's position in kServerTags, which makes the cast valid. The
        // kind is set before the payload is read, since the switch depends on it.
        m.kind = static_cast<ServerMessageKind>(variant);
        switch (m.kind) {
          case ServerMessageKind::AuthOk:
            return read_payload<AuthOkPayload>(m, payload);
          case ServerMessageKind::Subscribed:
            return read_payload<SubscribedPayload>(m, payload);
          case ServerMessageKind::SyncData:
            return read_payload<SyncDataPayload>(m, payload);
          case ServerMessageKind::PushAck:
            return read_payload<PushAckPayload>(m, payload);
          case ServerMessageKind::Change:
            return read_payload<ChangePayload>(m, payload);
          case ServerMessageKind::SyncNotify:
            return read_payload<SyncNotifyPayload>(m, payload);
          case ServerMessageKind::Pong:
            // No record is stored for PONG, so the payload stays std::monostate.
            return types::read_unit_payload(payload, "ServerMessage", "Pong");
          // Both kinds fill the same record, so callers must look at kind to tell a refused AUTH
          // from a general error.
          case ServerMessageKind::AuthError:
          case ServerMessageKind::Error:
            return read_payload<ErrorPayload>(m, payload);
        }
        return {};
      });
  if (!status) return std::unexpected(reader.with_position(std::move(status.error())));
  // A message whose record was read in full is still refused when finish() reports an error, so m
  // is returned only after both checks pass.
  if (auto end = reader.finish(); !end) return std::unexpected(reader.with_position(std::move(end.error())));
  return m;
}

std::string debug_text(const ServerMessage& message) {
  std::string out(kServerVariants[static_cast<std::size_t>(message.kind)]);
  std::visit(
      [&](const auto& payload) {
        // A message without a record logs as its bare name, "Pong"; the others put the record in
        // parentheses, as in "Subscribed(...)".
        if constexpr (!std::is_same_v<std::decay_t<decltype(payload)>, std::monostate>) {
          out += '(';
          types::append_debug(out, payload);
          out += ')';
        }
      },
      message.payload);
  return out;
}

}  // namespace dorvant::sync
