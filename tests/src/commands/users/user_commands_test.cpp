/*
 * Runs the user commands on a station core and reads their JSON replies: the life of the session
 * file, the rights of each role, and the refusals. Calls act as whoever logged in last, so the
 * order of logins is part of each test. add_user leaves the admin logged in, and a step that needs
 * another role has to log in after it.
 */
#include "commands/users/user_commands.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/src/commands/station_core.hpp"

namespace dorvant::commands {
namespace {

using testing::kAdminPassword;

// A file that cannot be opened gives an empty text, in which no password would be found, so check
// that the file exists before searching it.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class UserCommands : public testing::StationCore {
 protected:
  // Creates a user as the admin; the new user's id.
  std::string add_user(const std::string& name, const std::string& roles) {
    // Creating a user needs the admin, who stays logged in afterwards. The new password is pw- and
    // the name, so "boss" logs in with "pw-boss"; `roles` is the text of a JSON array and goes in
    // as it is.
    EXPECT_EQ(login("admin", kAdminPassword), "ok");
    auto reply =
        call("create_user", R"({"params":{"full_name":"F )" + name + R"(","username":")" + name +
                                R"(","phone_number":"+1","password":"pw-)" + name + R"(","roles":)" + roles + "}}");
    EXPECT_EQ(outcome(reply), "ok") << reply.json;
    return text(data(reply), "id");
  }
};

TEST_F(UserCommands, LoginIsLoginAndLogout) {
  const auto session = data_dir() / "session.json";
  EXPECT_TRUE(data("is_login").is_null());
  EXPECT_EQ(login("admin", "wrong"), "not_logged_in");
  EXPECT_EQ(login("nobody", kAdminPassword), "db_data_not_found.user_not_found");
  // Neither a wrong password nor an unknown name may leave a session behind.
  EXPECT_FALSE(std::filesystem::exists(session));

  // The name is sent with spaces and capitals and must still find the user; the reply then carries
  // the stored form, "admin".
  auto reply = call("login", R"({"params":{"username":"  ADMIN ","password":")" + std::string(kAdminPassword) + "\"}}");
  ASSERT_EQ(outcome(reply), "ok") << reply.json;
  const auto user = data(reply);
  EXPECT_EQ(text(user, "username"), "admin");
  EXPECT_EQ(reply.json.find("password"), std::string::npos);
  // The text form of an Argon2 hash carries the algorithm's name, so this search would also find a
  // hash sent under another member name.
  EXPECT_EQ(reply.json.find("argon2"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(session));
  EXPECT_EQ(file_text(session).find(kAdminPassword), std::string::npos);
  EXPECT_EQ(file_text(session).find("argon2"), std::string::npos);

  EXPECT_EQ(types::write_json(data("is_login")), types::write_json(user)) << "the same record login answered";
  EXPECT_EQ(login("admin", "wrong"), "not_logged_in");
  EXPECT_EQ(text(data("is_login"), "username"), "admin") << "a failed login changes nothing";

  EXPECT_EQ(call("logout").json, R"({"error":null,"result":{"data":null}})");
  EXPECT_FALSE(std::filesystem::exists(session));
  EXPECT_TRUE(data("is_login").is_null());
  EXPECT_EQ(outcome("logout"), "ok") << "logout twice";
  // A missing password is not treated as a wrong one: the call itself is rejected, where a wrong
  // password answers not_logged_in.
  EXPECT_TRUE(call("login", R"({"params":{"username":"admin"}})").ok == false) << "a missing member rejects the call";
}

TEST_F(UserCommands, SessionSurvivesARestart) {
  ASSERT_EQ(login("admin", kAdminPassword), "ok");
  // The login has to come back from what is kept on disk; after the logout below, the second
  // restart must find nothing to bring back.
  restart();
  EXPECT_EQ(text(data("is_login"), "username"), "admin");
  ASSERT_EQ(outcome("logout"), "ok");
  restart();
  EXPECT_TRUE(data("is_login").is_null());
}

