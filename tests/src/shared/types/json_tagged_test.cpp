/*
 * Reads a small message type through the adjacently tagged reader, where one member names the
 * variant and another holds its content. parse_message supplies the callback that decodes the
 * content once the variant is known, then checks that the text ends there; outcome turns the
 * result or error into one string for the table. The variant's index links the tag list, the
 * callback and outcome.
 */
#include "shared/types/json_tagged.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <variant>

#include "shared/types/record.hpp"

namespace dorvant::types {
namespace {

struct ErrorPayload {
  std::string message;
};
DORVANT_RECORD(ErrorPayload, message)

struct Pong {};

// A cut-down server message: three variants, one of them a unit.
struct Message {
  // AUTH_ERROR and ERROR both hold an ErrorPayload, so the body alone cannot tell them apart; this
  // index into kTags can.
  std::size_t variant = 0;
  std::variant<ErrorPayload, Pong> body;
};

// Order matters: a tag's position is the variant number, and the code below takes 1 to mean PONG.
constexpr std::array<std::string_view, 3> kTags = {"AUTH_ERROR", "PONG", "ERROR"};
// Holds a pointer into kTags, which therefore has to live as long as the spec.
const AdjacentTags kSpec{"ServerMessage", "type", "payload", kTags.data(), kTags.size()};

JsonResult<Message> parse_message(std::string_view text) {
  JsonTextReader reader(text);
  Message m;
  // payload is null when the text has no content member. Content that comes before the tag is
  // decoded only after the tag is known: for {"payload":{"message":5},"type":"ERROR"} the error is
  // placed at column 39, the end of "ERROR", not at the 5.
  auto status = read_adjacently_tagged(reader, kSpec, [&](std::size_t variant, JsonReader* payload) -> JsonStatus {
    m.variant = variant;
    if (variant == 1) {
      m.body = Pong{};
      return read_unit_payload(payload, "ServerMessage", "Pong");
    }
    if (payload == nullptr) return std::unexpected(kSpec.content_missing());
    ErrorPayload e;
    DORVANT_JSON_TRY(read_field(*payload, e));
    m.body = e;
    return {};
  });
  if (!status) return std::unexpected(reader.with_position(std::move(status.error())));
  // Without this check {"type":"PONG"} x would pass, as the reader is done after the closing
  // brace.
  if (auto end = reader.finish(); !end) return std::unexpected(reader.with_position(std::move(end.error())));
  return m;
}

std::string outcome(std::string_view text) {
  auto m = parse_message(text);
  if (!m) return m.error().message;
  if (m->variant == 1) return "Pong";
  // std::get throws for the wrong alternative, so Pong must have returned by here.
  return std::string(kTags[m->variant]) + ":" + std::get<ErrorPayload>(m->body).message;
}

TEST(AdjacentlyTaggedTest, ObjectAndArrayForms) {
  // A unit variant may leave out its payload in the object form, but the array form needs both
  // items: ["PONG"] fails with length 1.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"type":"ERROR","payload":{"message":"m"}})", "ERROR:m"},
      {R"({"payload":{"message":"m"},"type":"AUTH_ERROR"})", "AUTH_ERROR:m"},
      {R"({"x":[1,{}],"payload":{"message":"m"},"y":null,"type":"ERROR","z":2})", "ERROR:m"},
      {R"({"type":"PONG"})", "Pong"},
      {R"({"type":"PONG","payload":null})", "Pong"},
      {R"({"payload":null,"type":"PONG"})", "Pong"},
      {R"(["PONG",null])", "Pong"},
      {R"({"type":{"PONG":null}})", "Pong"},
      {R"({"type":"PONG","payload":{}})",
       "invalid type: map, expected unit variant ServerMessage::Pong at line 1 column 25"},
      {R"({"type":"ERROR"})", "missing field `payload` at line 1 column 16"},
      {R"({"payload":{}})", "missing field `type` at line 1 column 14"},
      {"{}", "missing field `type` at line 1 column 2"},
      {R"({"type":"PONG","type":"PONG"})", "duplicate field `type` at line 1 column 22"},
      {R"({"payload":null,"payload":null,"type":"PONG"})", "duplicate field `payload` at line 1 column 26"},
      {R"({"type":"PONG","payload":null,"payload":null})", "duplicate field `payload` at line 1 column 40"},
      {R"({"type":"pong"})",
       "unknown variant `pong`, expected one of `AUTH_ERROR`, `PONG`, `ERROR` at line 1 column 14"},
      {R"({"type":5})", "expected value at line 1 column 9"},
      {R"({"payload":{"message":5},"type":"ERROR"})",
       "invalid type: integer `5`, expected a string at line 1 column 39"},
      {"[]", "invalid length 0, expected adjacently tagged enum ServerMessage at line 1 column 2"},
      {R"(["PONG"])", "invalid length 1, expected adjacently tagged enum ServerMessage at line 1 column 8"},
      {R"(["PONG",null,1])", "trailing characters at line 1 column 14"},
      {"[1,null]", "invalid type: integer `1`, expected variant identifier at line 1 column 2"},
      {"\"PONG\"", "invalid type: string \"PONG\", expected adjacently tagged enum ServerMessage at line 1 column 6"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"type":"PONG"} x)", "trailing characters at line 1 column 17"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(outcome(text), expected) << text;
}

}  // namespace
}  // namespace dorvant::types
