// Two tills paired to the fake central server hold each other's shifts, under the one
// administrator that pairing folds their seed administrators into (so both shifts carry the same
// user's device id). Each till opens, keeps across a restart and closes only its own shift. Before,
// a till that held the other's open shift refused its own opening ("opened_shift_errror"), and a
// till started while the other's shift was open took that shift as its current one.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/support/sync_till.hpp"

namespace dorvant::headless {
namespace sync_shifts {

using dorvant::testing::sync_text;
using dorvant::testing::sync_wait;
using dorvant::testing::SyncRunnerTill;

class SyncShiftsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.send_own_rows_back();
    for (int i = 1; i <= 2; ++i) tills_.push_back(std::make_unique<SyncRunnerTill>(tmp_, i, server_));
    for (auto& till : tills_) {
      ASSERT_TRUE(till->start());
      const auto code = "CODE-" + std::to_string(till->number());
      server_.issue_setup_code(code, till->device());
      const auto paired =
          till->call("sync_setup_by_code", R"({"serverUrl":")" + server_.base_url() + R"(","code":")" + code + R"("})");
      ASSERT_EQ(sync_text(paired, "device_id"), till->device()) << types::write_json(paired);
    }
    ASSERT_TRUE(sync_wait([&] {
      std::set<std::string> ids;
      for (auto& till : tills_) {
        const auto live = till->rows("SELECT id FROM users WHERE username = 'admin' AND deleted_at IS NULL");
        if (live.size() != 1) return false;
        ids.insert(live.front());
      }
      return ids.size() == 1;
    })) << "the administrators never folded into one";
    for (auto& till : tills_) ASSERT_TRUE(till->sign_in());
  }

  SyncRunnerTill& till(int number) { return *tills_[static_cast<std::size_t>(number - 1)]; }
  std::string open_on(int number) {
    return sync_text(till(number).data("open_shift", R"({"params":{"data":[]}})"), "id");
  }
  std::string current_on(int number) {
    const auto current = till(number).data("get_current_shift");
    return current.is_null() ? "<none>" : sync_text(current, "id");
  }
  bool holds(int number, const std::string& shift, const std::string& closed) {
    return till(number).value("SELECT COUNT(*) FROM shifts WHERE id = '" + shift +
                              "' AND (d_close IS NOT NULL) = " + closed) == "1";
  }
  void restart(int number) {
    till(number).stop();
    ASSERT_TRUE(till(number).start());
  }

  dorvant::testing::TempDir tmp_;
  fakes::SyncServer server_{dorvant::testing::make_dir(tmp_, "server")};
  std::vector<std::unique_ptr<SyncRunnerTill>> tills_;
};

TEST_F(SyncShiftsTest, EachTillOpensKeepsAndClosesOnlyItsOwnShift) {
  const auto first = open_on(1);
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(sync_wait([&] { return holds(2, first, "0"); })) << "till 1's open shift never reached till 2";

  // Till 2 started with only till 1's shift open: no current shift of its own.
  restart(2);
  EXPECT_EQ(current_on(2), "<none>");
  EXPECT_EQ(till(2).outcome("close_shift", R"({"params":{"data":[]}})"), "db_data_not_found.shift_not_found");

  const auto second = open_on(2);
  ASSERT_FALSE(second.empty()) << "till 1's open shift refused till 2's own";
  EXPECT_NE(second, first);
  EXPECT_EQ(till(2).outcome("open_shift", R"({"params":{"data":[]}})"), "opened_shift_errror");
  ASSERT_TRUE(sync_wait([&] { return holds(1, second, "0"); })) << "till 2's open shift never reached till 1";
  for (const int number : {1, 2}) {
    SCOPED_TRACE("till " + std::to_string(number));
    restart(number);
    EXPECT_EQ(current_on(number), number == 1 ? first : second);
  }

  ASSERT_EQ(till(2).outcome("close_shift", R"({"params":{"data":[]}})"), "ok");
  ASSERT_TRUE(sync_wait([&] { return holds(1, second, "1"); })) << "till 2's close never reached till 1";
  restart(2);
  EXPECT_EQ(current_on(2), "<none>");
  EXPECT_TRUE(holds(2, first, "0")) << "till 1's shift stays open";
  EXPECT_TRUE(holds(1, first, "0"));
  EXPECT_EQ(current_on(1), first);
  EXPECT_NE(till(2).outcome("open_shift", R"({"params":{"data":[]}})"), "opened_shift_errror");
}

}  // namespace sync_shifts
}  // namespace dorvant::headless
