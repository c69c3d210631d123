#pragma once
// The client and card command modules on a test station: calls through the command wrapper,
// the envelope's data or error, and plain SQL.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "commands/clients/card_commands.hpp"
#include "commands/clients/client_commands.hpp"
#include "src/commands/command_fixture.hpp"

namespace dorvant::commands::testing {

class ClientCommandTest : public CommandTest {
 protected:
  ClientCommandTest() {
    register_client_commands(router_);
    register_card_commands(router_);
  }

  // The envelope's data as JSON text, or "error:<message>" (a refused call: "reject:<text>").
  static std::string answer(const commands::Reply& r) { return r.ok ? reply_answer(r) : "reject:" + r.json; }
  std::string call_params(const std::string& name, const std::string& params) {
    return answer(call(name, R"({"params":)" + params + "}"));
  }
  types::Json data(const std::string& answered) {
    auto v = types::parse_json(answered);
    EXPECT_TRUE(v) << answered;
    return v ? *v : types::Json();
  }
  // A JSON object with some members set anew (each value as JSON text).
 public:
  static std::string with_members(const std::string& object,
                                  std::initializer_list<std::pair<std::string_view, std::string>> members) {
    auto j = types::parse_json(object);
    EXPECT_TRUE(j) << object;
    if (!j) return object;
    for (const auto& [key, value] : members) {
      auto v = types::parse_json(value);
      EXPECT_TRUE(v) << value;
      if (v) j->set(key, *v);
    }
    return types::write_json(*j);
  }

 protected:
  static std::string member(const types::Json& j, std::string_view key) {
    const auto* m = j.find(key);
    return m ? types::write_json(*m) : "<none>";
  }
  std::string sql(const std::string& query) { return station_.text(query); }
};

}  // namespace dorvant::commands::testing
