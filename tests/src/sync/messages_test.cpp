// The texts of the sync session: what the till writes, and what it reads from the server.

#include "sync/messages.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace dorvant::sync {
namespace {

// Dereferences the parse result without a check, so it is meant for literals known to be valid
// JSON.
types::Json message_json(std::string_view text) { return *types::parse_json(text); }

// Compares whole texts, so key order, number form and escaping are all fixed, as is the choice
// between leaving an empty field out and writing it as null or [].
TEST(SyncClientMessages, ExactTexts) {
  struct ClientText {
    ClientMessage message;
    std::string text;
  };
  // One change that gathers the awkward values: a quote in the id, a newline in the data, keys out
  // of order at two levels, and the lowest 64-bit version, whose sign and all 19 digits must
  // survive.
  SyncChange odd{"units",
                 "u\"1",
                 SyncAction::Delete,
                 message_json(R"({"b":{"z":1,"a":12.50},"a":"x\ny","c":3.0})"),
                 std::numeric_limits<std::int64_t>::min(),
                 "t"};
  const std::vector<ClientText> cases = {
      {PingMessage{}, R"({"type":"PING"})"},
      {SyncRequestPayload{"users", std::nullopt, kSyncPageLimit},
       R"({"type":"SYNC_REQUEST","payload":{"entity_type":"users","limit":100}})"},
      {SyncRequestPayload{"users", "c-1", 0},
       R"({"type":"SYNC_REQUEST","payload":{"entity_type":"users","since":"c-1","limit":0}})"},
      {SyncAckPayload{"users", std::nullopt}, R"({"type":"SYNC_ACK","payload":{"entity_type":"users","cursor":null}})"},
      {AuthPayload{"uuid", "key", std::nullopt, std::nullopt, std::nullopt, {}},
       R"({"type":"AUTH","payload":{"device_uuid":"uuid","api_key":"key"}})"},
      {client_auth("uuid", "key", "m"),
       R"({"type":"AUTH","payload":{"device_uuid":"uuid","api_key":"key","app_version":"0.5.6","os_info":"linux","machine_id":"m","capabilities":["foreign_id_remap"]}})"},
      {SubscribePayload{"", {}}, R"({"type":"SUBSCRIBE","payload":{"company_id":""}})"},
      {ChangeAckPayload{"Ёж\x01"}, "{\"type\":\"CHANGE_ACK\",\"payload\":{\"entity_id\":\"Ёж\\u0001\"}}"},
      {PushPayload{"cs", {}}, R"({"type":"PUSH","payload":{"changeset_id":"cs","changes":[]}})"},
      {PushPayload{"cs", {odd}},
       R"({"type":"PUSH","payload":{"changeset_id":"cs","changes":[{"entity_type":"units","entity_id":"u\"1","action":"delete","data":{"a":"x\ny","b":{"a":12.5,"z":1},"c":3.0},"version":-9223372036854775808,"updated_at":"t"}]}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(serialize_client_message(c.message), c.text);

  const auto subscribe = subscribe_all("co");
  // The size is asserted first because the index 22 below would otherwise read past the end of a
  // shorter list. The first, the 23rd and the last place are pinned, so moving an entry in the
  // list can fail this test even when the set of types is unchanged.
  ASSERT_EQ(subscribe.entity_types.size(), 25u);
  EXPECT_EQ(subscribe.entity_types.front(), "users");
  EXPECT_EQ(subscribe.entity_types[22], "fueling_orders");
  EXPECT_EQ(subscribe.entity_types.back(), "department_product");
  // Even two empty pushes get different changeset ids, so the id doesn't derive from the contents.
  // The length of 36 is that of a UUID written with hyphens.
  const auto a = new_push({});
  const auto b = new_push({});
  EXPECT_EQ(a.changeset_id.size(), 36u);
  EXPECT_NE(a.changeset_id, b.changeset_id);
}

