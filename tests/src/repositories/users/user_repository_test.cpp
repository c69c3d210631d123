/*
 * Checks how users are read together with their roles, how roles are linked to a user, and how
 * role names turn into RoleType and back. The fixture's StationStore plants user, role and link
 * rows directly, so the lookups also meet rows that are deleted, missing or badly named. Roles are
 * read through the link rows to the role's name, and that name has to parse before the role
 * counts.
 */
#include "repositories/users/user_repository.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "repositories/users/role_type_text.hpp"
#include "tests/src/repositories/store_fixture.hpp"

namespace dorvant::repositories {
namespace {

using records::RoleType;
using testing::StationStore;

class UserStore : public ::testing::Test {
 protected:
  // Takes a lease of its own from the store. A failed query is recorded as a test failure and
  // gives an empty list, so the caller's comparison still runs.
  std::vector<RoleType> roles_of(const std::string& id) {
    auto lease = db_.store().acquire();
    auto roles = find_user_roles(database::Conn(lease->db()), id);
    EXPECT_TRUE(roles) << roles.error().text();
    return roles ? *roles : std::vector<RoleType>{};
  }
  StationStore db_;
};

TEST_F(UserStore, RolesComeInTheOrderTheLinksWereMadeAndOnlyFromReadableRoleRows) {
  // Role rows the program never writes (a mis-cased and an unknown name), kept as SQL.
  db_.exec(
      "INSERT INTO roles (id, name, device_id, created_at, updated_at, deleted_at, version) VALUES "
      "('0-first', 'Seller', 'd', 'x', 'x', NULL, 1), ('1-lower', 'seller', 'd', 'x', 'x', NULL, 1), "
      "('2-gone', 'Manager', 'd', 'x', 'x', '2026-01-01T00:00:00+00:00', 1), ('3-odd', 'Boss', 'd', 'x', 'x', NULL, "
      "1)");
  db_.put_user("u1", "u1", "");
  // Links are made from the highest planted id down to the lowest, so sorting by role id would put
  // Seller before Manager. Of the five, 'Boss', 'seller' and the id without a row drop out,
  // leaving Manager from 2-gone and Seller from 0-first.
  for (const char* role : {"3-odd", "2-gone", "no-such-role", "1-lower", "0-first"})
    dorvant::testing::rows::role_link("u1", role).insert(db_.store());
  EXPECT_EQ(roles_of("u1"), (std::vector{RoleType::Manager, RoleType::Seller}))
      << "in link order, not by role id; a soft-deleted role counts; a missing, mis-cased or unknown name gives "
         "nothing";
  db_.put_user("u2", "u2", "");
  EXPECT_TRUE(roles_of("u2").empty());
}

TEST_F(UserStore, LiveAndAnyLookupsAndThePlaceholder) {
  db_.put_user("live", "live", "h", {"Seller"});
  db_.put_user("gone", "gone", "h", {"Manager"}, true);

  auto live = find_user_by_id(db_.store(), "live");
  ASSERT_TRUE(live);
  EXPECT_EQ(live->username, "live");
  EXPECT_EQ(live->roles, std::vector{RoleType::Seller});
  // A soft-deleted user is not found by this lookup, although the row and its role link are still
  // there.
  EXPECT_EQ(find_user_by_id(db_.store(), "gone").error(), err_user_not_found());
  EXPECT_EQ(find_user_by_id(db_.store(), "none").error().kind(), types::AppErrorKind::DBDataNotFound);

  // This lookup returns a plain user and not a Result: a deleted user comes back with deletion
  // time and roles, and an id without a row gives the placeholder checked next, which keeps the id
  // asked for.
  auto gone = load_user_with_roles(db_.store(), "gone");
  EXPECT_EQ(gone.deleted_at, "2026-01-02T00:00:00+00:00");
  EXPECT_EQ(gone.roles, std::vector{RoleType::Manager});

  auto unknown = load_user_with_roles(db_.store(), "none");
  EXPECT_EQ(unknown.id, "none");
  EXPECT_EQ(unknown.full_name, "Unknown User");
  EXPECT_EQ(unknown.username, "unknown");
  EXPECT_EQ(unknown.device_id, "singleton");
  EXPECT_TRUE(unknown.roles.empty());
  EXPECT_EQ(unknown.version, 1);
  EXPECT_TRUE(unknown.created_at.ends_with("+00:00"));

  // Sorted before comparing, so the tests do not depend on the order in which the lookups return
  // users. The result is dereferenced unchecked, so it must hold a value.
  auto names = [](const Result<std::vector<UserEntity>>& users) {
    std::vector<std::string> out;
    for (const auto& u : *users) out.push_back(u.username);
    std::ranges::sort(out);
    return out;
  };
  // admin and operator come with the migrated store; the test itself adds live and gone.
  EXPECT_EQ(names(find_live_users(db_.store())), (std::vector<std::string>{"admin", "live", "operator"}));
  EXPECT_EQ(names(find_all_users(db_.store())), (std::vector<std::string>{"admin", "gone", "live", "operator"}));
}

TEST_F(UserStore, NoBuiltUserCarriesTheHash) {
  db_.put_user("u1", "u1", "$argon2id$v=19$m=19456,t=2,p=1$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNoaGFzaA");
  auto all = find_all_users(db_.store());
  ASSERT_TRUE(all);
  // Searching the whole JSON text finds the hash under whatever field name it might appear.
  for (const auto& u : *all) EXPECT_EQ(types::write_json(u).find("argon2"), std::string::npos);
}

TEST_F(UserStore, LinkingGivesOnePairPerRoleRowAndSkipsMissingRoles) {
  db_.put_user("u1", "u1", "");
  db_.exec("DELETE FROM roles WHERE name = 'Remote'");
  // Held to the end of the test while roles_of takes a further lease, so the pool has to serve
  // both and the links must be visible outside this connection.
  auto lease = db_.store().acquire();
  // Four requested roles become two links: the second Operator adds nothing, and Remote has no row
  // since the DELETE above. Neither is an error.
  const std::vector roles{RoleType::Operator, RoleType::Seller, RoleType::Operator, RoleType::Remote};
  ASSERT_TRUE(link_user_roles(lease->db(), "u1", roles));
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM user_to_role WHERE user_id = 'u1'"), 2);
  EXPECT_EQ(roles_of("u1"), (std::vector{RoleType::Operator, RoleType::Seller})) << "the order they were asked for";

  // Whatever the random role ids, the user's order is the order of the request.
  for (const auto& order : {std::vector{RoleType::Seller, RoleType::Administrator, RoleType::Manager},
                            std::vector{RoleType::Manager, RoleType::Seller, RoleType::Administrator}}) {
    // Old links are removed first, otherwise their order would mix with the new request. Both
    // requests hold the same three roles, so an order taken from the role ids could match one of
    // them at most.
    db_.exec("DELETE FROM user_to_role WHERE user_id = 'u1'");
    ASSERT_TRUE(link_user_roles(lease->db(), "u1", order));
    EXPECT_EQ(roles_of("u1"), order);
  }
}

TEST(RoleTypeText, NamesRoundTripAndAnythingElseIsRefused) {
  for (auto role : {RoleType::Administrator, RoleType::Manager, RoleType::Seller, RoleType::Operator, RoleType::Remote})
    EXPECT_EQ(parse_role_type(format_role_type(role)), role);
  // Matching is exact, without trimming or case folding, and the error repeats the refused text
  // unchanged.
  for (std::string bad : {"operator", " Operator", "", "Operator "})
    EXPECT_EQ(parse_role_type(bad).error(), types::AppError::Database("Invalid RoleType: " + bad));
}

}  // namespace
}  // namespace dorvant::repositories