TEST_F(UserCommands, GuardsAsATable) {
  const auto seller = add_user("seller1", R"(["Seller"])");
  const auto manager = add_user("manager1", R"(["Manager"])");
  const auto target = add_user("target", R"(["Operator"])");
  // One id serves restore, delete and permanent delete, so the order of these rows matters: the
  // target has to exist until the permanent deletion, which is the last row that uses it.
  const std::string id_params = R"({"params":{"id":")" + target + "\"}}";
  struct Case {
    std::string command, args;
    std::string admin, manager, seller;
  };
  // Read and harmless calls first; the admin's column runs last so deletions come at the end.
  const std::vector<Case> cases{
      {"list_user", "{}", "ok", "ok", "not_authorized"},
      {"get_all_users", "{}", "ok", "not_authorized", "not_authorized"},
      {"update_user", R"({"params":{"id":")" + target + R"(","full_name":"T","phone_number":"","roles":["Seller"]}})",
       "ok", "not_authorized", "not_authorized"},
      {"change_user_password", R"({"params":{"id":")" + target + R"(","password":"new-pw"}})", "ok", "ok",
       "not_authorized"},
      {"restore_user", id_params, "ok", "ok", "not_authorized"},
      {"delete_user", id_params, "ok", "not_authorized", "not_authorized"},
      {"delete_user_permanent", id_params, "ok", "not_authorized", "not_authorized"},
      {"create_user", R"({"params":{"full_name":"N","username":"newer","phone_number":"","password":"x","roles":[]}})",
       "ok", "not_authorized", "not_authorized"},
  };
  expect_outcomes_by_role(cases);
  (void)seller;
  (void)manager;
}

TEST_F(UserCommands, RepliesAndRefusals) {
  const auto admin_id =
      text(data(call("login", R"({"params":{"username":"admin","password":")" + std::string(kAdminPassword) + "\"}}")),
           "id");
  // Seller is given twice on purpose: the restored record below has two roles, so the repeated one
  // was dropped.
  const auto id = add_user("clerk", R"(["Seller","Operator","Seller"])");
  auto all = data("list_user");
  ASSERT_TRUE(all.as_array());
  EXPECT_EQ(all.as_array()->size(), 3u) << "admin, operator and the clerk";

  // "CLERK " collides with the existing "clerk", so names are compared without regard to case or
  // outer spaces.
  EXPECT_EQ(outcome("create_user", R"({"params":{"full_name":"","username":"CLERK ","phone_number":"",)"
                                   R"("password":"","roles":[]}})"),
            "validation_error.user_already_exists");
  EXPECT_FALSE(call("create_user", R"({"params":{"full_name":"","username":"x","phone_number":"",)"
                                   R"("password":"","roles":["Boss"]}})")
                   .ok)
      << "an unknown role name rejects the call";

  EXPECT_EQ(call("delete_user", R"({"params":{"id":")" + id + "\"}}").json, R"({"error":null,"result":{"data":1}})");
  // A deleted user counts as absent for a second deletion and for login, yet the row is kept, as
  // the restore below shows.
  EXPECT_EQ(outcome("delete_user", R"({"params":{"id":")" + id + "\"}}"), "db_data_not_found.user_not_found");
  EXPECT_EQ(login("clerk", "pw-clerk"), "db_data_not_found.user_not_found");
  ASSERT_EQ(login("admin", kAdminPassword), "ok");
  auto restored = data("restore_user", R"({"params":{"id":")" + id + "\"}}");
  EXPECT_TRUE(restored.find("deleted_at")->is_null());
  EXPECT_EQ(restored.find("roles")->as_array()->size(), 2u);
  EXPECT_EQ(outcome("change_user_password", R"({"params":{"id":"no-such","password":"x"}})"),
            "db_data_not_found.user_not_found");

  // A Manager may not set an Administrator's password.
  add_user("boss", R"(["Manager"])");
  ASSERT_EQ(login("boss", "pw-boss"), "ok");
  // GuardsAsATable lets a Manager use this command on its target user, so the refusal here depends
  // on whose password it is, not on the command. That is why the admin's real id was kept from the
  // first login.
  EXPECT_EQ(outcome("change_user_password", R"({"params":{"id":")" + admin_id + R"(","password":"x"}})"),
            "not_authorized");
  // This login also makes the admin current again, which the permanent deletions below need, as a
  // Manager is refused them.
  EXPECT_EQ(login("admin", kAdminPassword), "ok") << "the admin's password is unchanged";

  // An unknown id is a success with a count of 0 here, whereas delete_user answers that the user
  // was not found.
  EXPECT_EQ(call("delete_user_permanent", R"({"params":{"id":"no-such"}})").json,
            R"({"error":null,"result":{"data":0}})");
  // The clerk was restored above, so this also shows that a user need not be deleted the ordinary
  // way first.
  EXPECT_EQ(call("delete_user_permanent", R"({"params":{"id":")" + id + "\"}}").json,
            R"({"error":null,"result":{"data":1}})");
}

}  // namespace
}  // namespace dorvant::commands
