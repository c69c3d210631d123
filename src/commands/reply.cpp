#include "commands/reply.hpp"

#include "shared/types/json_writer.hpp"

namespace dorvant::commands {

std::string json_quote(std::string_view text) {
  std::string out;
  types::append_json_string(out, text);
  return out;
}

Reply envelope_ok_json(std::string_view data_json) {
  std::string out;
  out.reserve(kEnvelopeOkHead.size() + data_json.size() + kEnvelopeOkTail.size());
  out += kEnvelopeOkHead;
  out += data_json;
  out += kEnvelopeOkTail;
  return Reply{true, std::move(out)};
}

Reply envelope_error(const types::AppError& error) {
  std::string out = R"({"error":{"message":)";
  out += json_quote(types::fmt_app_error(error));
  out += R"(},"result":null})";
  return Reply{true, std::move(out)};
}

Reply resolve_json(std::string json) { return Reply{true, std::move(json)}; }

Reply reject_text(std::string_view text) { return Reply{false, json_quote(text)}; }

Reply reject_error(const types::AppError& error) { return Reply{false, types::app_error_json_text(error)}; }

}  // namespace dorvant::commands
