#pragma once
// Test support: one command to a headless runner in lines mode, and its answer.
//
//   auto reply = call_headless(runner, "7", "list_user");   // the answer's "reply", or nothing
//   EXPECT_EQ(reply_outcome(*reply), "ok");
//
// Event lines (`{"event":…}`) and answers to other ids that come meanwhile are skipped.

#include <chrono>
#include <optional>
#include <string>

#include "shared/types/json_kinds.hpp"
#include "tools/support/child_process.hpp"

namespace dorvant::testing {

// Sends `cmd` with `args` as command `id` and reads up to its answer: the answer's "reply" (null
// when it has none), or nothing when no line came within `timeout`.
inline std::optional<types::Json> call_headless(ChildProcess& runner, const std::string& id, const std::string& cmd,
                                                const std::string& args = "{}",
                                                std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  runner.write_line(R"({"cmd":")" + cmd + R"(","id":)" + id + R"(,"args":)" + args + "}");
  while (auto line = runner.read_line(timeout)) {
    auto json = types::parse_json(*line);
    if (!json || !json->find("id") || types::write_json(*json->find("id")) != id) continue;
    if (const auto* reply = json->find("reply")) return *reply;
    return types::Json();
  }
  return std::nullopt;
}

// "ok", the envelope's error code, or "no envelope: " and the reply.
inline std::string reply_outcome(const types::Json& reply) {
  const auto* error = reply.find("error");
  if (!error) return "no envelope: " + types::write_json(reply);
  return error->is_null() ? "ok" : *error->find("message")->as_string();
}

}  // namespace dorvant::testing