TEST(SyncClientMessages, ChangesFromQueuedRows) {
  entity::sync_queue::Model row;
  row.entity_type = "marks";
  row.entity_id = "m-1";
  row.version = 4;
  row.updated_at = "t";
  // Just the exact text "delete" maps to a deletion here; "Delete" with a capital falls through to
  // an upsert instead of failing. Whoever writes the queue has to use the lower-case word.
  for (const auto& [action, expected] : std::vector<std::pair<std::string, SyncAction>>{
           {"delete", SyncAction::Delete}, {"upsert", SyncAction::Upsert}, {"Delete", SyncAction::Upsert}}) {
    row.action = action;
    // The stored text is parsed again, not copied: the outer spaces vanish, and of the two "a"
    // keys the last one wins, giving {"a":2}.
    row.data = R"( {"a":1,"a":2} )";
    auto change = sync_change_from_queue(row);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->action, expected);
    EXPECT_EQ(types::to_json_text(change->data), R"({"a":2})");
    EXPECT_EQ(change->version, 4);
  }
  // Data that can't be parsed fails the conversion, so no change is built from it.
  row.data = "{broken";
  EXPECT_FALSE(sync_change_from_queue(row));
}

// Gives one string for either outcome, the error's message or the debug form of the parsed
// message, so that a table of texts and expected strings can cover both.
std::string server_outcome(std::string_view text) {
  auto m = parse_server_message(text);
  if (!m) return m.error().message;
  return debug_text(*m);
}

TEST(SyncServerMessages, EnvelopeForms) {
  // The envelope may be an object with its keys in either order, a two-element array, or have a
  // type that is itself a one-key object, and unknown keys are skipped. PONG accepts a null
  // payload but refuses even an empty object. Columns count from 1 and point at the last character
  // read: in {"type":"pong"} the closing quote of the value is character 14, and in
  // {"type":"CHANGE"} the missing payload is noticed at the closing brace, character 17.
  const std::vector<std::pair<std::string_view, std::string>> cases = {
      {R"({"payload":null,"type":"PONG"})", "Pong"},
      {R"(["PONG",null])", "Pong"},
      {R"({"type":{"PONG":null}})", "Pong"},
      {R"( {"x":[1],"type":"PONG"} )", "Pong"},
      {R"({"type":"PONG","payload":{}})",
       "invalid type: map, expected unit variant ServerMessage::Pong at line 1 column 25"},
      {R"({"type":"pong"})",
       "unknown variant `pong`, expected one of `AUTH_OK`, `AUTH_ERROR`, `SUBSCRIBED`, `SYNC_DATA`, `PUSH_ACK`, "
       "`CHANGE`, `SYNC_NOTIFY`, `PONG`, `ERROR` at line 1 column 14"},
      {R"({"type":"CHANGE"})", "missing field `payload` at line 1 column 17"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"type":"PONG"} 1)", "trailing characters at line 1 column 17"},
      {R"({"type":"ERROR","payload":{"code":"c","message":"m"}})",
       R"(Error(ErrorPayload { code: "c", message: "m" }))"},
      {R"({"payload":{"message":"m","code":"c"},"type":"AUTH_ERROR"})",
       R"(AuthError(ErrorPayload { code: "c", message: "m" }))"},
  };
  for (const auto& [text, outcome] : cases) EXPECT_EQ(server_outcome(text), outcome) << text;
  // The 200 nested arrays sit under the unknown key "x". Skipped values are therefore held to the
  // depth limit as well, and can't be used to nest without end.
  const std::string deep = R"({"type":"PONG","x":)" + std::string(200, '[') + std::string(200, ']') + "}";
  // A find result of 0 means that the outcome starts with this text. The column is left open, so
  // the test doesn't depend on the exact depth at which reading stops.
  EXPECT_EQ(server_outcome(deep).find("recursion limit exceeded at line 1 column "), 0u) << server_outcome(deep);
}

