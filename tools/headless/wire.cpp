/*
 * Reads requests and builds answers and events by joining strings. The id and args are parsed,
 * then kept as JSON text, so the id goes into the answer without quoting. Reply and payload text
 * is not checked here and must already be valid JSON.
 */
#include "tools/headless/wire.hpp"

#include "commands/reply.hpp"
#include "shared/types/json.hpp"

namespace dorvant::headless {

std::expected<Request, std::string> parse_request(std::string_view text) {
  auto parsed = types::parse_json(text);
  if (!parsed) return std::unexpected(parsed.error().message);
  if (!parsed->is_object()) return std::unexpected("a request is a JSON object");
  Request request;
  const auto* cmd = parsed->find("cmd");
  if (!cmd || !cmd->as_string()) return std::unexpected("\"cmd\" must be a text");
  request.cmd = *cmd->as_string();
  // A null args counts as absent and leaves args_json at its default "{}".
  if (const auto* args = parsed->find("args"); args && !args->is_null()) {
    if (!args->is_object()) return std::unexpected("\"args\" must be an object");
    request.args_json = types::to_json_text(*args);
  }
  if (const auto* id = parsed->find("id")) request.id_json = types::to_json_text(*id);
  return request;
}

namespace {

// With id 7 this gives {"id":7, with the comma in place, so the caller must add a member next.
std::string open_object(const std::optional<std::string>& id_json) {
  std::string out = "{";
  if (id_json) out += "\"id\":" + *id_json + ",";
  return out;
}

}  // namespace

std::string answer_head(const commands::Reply& reply, const std::optional<std::string>& id_json) {
  std::string out = open_object(id_json);
  out += reply.ok ? "\"reply\":" : "\"error\":";
  return out;
}

// The view points into reply.json, so the reply must outlive it unchanged.
std::string_view answer_body(const commands::Reply& reply) {
  return reply.json.empty() ? std::string_view("null") : std::string_view(reply.json);
}

std::string answer_text(const commands::Reply& reply, const std::optional<std::string>& id_json) {
  std::string out = answer_head(reply, id_json);
  const auto body = answer_body(reply);
  out.reserve(out.size() + body.size() + kAnswerTail.size());
  out += body;
  out += kAnswerTail;
  return out;
}

std::string invalid_request_text(std::string_view why, const std::optional<std::string>& id_json) {
  // The reason is free text that may hold quotes, so it is escaped.
  return open_object(id_json) + "\"error\":" + commands::json_quote("invalid request: " + std::string(why)) + "}";
}

std::string event_text(std::string_view event, std::string_view payload_json) {
  std::string out = "{\"event\":" + commands::json_quote(event) + ",\"payload\":";
  // An empty payload becomes null, since nothing after the colon would be invalid JSON.
  out += payload_json.empty() ? std::string_view("null") : payload_json;
  out += "}";
  return out;
}

}  // namespace dorvant::headless
