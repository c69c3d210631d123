#include "commands/clients/client_commands.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/commands/client_command_fixture.hpp"
#include "src/station/log_capture.hpp"

namespace dorvant::commands {
namespace {

using records::RoleType;
namespace rows = dorvant::testing::rows;

class IpcClientTest : public testing::ClientCommandTest {
 protected:
  // The client the tests save, with some members set anew.
  std::string save(std::initializer_list<std::pair<std::string_view, std::string>> members = {}) {
    return call_params("save_client", with_members(R"({"client_type":"Juridical","name":"Romashka","name_short":"R",)"
                                                   R"("login":"romashka","password":"s3cr3t-Pw"})",
                                                   members));
  }
  std::string queued(const std::string& id) {
    return sql("SELECT action || '|' || version FROM sync_queue WHERE entity_type = 'clients' AND entity_id = '" + id +
               "'");
  }
  std::string queued_data(const std::string& id) {
    return sql("SELECT data FROM sync_queue WHERE entity_type = 'clients' AND entity_id = '" + id + "'");
  }
  // The change record holds the row's password as stored (sealed), never as typed: the server's
  // copy is opened only when the message for it is built.
  ::testing::AssertionResult queues_sealed_password(const std::string& id, const std::string& typed) {
    const auto data = queued_data(id);
    const auto stored = sql("SELECT password FROM clients WHERE id = '" + id + "'");
    if (data.find(R"("password":")" + stored + "\"") == std::string::npos || data.find(typed) != std::string::npos)
      return ::testing::AssertionFailure() << "stored " << stored << ", queued " << data;
    return ::testing::AssertionSuccess();
  }
};

TEST_F(IpcClientTest, CommandsCheckLoginAndRoles) {
  struct ClientGuardCase {
    std::string name, args;
    bool manager, seller;
  };
  const std::vector<ClientGuardCase> cases = {
      {"get_clients", R"({"params":{"first":0,"rows":5,"page":1,"sort_field":"Name","sort_order":"Asc","filters":{}}})",
       true, true},
      {"save_client",
       R"({"params":{"client_type":"Physical","name":"a","name_short":"a","login":"guard","password":"x"}})", true,
       false},
      {"get_client_by_id", R"({"params":{"id":"x","include_nested":false}})", true, true},
      {"delete_client", R"({"params":{"id":"x"}})", true, false},
      {"restore_client", R"({"params":{"id":"x"}})", true, false},
      {"get_all_clients", "{}", false, false},
      {"delete_client_permanent", R"({"params":{"id":"x"}})", false, false},
      {"get_client_report", R"({"params":{"dateFrom":"a","dateTo":"b"}})", true, true},
  };
  for (const auto& c : cases) expect_role_guard(c.name, c.args, c.manager, c.seller);
  EXPECT_EQ(sql("SELECT COUNT(*) FROM clients WHERE login = 'guard'"), "1");  // the Manager's save
  // include_nested is required: the bridge refuses before the login check
  station_.context().session().set(std::nullopt);
  EXPECT_EQ(answer(call("get_client_by_id", R"({"params":{"id":"x"}})")).rfind("reject:", 0), 0u);
}

TEST_F(IpcClientTest, PasswordNeverLeavesInRepliesOrAuditLines) {
  log_in_as({RoleType::Administrator});
  station::testing::LogCapture log;
  std::string seen;
  const auto created = data(save());
  const auto id = *created.find("id")->as_string();
  seen += types::write_json(created);
  EXPECT_EQ(member(created, "password"), "null");
  EXPECT_EQ(member(created, "version"), "1");
  seen += call_params("get_client_by_id", R"({"id":")" + id + R"(","include_nested":true})");
  seen += call_params("get_clients",
                      R"({"first":0,"rows":5,"page":0,"sort_field":"Login","sort_order":"Desc","filters":{}})");
  seen += answer(call("get_all_clients"));
  seen += call_params("restore_client", R"({"id":")" + id + R"("})");
  for (const auto& line : log.lines()) seen += line;
  EXPECT_EQ(seen.find("s3cr3t-Pw"), std::string::npos) << seen;
  EXPECT_NE(seen.find("password: Some(***)"), std::string::npos);
  EXPECT_EQ(sql("SELECT password FROM clients WHERE id = '" + id + "'").find("s3cr3t-Pw"), std::string::npos);
  EXPECT_TRUE(queues_sealed_password(id, "s3cr3t-Pw"));
  EXPECT_EQ(call_params("get_clients",
                        R"({"first":0,"rows":5,"page":1,"sort_field":"Password","sort_order":"Asc","filters":{}})"),
            "error:validation_error.sort_field_not_allowed");
}

TEST_F(IpcClientTest, SaveDeleteRestoreRaiseTheVersionAndQueueTheRow) {
  log_in_as({RoleType::Manager});
  const auto created = data(save());
  const auto id = *created.find("id")->as_string();
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(member(created, "created_at"), member(created, "updated_at"));
  EXPECT_EQ(queued(id), "upsert|1");

  station_.clock().advance(std::chrono::seconds(5));
  const auto sealed = sql("SELECT password FROM clients WHERE id = '" + id + "'");
  const auto updated = data(save({{"id", "\"" + id + "\""}, {"name", R"("Renamed")"}, {"password", R"("")"}}));
  EXPECT_EQ(member(updated, "name"), R"("Renamed")");
  EXPECT_EQ(member(updated, "version"), "2");
  EXPECT_EQ(member(updated, "created_at"), member(created, "created_at"));
  EXPECT_EQ(sql("SELECT password FROM clients WHERE id = '" + id + "'"), sealed);  // "" kept it
  EXPECT_TRUE(queues_sealed_password(id, "s3cr3t-Pw"));

  EXPECT_EQ(call_params("delete_client", R"({"id":")" + id + R"("})"), "1");
  EXPECT_EQ(queued(id), "upsert|0");
  EXPECT_NE(queued_data(id).find(R"("version":3)"), std::string::npos);
  EXPECT_EQ(sql("SELECT deleted_at = updated_at FROM clients WHERE id = '" + id + "'"), "1");
  EXPECT_EQ(call_params("delete_client", R"({"id":")" + id + R"("})"), "error:db_data_not_found.client_not_found");
  EXPECT_EQ(call_params("get_client_by_id", R"({"id":")" + id + R"(","include_nested":false})"),
            "error:db_data_not_found.client_not_found");

  const auto restored = data(call_params("restore_client", R"({"id":")" + id + R"("})"));
  EXPECT_EQ(member(restored, "deleted_at"), "null");
  EXPECT_EQ(member(restored, "version"), "4");
  EXPECT_EQ(queued(id), "upsert|4");

  struct RefusedSave {
    std::string what, id, login, answer;
  };
  const std::vector<RefusedSave> refused = {
      {"an id no row has", R"("no-such-client")", R"("other")", "error:database_error."},
      {"an empty id", R"("")", R"("other")", "error:database_error."},
      {"a login another client holds", "null", R"("romashka")", "error:validation_error.client_login_exists"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(save({{"id", r.id}, {"login", r.login}, {"name", R"("Twin")"}}).rfind(r.answer, 0), 0u);
  }
  EXPECT_EQ(sql("SELECT COUNT(*) FROM clients"), "1");
  EXPECT_EQ(sql("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'clients'"), "1");
}

TEST_F(IpcClientTest, AdministratorListsEveryClientAndRemovesOneForGood) {
  log_in_as({RoleType::Administrator});
  const auto id = *data(save()).find("id")->as_string();
  rows::client("old").type("Seller").named("Old", "O").login("old").device("d").deleted("x").insert(*station_.store());
  const auto all = data(answer(call("get_all_clients")));
  ASSERT_TRUE(all.as_array());
  EXPECT_EQ(all.as_array()->size(), 2u);
  rows::card("k1").name("Card").client(id).device("d").insert(*station_.store());
  const auto queued_before = sql("SELECT COUNT(*) FROM sync_queue");
  EXPECT_EQ(call_params("delete_client_permanent", R"({"id":")" + id + R"("})"), "1");
  EXPECT_EQ(call_params("delete_client_permanent", R"({"id":")" + id + R"("})"), "0");
  EXPECT_EQ(sql("SELECT COUNT(*) FROM sync_queue"), queued_before);
  EXPECT_EQ(sql("SELECT client_id FROM cards"), id);
}

TEST_F(IpcClientTest, EditWithoutPasswordKeepsTheStoredOne) {
  log_in_as({RoleType::Manager});
  const auto id = *data(save()).find("id")->as_string();
  const auto sealed = sql("SELECT password FROM clients WHERE id = '" + id + "'");
  const auto edited = data(save({{"id", "\"" + id + "\""}, {"name", R"("Edited")"}, {"password", "null"}}));
  EXPECT_EQ(member(edited, "name"), R"("Edited")");
  EXPECT_EQ(member(edited, "password"), "null");
  EXPECT_EQ(sql("SELECT password FROM clients WHERE id = '" + id + "'"), sealed);
  EXPECT_TRUE(queues_sealed_password(id, "s3cr3t-Pw"));
  const auto replaced = data(save({{"id", "\"" + id + "\""}, {"password", R"("n3w-Secret")"}}));
  EXPECT_EQ(member(replaced, "password"), "null");
  EXPECT_TRUE(queues_sealed_password(id, "n3w-Secret"));
  EXPECT_NE(sql("SELECT password FROM clients WHERE id = '" + id + "'"), sealed);
}

}  // namespace
}  // namespace dorvant::commands
