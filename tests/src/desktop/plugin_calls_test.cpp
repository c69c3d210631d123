// The shell's window calls of the page: which monitor windows may be created, the window list,
// closing the caller and events sent from one window to all.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "desktop/plugin_calls.hpp"

namespace dorvant::desktop {
namespace {

// A null label marks a refused request; the test then returns before it looks at width and height,
// so those rows carry 0 for both.
struct MonitorRequestCase {
  const char* args;
  const char* label;  // nullptr: refused
  int width;
  int height;
};

// Names the case after its arguments (letters, digits and '-' kept), so each test has a stable name.
void PrintTo(const MonitorRequestCase& c, std::ostream* os) {
  for (const char* p = c.args; *p != '\0'; ++p) {
    // For example {"label":"dispenser-monitor-6"} prints as __label___dispenser-monitor-6__.
    const bool plain = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '-';
    *os << (plain ? *p : '_');
  }
}

class MonitorRequest : public ::testing::TestWithParam<MonitorRequestCase> {};

TEST_P(MonitorRequest, TakesNumberedMonitorLabelsOnly) {
  const auto& c = GetParam();
  auto request = monitor_window_request(c.args);
  if (!c.label) {
    ASSERT_FALSE(request) << c.args;
    return;
  }
  ASSERT_TRUE(request) << request.error().text();
  EXPECT_EQ(request->label, c.label);
  EXPECT_EQ(request->width, c.width);
  EXPECT_EQ(request->height, c.height);
}

// The label is taken from "options" or from the top level. A missing size, a width of 5 and a
// height that is a string each end as the 1100 by 640 default instead of refusing the request. The
// refused rows have no number, a letter for the number, another name, a capital letter, no label,
// and arguments that are not an object.
INSTANTIATE_TEST_SUITE_P(
    Labels, MonitorRequest,
    ::testing::Values(
        MonitorRequestCase{R"({"options":{"label":"dispenser-monitor-1","title":"T","width":1100,"height":640}})",
                           "dispenser-monitor-1", 1100, 640},
        MonitorRequestCase{R"({"label":"dispenser-monitor-6"})", "dispenser-monitor-6", 1100, 640},
        MonitorRequestCase{R"({"options":{"label":"dispenser-monitor-2","width":5,"height":"x"}})",
                           "dispenser-monitor-2", 1100, 640},
        MonitorRequestCase{R"({"options":{"label":"dispenser-monitor"}})", nullptr, 0, 0},
        MonitorRequestCase{R"({"options":{"label":"dispenser-monitor-x"}})", nullptr, 0, 0},
        MonitorRequestCase{R"({"options":{"label":"main"}})", nullptr, 0, 0},
        MonitorRequestCase{R"({"options":{"label":"Dispenser-monitor-1"}})", nullptr, 0, 0},
        MonitorRequestCase{R"({"options":{}})", nullptr, 0, 0}, MonitorRequestCase{"[]", nullptr, 0, 0}));

// What the shell was asked to do, recorded by the host's callbacks.
struct ShellAsked {
  std::vector<std::string> labels{"main"};
  std::vector<MonitorWindowRequest> opened;
  int closed = 0;
  std::vector<std::pair<std::string, std::string>> events;

  // The callbacks write into this object through its address, so it must outlive the host. The
  // label list is read at the time of the call, so a label added between two calls is seen by the
  // second.
  PluginHost host() {
    return {.open_url = nullptr,
            .window_labels = [this] { return labels; },
            .open_monitor = [this](const MonitorWindowRequest& r) { opened.push_back(r); },
            .close_caller = [this] { ++closed; },
            .emit = [this](const std::string& e, const std::string& p) { events.emplace_back(e, p); }};
  }
};

// Builds a new host for each call while the record in `asked` carries over. The result is
// dereferenced unchecked, so the key must be one that run_plugin_call answers.
commands::Reply call_from(const char* window, const char* key, const char* args, ShellAsked& asked) {
  return *run_plugin_call({key, args, window, "dorvant://localhost"}, asked.host());
}

TEST(PluginWindowCalls, MainOpensMonitorsOnceAndListsWindows) {
  ShellAsked asked;
  const char* create = "plugin:webview|create_webview_window";
  auto opened = call_from("main", create, R"({"options":{"label":"dispenser-monitor-1","title":"Мониторинг"}})", asked);
  ASSERT_TRUE(opened.ok) << opened.json;
  ASSERT_EQ(asked.opened.size(), 1u);
  EXPECT_EQ(asked.opened[0].title, "Мониторинг");
  // The callback only records the request, so the new window is listed by hand; without this the
  // second create would find no window of that label.
  asked.labels.push_back("dispenser-monitor-1");
  auto again = call_from("main", create, R"({"options":{"label":"dispenser-monitor-1"}})", asked);
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.json, R"("a window with label `dispenser-monitor-1` already exists")");
  EXPECT_FALSE(call_from("main", create, R"({"options":{"label":"settings"}})", asked).ok);
  // The label is free and well formed, so the refusal can only come from the calling window.
  auto from_monitor = call_from("dispenser-monitor-1", create, R"({"options":{"label":"dispenser-monitor-2"}})", asked);
  EXPECT_FALSE(from_monitor.ok);
  // Still one: none of the three refused calls reached the shell.
  EXPECT_EQ(asked.opened.size(), 1u);
  auto list = call_from("main", "plugin:window|get_all_windows", "{}", asked);
  EXPECT_TRUE(list.ok);
  EXPECT_EQ(list.json, R"(["main","dispenser-monitor-1"])");
}

TEST(PluginWindowCalls, MonitorClosesItselfAndEventsReachEveryWindow) {
  ShellAsked asked;
  EXPECT_FALSE(call_from("main", "plugin:window|close", "{}", asked).ok);
  EXPECT_TRUE(call_from("dispenser-monitor-1", "plugin:window|close", "{}", asked).ok);
  // Counts one close for two calls, so the refusal to the main window came before the callback.
  EXPECT_EQ(asked.closed, 1);
  auto sent = call_from("main", "plugin:event|emit",
                        R"({"event":"dispenser-monitor:selection","payload":{"d1":"n2","d2":null}})", asked);
  ASSERT_TRUE(sent.ok) << sent.json;
  ASSERT_TRUE(
      call_from("dispenser-monitor-1", "plugin:event|emit", R"({"event":"dispenser-monitor:request-selection"})", asked)
          .ok);
  ASSERT_EQ(asked.events.size(), 2u);
  EXPECT_EQ(asked.events[0].first, "dispenser-monitor:selection");
  // The payload is handed on as JSON text, with the null member kept.
  EXPECT_EQ(asked.events[0].second, R"({"d1":"n2","d2":null})");
  // An event sent without a payload arrives as JSON null, not as empty text.
  EXPECT_EQ(asked.events[1].second, "null");
  // A payload alone is not enough; the event needs a name.
  EXPECT_FALSE(call_from("main", "plugin:event|emit", R"({"payload":1})", asked).ok);
}

}  // namespace
}  // namespace dorvant::desktop
