/*
 * Runs client and card commands in process, through the same dispatch function and router type for
 * both groups. A test usually puts a user in the session with log_in_as, sends a call and turns
 * the reply into one string with answer(), so that data, an error and a refusal can all be
 * compared as text. The station and router are members, so each test starts with new ones.
 */
#pragma once
// The client and card command modules on a test station: calls through the command wrapper,
// the envelope's data or error, and plain SQL.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "adapters/ipc/ipc_card.hpp"
#include "adapters/ipc/ipc_client.hpp"
#include "app/router.hpp"
#include "shared/ctx/session.hpp"
#include "src/shared/ctx/station_fixture.hpp"

namespace dorvant::ipc::testing {

class ClientCommandTest : public ::testing::Test {
 protected:
  ClientCommandTest() {
    register_client_commands(router_);
    register_card_commands(router_);
  }

  // `args` is the whole argument object as JSON; call_params adds the outer "params" member.
  app::Reply call(std::string name, std::string args = "{}") {
    app::Invocation inv{std::move(name), std::move(args), false, "main", &station_.app()};
    return app::dispatch_command(router_, inv);
  }
  // The envelope's data as JSON text, or "error:<message>" (a refused call: "reject:<text>").
  std::string answer(const app::Reply& r) {
    if (!r.ok) return "reject:" + r.json;
    auto v = types::parse_json(r.json);
    if (!v) return "<not json: " + r.json + ">";
    // A null error counts as success. An error without a text message is shown as its full JSON.
    if (const auto* e = v->find("error"); e != nullptr && !e->is_null()) {
      const auto* message = e->find("message");
      return "error:" + (message && message->as_string() ? *message->as_string() : types::write_json(*e));
    }
    const auto* result = v->find("result");
    const auto* data = result ? result->find("data") : nullptr;
    return data ? types::write_json(*data) : "<no data>";
  }
  std::string call_params(const std::string& name, const std::string& params) {
    return answer(call(name, R"({"params":)" + params + "}"));
  }
  // Takes the output of answer(). A text such as "error:..." is not JSON, so it fails the test and
  // gives an empty value.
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
    // Values are JSON text, so a string needs its own quotes: "\"Ann\"", not "Ann".
    for (const auto& [key, value] : members) {
      auto v = types::parse_json(value);
      EXPECT_TRUE(v) << value;
      if (v) j->set(key, *v);
    }
    return types::write_json(*j);
  }

 protected:
  // Strings keep their quotes, and a null member reads "null", unlike an absent one.
  static std::string member(const types::Json& j, std::string_view key) {
    const auto* m = j.find(key);
    return m ? types::write_json(*m) : "<none>";
  }
  // Sets the session directly, with no password involved.
  void log_in_as(std::vector<records::RoleType> roles) {
    records::UserEntity u;
    u.id = "u-1";
    u.username = "op";
    u.roles = std::move(roles);
    station_.context().session().set(u);
  }
  std::string sql(const std::string& query) { return station_.text(query); }

  ctx::testing::Station station_;
  app::Router router_;
};

}  // namespace dorvant::ipc::testing
