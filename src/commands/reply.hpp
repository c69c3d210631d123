#pragma once
// Replies: the envelope {"error":…,"result":…} and the plain answers of the commands that
// reply in their own form.

#include <string>
#include <string_view>

#include "shared/types/app_error.hpp"

namespace dorvant::commands {

// One command's answer as the page receives it: `ok` resolves the page's promise with
// `json`, otherwise the promise is rejected with `json` (a JSON text either way).
struct Reply {
  bool ok = true;
  std::string json;
};

// {"error":null,"result":{"data":<data_json>}}; the call resolves.
Reply envelope_ok_json(std::string_view data_json);
// The text of that envelope before and after the data.
inline constexpr std::string_view kEnvelopeOkHead = R"({"error":null,"result":{"data":)";
inline constexpr std::string_view kEnvelopeOkTail = "}}";
// {"error":{"message":"<code text>"},"result":null}; the call resolves. A database failure that
// is the engine's refusal by a constraint ("UNIQUE constraint failed: clients.login") goes out
// as "database_error.constraint_failed" (kConstraintFailed), its own text to the log only: the
// use cases refuse such writes in words first, and no reply carries the engine's words, table
// or column names.
Reply envelope_error(const types::AppError& error);
// Database: a write the database refused by a constraint that no rule of the command caught.
inline constexpr char kConstraintFailed[] = "constraint_failed";
// The call resolves with the given JSON text.
Reply resolve_json(std::string json);
// The call is rejected with the text as a JSON string.
Reply reject_text(std::string_view text);
// The call is rejected with the error's JSON value form (a constraint failure as above).
Reply reject_error(const types::AppError& error);

// `text` as a JSON string.
std::string json_quote(std::string_view text);

}  // namespace dorvant::commands
