#pragma once
// The texts command tests compare a reply by: its outcome ("ok" or the error code) and its
// answer (the data, or the error).

#include <string>

#include "app/core_api.hpp"
#include "shared/types/json_kinds.hpp"

namespace dorvant::commands::testing {

// The envelope's error message, or "ok" ("rejected: " and the reply for a refused call).
inline std::string reply_outcome(const commands::Reply& reply) {
  auto json = types::parse_json(reply.json);
  if (!reply.ok || !json) return "rejected: " + reply.json;
  const auto* error = json->find("error");
  if (error && !error->is_null()) return *error->find("message")->as_string();
  return "ok";
}

// The envelope's data as JSON text, or "error:<message>".
inline std::string reply_answer(const commands::Reply& reply) {
  auto v = types::parse_json(reply.json);
  if (!v) return "<not json: " + reply.json + ">";
  if (const auto* e = v->find("error"); e != nullptr && !e->is_null()) {
    const auto* message = e->find("message");
    return "error:" + (message && message->as_string() ? *message->as_string() : types::write_json(*e));
  }
  const auto* result = v->find("result");
  const auto* data = result ? result->find("data") : nullptr;
  return data ? types::write_json(*data) : "<no data>";
}

}  // namespace dorvant::commands::testing
