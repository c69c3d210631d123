/*
 * Runs the user commands and login against a station database and checks both what they return and
 * what they leave in the users, user_to_role and sync_queue tables. The fixture plants four users
 * straight into the database, bypassing the commands, so a change record found later was queued by
 * the command under test. Results come back as either a value or an AppError, and the tests
 * compare both, then read the stored rows with plain SQL. The last two suites need no database:
 * they test the name trimming, case folding and password hashing that login and creation depend
 * on.
 */
#include "usecases/users/user_usecases.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "usecases/users/login_name.hpp"
#include "usecases/users/password_rules.hpp"
#include "repositories/users/user_repository.hpp"
#include "tests/src/repositories/store_fixture.hpp"
#include "support/time_text.hpp"

namespace dorvant::usecases {
namespace {

using dorvant::testing::utc_of;
using records::RoleType;
using repositories::testing::StationStore;
using types::AppError;

// The time is compared as text with the stored created_at and updated_at, so its exact spelling
// matters, offset included.
const sync::ChangeStamp kStamp{"till-7", "2026-05-01T10:00:00+00:00"};
// One hour after kStamp, with milliseconds: the update step expects the stored text to keep the
// .250.
const std::string kLater = "2026-05-01T11:00:00.250+00:00";

// Turns an error into text, so one column of a table can hold either a user name or an error code.
std::string code(const AppError& e) { return types::fmt_app_error(e); }

class Users : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so changes made to these users in one test do not
  // reach the next.
  Users() {
    db_.put_user("s1", "seller1", *hash_new_password("pw-seller"), {"Seller"});
    // Three rows that login must refuse for different reasons: an empty hash, a hash that is not a
    // PHC string, and (by the last argument) a user already soft-deleted.
    db_.put_user("nohash", "blank", "", {"Seller"});
    db_.put_user("plain", "plain", "not-a-phc-string", {"Seller"});
    db_.put_user("gone", "ghost", *hash_new_password("pw-ghost"), {"Seller"}, true);
  }
  // Creates a user with password "pw" through the use case. The ASSERT macros need a void
  // function, so a failure is recorded with EXPECT and an empty entity is returned, whose id is
  // unset.
  UserEntity create(const std::string& username, std::vector<RoleType> roles = {RoleType::Seller}) {
    auto user = create_user(db_.store(), {"Full", username, "+7", records::SecretText("pw"), std::move(roles)}, kStamp);
    EXPECT_TRUE(user) << code(user.error());
    return user ? *user : UserEntity{};
  }
  StationStore db_;
};

TEST_F(Users, LoginAsATable) {
  struct Case {
    std::string username, password, expect;  // expect: the user name logged in, or the error code
  };
  // Names match after trimming (Unicode spaces too) and case folding, while passwords match
  // exactly: " pw-seller" is refused. A deleted user is reported as not found even with the right
  // password. An empty stored hash refuses even an empty password, and a stored text that is not a
  // hash gives invalid_hash, although the password typed equals it.
  const std::vector<Case> cases{
      {"seller1", "pw-seller", "seller1"},
      {"  seller1\t", "pw-seller", "seller1"},
      {"\u3000seller1\u00a0", "pw-seller", "seller1"},
      {"SELLER1", "pw-seller", "seller1"},
      {"SeLLer1 ", "pw-seller", "seller1"},
      {"seller1", "wrong", "not_logged_in"},
      {"seller1", " pw-seller", "not_logged_in"},
      {"nobody", "pw-seller", "db_data_not_found.user_not_found"},
      {"ghost", "pw-ghost", "db_data_not_found.user_not_found"},
      {"blank", "", "not_logged_in"},
      {"blank", "anything", "not_logged_in"},
      {"plain", "not-a-phc-string", "general_error.invalid_hash"},
      {"admin", repositories::testing::kAdminPassword, "admin"},
  };
  for (const auto& c : cases) {
    auto user = login(db_.store(), {c.username, records::SecretText(c.password)});
    EXPECT_EQ(user ? user->username : code(user.error()), c.expect) << "user name [" << c.username << "]";
  }
  // The seeded administrator's roles in the order the seed linked them, whatever the random ids.
  auto admin = login(db_.store(), {"admin", records::SecretText(repositories::testing::kAdminPassword)});
  // Stops here on failure, since the next line dereferences the result.
  ASSERT_TRUE(admin);
  EXPECT_EQ(admin->roles, (std::vector{RoleType::Administrator, RoleType::Seller}));
}

TEST_F(Users, CreateRefusesANameThatLoginWouldFind) {
  // Creation must compare names as login does; otherwise two rows could answer to the same typed
  // name.
  for (const char* taken : {"seller1", "SELLER1", " seller1 ", "Seller1"}) {
    auto user = create_user(db_.store(), {"F", taken, "", records::SecretText("x"), {}}, kStamp);
    ASSERT_FALSE(user) << taken;
    EXPECT_EQ(user.error(), AppError::Validation("user_already_exists")) << taken;
  }
  // The refused attempts left no second row under another spelling.
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM users WHERE LOWER(TRIM(username)) = 'seller1'"), 1);
  EXPECT_EQ(create("ghost").username, "ghost") << "a soft-deleted user's name is free";
  // "seller1" is a prefix of this name, so the check has to compare whole names.
  EXPECT_EQ(create("seller10").username, "seller10");
}

TEST_F(Users, CreateStoresAHashVersionOneAndQueuesOnce) {
  // Operator is asked for twice; the checks below expect the repeat to be dropped and the first
  // position kept.
  auto user = create("newbie", {RoleType::Operator, RoleType::Seller, RoleType::Operator});
  ASSERT_TRUE(user.id);
  const auto& id = *user.id;
  // The length of a UUID in its hyphenated text form.
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(user.created_at, kStamp.now);
  EXPECT_EQ(user.updated_at, kStamp.now);
  EXPECT_EQ(user.device_id, "till-7");
  EXPECT_EQ(user.version, 1);
  EXPECT_FALSE(user.deleted_at);
  // Roles in the order asked for, one pair per role.
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM user_to_role WHERE user_id = '" + id + "'"), 2);
  EXPECT_EQ(user.roles, (std::vector{RoleType::Operator, RoleType::Seller}));
  // The column holds an Argon2id PHC string and not the password itself.
  EXPECT_TRUE(db_.text("SELECT password FROM users WHERE id = '" + id + "'").starts_with("$argon2id$v=19$"));
  // A single pending record, carrying the row's first version.
  EXPECT_EQ(db_.queued_versions("users", id), std::vector<std::string>{"1"});
  EXPECT_EQ(db_.text("SELECT action FROM sync_queue WHERE entity_id = '" + id + "'"), "upsert");
  auto logged = login(db_.store(), {"newbie", records::SecretText("pw")});
  EXPECT_TRUE(logged);
}

// Each command's effect on the row's `version` and `updated_at`, and the version and roles its
// change record carries, one step after the other on one user.
TEST_F(Users, EachCommandSetsItsRowVersionAndQueuesItsOwnVersionWithTheRoles) {
  // The steps below share this id and run in order on the one row.
  const auto id = *create("worker", {RoleType::Seller, RoleType::Operator}).id;
  const auto stored = [&](const std::string& column) {
    return db_.text("SELECT " + column + " FROM users WHERE id = '" + id + "'");
  };
  // A lambda, because the record is replaced by each command and has to be read again after it.
  const auto queued_data = [&] { return db_.text("SELECT data FROM sync_queue WHERE entity_id = '" + id + "'"); };
  const std::vector admin{RoleType::Administrator};
  // The command is kept as a function so that it runs inside the loop, after the previous step has
  // been checked, and not while the table is being built.
  struct Step {
    std::string command;
    std::function<bool()> run;
    std::string row_version, updated_at, queued_version, roles;
  };
  // Each expectation builds on the step before. The row's version goes 1, 1, 1, 2, 3: update and
  // password change leave it alone, deletion and restoration add one. The queued version goes 1,
  // 1, 1, 0, 3, so a deletion is queued as 0 although the row is at 2. The password change takes
  // no stamp, and updated_at stays at kLater.
  const std::vector<Step> steps{
      {"create_user", [] { return true; }, "1", kStamp.now, "1", R"(["Seller","Operator"])"},
      {"update_user",
       [&] {
         return update_user(db_.store(), {id, "New Name", "+9", {RoleType::Manager, RoleType::Seller}},
                            {"till-8", kLater})
             .has_value();
       },
       "1", kLater, "1", R"(["Manager","Seller"])"},
      {"change_user_password",
       [&] {
         return change_user_password(db_.store(), admin, {id, records::SecretText("")}).has_value();
       },
       "1", kLater, "1", R"(["Manager","Seller"])"},
      {"delete_user", [&] { return delete_user(db_.store(), id, utc_of("2026-05-03T00:00:00+00:00")).has_value(); },
       "2", "2026-05-03T00:00:00+00:00", "0", R"(["Manager","Seller"])"},
      {"restore_user", [&] { return restore_user(db_.store(), id, utc_of("2026-05-05T00:00:00+00:00")).has_value(); },
       "3", "2026-05-05T00:00:00+00:00", "3", R"(["Manager","Seller"])"},
  };
  for (const auto& step : steps) {
    // A failed command ends the test, because the later steps expect its effect.
    ASSERT_TRUE(step.run()) << step.command;
    EXPECT_EQ(stored("version"), step.row_version) << step.command;
    EXPECT_EQ(stored("updated_at"), step.updated_at) << step.command;
    EXPECT_EQ(db_.queued_versions("users", id), std::vector{step.queued_version})
        << step.command << ": one pending change, replaced";
    // The record shows the row after the command, role links included (in no promised order).
    const auto data = types::parse_json(queued_data());
    ASSERT_TRUE(data) << step.command;
    auto roles = types::read_json_value<std::vector<std::string>>(*data->find("roles")).value();
    std::ranges::sort(roles);
    auto expected = types::read_json_text<std::vector<std::string>>(step.roles).value();
    std::ranges::sort(expected);
    EXPECT_EQ(roles, expected) << step.command;
    // This is the version inside the JSON data, which follows the row, not the record's own
    // version column: after the deletion the data says 2 while the record says 0.
    EXPECT_EQ(std::to_string(data->find("version")->as_i64().value()), step.row_version) << step.command;
  }
  EXPECT_EQ(stored("device_id"), "till-8") << "only update_user moves the row to this till";
  EXPECT_EQ(stored("created_at"), kStamp.now);
  EXPECT_EQ(stored("username"), "worker");
  // The stored value is the hash of an empty text, unlike the fixture's "blank" user, whose hash
  // itself is empty and who cannot log in.
  EXPECT_TRUE(login(db_.store(), {"worker", records::SecretText("")})) << "an empty new password is a password";
  // The last step restored the user, so the first deletion finds a live row and the second does
  // not.
  EXPECT_EQ(delete_user(db_.store(), id, utc_of(kLater)).value(), 1);
  EXPECT_EQ(delete_user(db_.store(), id, utc_of(kLater)).error(), repositories::err_user_not_found());
  EXPECT_EQ(db_.queued_versions("users", id), std::vector<std::string>{"0"}) << "a refused deletion queues nothing";

  // A permanent deletion queues nothing and leaves the pending change as it was.
  EXPECT_EQ(delete_user_permanent(db_.store(), id).value(), 1);
  EXPECT_EQ(db_.queued_versions("users", id), std::vector<std::string>{"0"});
}

TEST_F(Users, UpdateKeepsASoftDeletedUserDeletedAndCanEmptyTheRoles) {
  // The empty role list replaces the fixture's Seller link, while the deletion mark stays.
  auto updated = update_user(db_.store(), {"gone", "G", "", {}}, kStamp);
  ASSERT_TRUE(updated);
  EXPECT_TRUE(updated->deleted_at);
  EXPECT_TRUE(updated->roles.empty());
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM user_to_role WHERE user_id = 'gone'"), 0);
  // An unknown id is an error; the update does not create the row.
  EXPECT_EQ(update_user(db_.store(), {"none", "G", "", {}}, kStamp).error(), repositories::err_user_not_found());
  EXPECT_TRUE(db_.queued_versions("users", "none").empty());
}

TEST_F(Users, WhoMayChangeWhosePassword) {
  using R = RoleType;
  struct Case {
    std::vector<R> actor, target;
    bool allowed;
  };
  // An Administrator role on the target shuts out a manager even when the target is a manager as
  // well. A manager may change another manager's password, and that of a user without roles.
  const std::vector<Case> cases{
      {{R::Administrator}, {R::Administrator}, true},
      {{R::Manager, R::Seller}, {R::Seller}, true},
      {{R::Manager}, {}, true},
      {{R::Manager}, {R::Manager, R::Administrator}, false},
      {{R::Manager}, {R::Manager}, true},
      {{R::Seller, R::Administrator}, {R::Administrator}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(can_change_password(c.actor, c.target), c.allowed);

  // The same rule through the command: the caller passes just the actor's roles, and the target's
  // come from the stored user.
  auto refused =
      change_user_password(db_.store(), std::vector{R::Manager},
                           {db_.text("SELECT id FROM users WHERE username = 'admin'"), records::SecretText("x")});
  EXPECT_EQ(refused.error(), AppError::NotAuthorized());
  EXPECT_EQ(
      change_user_password(db_.store(), std::vector{R::Administrator}, {"gone", records::SecretText("x")}).error(),
      repositories::err_user_not_found());
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'users'"), 0);
}

TEST_F(Users, PermanentDeletionRemovesRowAndPairsAndQueuesNothing) {
  // An unknown id gives a count of 0 here, where delete_user returns an error.
  EXPECT_EQ(delete_user_permanent(db_.store(), "none"), 0);
  EXPECT_EQ(delete_user_permanent(db_.store(), "gone"), 1);
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM users WHERE id = 'gone'"), 0);
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM user_to_role WHERE user_id = 'gone'"), 0);
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'users'"), 0);
}

TEST_F(Users, AFailedEnqueueLeavesNoRowBehind) {
  // The trigger makes each insert into sync_queue fail, which shows whether the row and its change
  // record are written as one unit.
  db_.exec("CREATE TRIGGER refuse_queue BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'queue full'); END");
  auto user = create_user(db_.store(), {"F", "queued", "", records::SecretText("x"), {RoleType::Seller}}, kStamp);
  ASSERT_FALSE(user);
  EXPECT_EQ(user.error().kind(), types::AppErrorKind::Database);
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM users WHERE username = 'queued'"), 0);
  // No role link may be left pointing at a user that was rolled back.
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM user_to_role WHERE user_id NOT IN (SELECT id FROM users)"), 0);
  EXPECT_FALSE(delete_user(db_.store(), "s1", utc_of(kLater)));
  // The deletion mark was undone together with the refused record.
  EXPECT_EQ(db_.text("SELECT deleted_at FROM users WHERE id = 's1'"), "<null>");
}

TEST(LoginName, TrimsUnicodeWhiteSpaceAndFoldsCase) {
  EXPECT_EQ(trim_login_name(" \t\u2003ab c\u00a0\n"), "ab c");
  EXPECT_EQ(trim_login_name("   "), "");
  EXPECT_EQ(trim_login_name("\xff x \xff"), "\xff x \xff") << "bytes that are not UTF-8 stop the trimming";
  EXPECT_EQ(fold_login_name("SeLLer1"), "seller1");
  EXPECT_EQ(fold_login_name("ÁLVARO Ωμέγα ИВАН"), "álvaro ωμέγα иван");
  // An invalid byte passes through unchanged and does not stop the folding of the letters after
  // it.
  EXPECT_EQ(fold_login_name("A\xffZ"), "a\xffz");
}

TEST(PasswordRules, HashesAreFreshPhcStringsAndErrorsMapToCodes) {
  auto a = hash_new_password("secret"), b = hash_new_password("secret");
  ASSERT_TRUE(a && b);
  // Equal passwords give different texts because each hash has its own salt, so hashes cannot be
  // compared for equality.
  EXPECT_NE(*a, *b);
  // The cost settings are part of the stored text: 19456 KiB of memory, two passes, one lane.
  EXPECT_TRUE(a->starts_with("$argon2id$v=19$m=19456,t=2,p=1$"));
  EXPECT_TRUE(check_login_password("secret", *b));
  EXPECT_EQ(check_login_password("Secret", *a).error(), AppError::NotLoggedIn());
  // An empty hash means not logged in, whereas a non-empty text that is no hash is reported as
  // invalid_hash.
  EXPECT_EQ(check_login_password("", "").error(), AppError::NotLoggedIn());
  EXPECT_EQ(check_login_password("x", "plain").error(), AppError::General("invalid_hash"));
  EXPECT_EQ(password_app_error(types::PasswordError::HashingFailed), AppError::General("hashing_failed"));
}

}  // namespace
}  // namespace dorvant::usecases
