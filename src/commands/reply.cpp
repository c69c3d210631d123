#include "commands/reply.hpp"

#include <optional>

#include "commands/commands_log.hpp"
#include "shared/types/json_writer.hpp"

namespace dorvant::commands {

namespace {

// The reply's error in place of a constraint failure, whose engine words stay in the log; none
// for any other error.
std::optional<types::AppError> without_engine_words(const types::AppError& error) {
  if (error.kind() != types::AppErrorKind::Database || error.text().find(" constraint failed") == std::string::npos)
    return std::nullopt;
  commands_logger("dorvant_lib::adapters::ipc")->warn("a write was refused by the database: {}", error.text());
  return types::AppError::Database(kConstraintFailed);
}

}  // namespace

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
  const auto replaced = without_engine_words(error);
  std::string out = R"({"error":{"message":)";
  out += json_quote(types::fmt_app_error(replaced ? *replaced : error));
  out += R"(},"result":null})";
  return Reply{true, std::move(out)};
}

Reply resolve_json(std::string json) { return Reply{true, std::move(json)}; }

Reply reject_text(std::string_view text) { return Reply{false, json_quote(text)}; }

Reply reject_error(const types::AppError& error) {
  const auto replaced = without_engine_words(error);
  return Reply{false, types::app_error_json_text(replaced ? *replaced : error)};
}

}  // namespace dorvant::commands
