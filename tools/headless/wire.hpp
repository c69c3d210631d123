#pragma once
// The runner's JSON objects, one per line (or WebSocket message):
//   request  {"cmd": NAME, "args": {...}, "id": ANY}      args and id optional
//   answer   {"id": ID, "reply": REPLY}                   the call resolved with REPLY
//            {"id": ID, "error": REPLY}                   the call was rejected with REPLY
//   event    {"event": NAME, "payload": PAYLOAD}
// REPLY is the JSON the bridge hands the page, unchanged; "id" appears only when the request
// had one. A line that is no request is answered {"error": "invalid request: ..."}.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/core_api.hpp"

namespace dorvant::headless {

struct Request {
  std::string cmd;
  std::string args_json = "{}";
  std::optional<std::string> id_json;
};

// Reads one request; the error is the text of the "invalid request" answer.
std::expected<Request, std::string> parse_request(std::string_view text);

std::string answer_text(const commands::Reply& reply, const std::optional<std::string>& id_json);
// The same answer in three pieces, for writers that take a line in pieces: the head up to the
// reply, the reply, the tail.
std::string answer_head(const commands::Reply& reply, const std::optional<std::string>& id_json);
std::string_view answer_body(const commands::Reply& reply);
inline constexpr std::string_view kAnswerTail = "}";
std::string invalid_request_text(std::string_view why, const std::optional<std::string>& id_json = std::nullopt);
std::string event_text(std::string_view event, std::string_view payload_json);

}  // namespace dorvant::headless