TEST(SyncServerMessages, PayloadRecords) {
  // Builds the object form of the envelope with the type first, so a case has to give just the tag
  // and the payload.
  const auto read = [](std::string_view tag, std::string_view payload) {
    return server_outcome("{\"type\":\"" + std::string(tag) + "\",\"payload\":" + std::string(payload) + "}");
  };
  struct PayloadCase {
    std::string_view tag;
    std::string_view payload;
    std::string expected;  // a failure text (without the position) or a piece of the log form
  };
  // Records may also come as arrays, matched by position. AUTH_OK takes three elements because its
  // optional new_token is last, but not two. In SYNC_DATA the optional cursor is third of four, so
  // in ["units",[],false] the false is read as the cursor and refused. An absent "push" means
  // false, yet an explicit null is an error; "data" may be null but not absent. A version must be
  // a whole 64-bit number: 3.0 fails, and so does 9223372036854775808, one above the maximum,
  // while the minimum passes. A new token appears in the log form as ***.
  const std::vector<PayloadCase> cases = {
      {"AUTH_OK", R"({"device_id":"d","company_id":"c","server_time":"t","new_token":null})", "new_token: None"},
      {"AUTH_OK", R"(["d","c","t"])", "new_token: None"},
      {"AUTH_OK", R"(["d","c"])", "invalid length 2, expected struct AuthOkPayload with 4 elements"},
      {"AUTH_OK", R"({"device_id":"d"})", "missing field `company_id`"},
      {"AUTH_OK", R"({"device_id":"d","company_id":"c","server_time":"t","new_token":"secret"})",
       "new_token: Some(\"***\")"},
      {"SYNC_DATA", R"({"entity_type":"units","items":[],"has_more":false})", "cursor: None"},
      {"SYNC_DATA", R"(["units",[],null,false])", "has_more: false"},
      {"SYNC_DATA", R"(["units",[],false])", "invalid type: boolean `false`, expected a string"},
      {"SYNC_DATA", R"({"entity_type":"units","items":[],"has_more":null})", "invalid type: null, expected a boolean"},
      {"SYNC_DATA",
       R"({"entity_type":"u","items":[{"id":"i","data":null,"version":3,"updated_at":"t"}],"has_more":true})",
       "data: null"},
      {"SYNC_DATA", R"({"entity_type":"u","items":[{"id":"i","version":3,"updated_at":"t"}],"has_more":true})",
       "missing field `data`"},
      {"SYNC_DATA",
       R"({"entity_type":"u","items":[{"id":"i","data":1,"version":3.0,"updated_at":"t"}],"has_more":true})",
       "invalid type: floating point `3.0`, expected i64"},
      {"SYNC_DATA",
       R"({"entity_type":"u","items":[{"id":"i","data":1,"version":9223372036854775808,"updated_at":"t"}],"has_more":true})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"SYNC_NOTIFY", R"({"entity_types":["products"]})", "push: false"},
      {"SYNC_NOTIFY", R"({"entity_types":["products"],"push":null})", "invalid type: null, expected a boolean"},
      {"PUSH_ACK", R"({"changeset_id":"c","results":[{"entity_type":"u","entity_id":"i","status":"Accepted"}]})",
       "unknown variant `Accepted`, expected one of `accepted`, `rejected`, `error`, `remapped`"},
      {"PUSH_ACK",
       R"({"changeset_id":"c","results":[{"entity_type":"u","entity_id":"i","status":"remapped","server_data":null,"remapped_to_id":"n"}]})",
       "server_data: None"},
      {"CHANGE", R"({"entity_type":"u","entity_id":"i","action":"insert","data":{},"version":1,"updated_at":"t"})",
       "unknown variant `insert`, expected `upsert` or `delete`"},
      {"CHANGE",
       R"({"entity_type":"u","entity_id":"i","action":{"delete":null},"data":{"k":1,"k":2},"version":-9223372036854775808,"updated_at":"t"})",
       "action: Delete"},
      {"ERROR", R"("text")", "invalid type: string \"text\", expected struct ErrorPayload"},
  };
  for (const auto& c : cases) {
    // The expected text is searched for anywhere in the outcome, so the position at the end of an
    // error message needn't be given.
    const std::string outcome = read(c.tag, c.payload);
    EXPECT_NE(outcome.find(c.expected), std::string::npos) << c.payload << "\n  gives " << outcome;
  }

  // The table above sees the log form of a message; this one goes through the typed fields.
  auto change = parse_server_message(
      R"({"type":"CHANGE","payload":{"entity_type":"u","entity_id":"i","action":"delete","data":{"k":1,"k":2},"version":-1,"updated_at":"t","origin_device_id":"dev"}})");
  ASSERT_TRUE(change);
  // The kind is checked before the payload is asked for by type, so a wrong message fails here
  // with a clear difference, and the pointer is tested before it is used.
  ASSERT_EQ(change->kind, ServerMessageKind::Change);
  const auto* payload = change->get<ChangePayload>();
  ASSERT_NE(payload, nullptr);
  // Duplicate keys inside data are accepted and the last value is kept, as with queued rows.
  EXPECT_EQ(types::to_json_text(payload->data), R"({"k":2})");
  // This field is optional: the CHANGE with action {"delete":null} in the table leaves it out and
  // still parses.
  EXPECT_EQ(payload->origin_device_id, "dev");
  // Maps the parsed kind back to the name used on the wire.
  EXPECT_EQ(server_message_tag(change->kind), "CHANGE");
}

}  // namespace
}  // namespace dorvant::sync
