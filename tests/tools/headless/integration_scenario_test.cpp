// The accounting integration through the headless runner: switched on with its commands, a shift
// opened and closed; the core's own sender delivers the shift events to the fake receiver and
// the outbox list shows them sent.

#include <gtest/gtest.h>

#include <thread>

#include "fakes/integration_receiver.hpp"
#include "tools/support/headless_call.hpp"
#include "tools/support/headless_runner.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;

constexpr const char* kIntegrationAdminPassword = "adm-Integr-51";

class IntegrationRunner {
 public:
  explicit IntegrationRunner(const std::filesystem::path& folder)
      : child_(
            dorvant::testing::start_headless_runner(folder, {{"DORVANT_ADMIN_PASSWORD", kIntegrationAdminPassword}})) {
    for (int i = 0; i < 1200 && outcome("is_login") == "app_starting"; ++i) std::this_thread::sleep_for(50ms);
  }
  ~IntegrationRunner() {
    child_.close_stdin();
    child_.wait_exit(60s);
  }
  types::Json call(const std::string& cmd, const std::string& args = "{}") {
    if (auto reply = dorvant::testing::call_headless(child_, std::to_string(++next_id_), cmd, args)) return *reply;
    ADD_FAILURE() << "no answer to " << cmd;
    return types::Json();
  }
  std::string outcome(const std::string& cmd, const std::string& args = "{}") {
    return dorvant::testing::reply_outcome(call(cmd, args));
  }
  types::Json data(const std::string& cmd, const std::string& args = "{}") {
    auto reply = call(cmd, args);
    const auto* result = reply.find("result");
    return result && !result->is_null() ? *result->find("data") : types::Json();
  }

 private:
  dorvant::testing::ChildProcess child_;
  int next_id_ = 0;
};

TEST(IntegrationScenario, ShiftEventsReachTheReceiverThroughTheCoresSender) {
  dorvant::testing::TempDir folder;
  fakes::IntegrationReceiver receiver;
  IntegrationRunner runner(folder.path());
  ASSERT_EQ(runner.outcome("login", R"({"params":{"username":"admin","password":")" +
                                        std::string(kIntegrationAdminPassword) + R"("}})"),
            "ok");
  ASSERT_EQ(
      runner.outcome("integration_save_settings", R"({"params":{"enabled":true,"base_url":")" + receiver.base_url() +
                                                      R"(","username":"acc","password":"pw","doc_types":["sale"]}})"),
      "ok");
  const auto check = runner.data("integration_check_connection", R"({"params":{"base_url":")" + receiver.base_url() +
                                                                     R"(","username":"acc","password":"pw"}})");
  ASSERT_NE(check.find("stage"), nullptr) << types::write_json(check);
  EXPECT_EQ(*check.find("stage")->as_string(), "ok");

  const auto shift = runner.data("open_shift", R"({"params":{"data":[]}})");
  ASSERT_NE(shift.find("id"), nullptr) << types::write_json(shift);
  const std::string shift_id = *shift.find("id")->as_string();
  ASSERT_NE(runner.data("close_shift", R"({"params":{"data":[]}})").find("version"), nullptr);

  const auto delivered = [&](const std::string& type) {
    for (const auto& event : receiver.events()) {
      const auto* id = event.data.find("shift") ? event.data.find("shift")->find("id") : nullptr;
      if (event.type == type && id != nullptr && id->as_string() && *id->as_string() == shift_id) return true;
    }
    return false;
  };
  EXPECT_TRUE(receiver.wait_until([&] { return delivered("shift.opened") && delivered("shift.closed"); }))
      << receiver.events().size() << " events";

  // The outbox list shows both rows sent (the sender records the verdict after the answer).
  bool all_sent = false;
  for (int i = 0; i < 1200 && !all_sent; ++i) {
    const auto page = runner.data("integration_list_outbox", R"({"params":{"status":"sent","page":1,"per_page":50}})");
    all_sent = page.find("total") != nullptr && page.find("total")->as_u64().value_or(0) >= 2u;
    if (!all_sent) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(all_sent);
}

}  // namespace
}  // namespace dorvant::headless
