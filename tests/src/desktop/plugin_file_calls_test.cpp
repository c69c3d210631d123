// The page's file and dialog calls: every path is held to the permission table's scopes
// or to a file the user chose in a dialog, as written and with its links resolved.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "desktop/plugin_calls.hpp"
#include "desktop/plugin_file_calls.hpp"

namespace dorvant::desktop {
namespace {

namespace fs = std::filesystem;

class PageFileCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("dorvant-page-files-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    for (const char* d : {"data/product_images", "data/logos", "data/secrets", "Downloads", "Documents", "elsewhere"})
      fs::create_directories(root_ / d);
    std::ofstream(root_ / "data/product_images/a.png") << "PNG";
    std::ofstream(root_ / "data/secrets/key") << "secret";
    std::ofstream(root_ / "elsewhere/picked.png") << "picked";
    std::ofstream(root_ / "elsewhere/other.png") << "other";
    fs::create_symlink(root_ / "data/secrets/key", root_ / "data/product_images/link.png");
    fs::create_directory_symlink(root_ / "elsewhere", root_ / "Downloads/out");
    forget_chosen_files();
  }
  void TearDown() override {
    forget_chosen_files();
    fs::remove_all(root_);
  }

  PluginHost host() {
    PluginHost h{.open_url = nullptr};
    h.folders = {root_ / "data", root_ / "Downloads", root_ / "Documents"};
    h.choose_file = [this](const PluginHost::FileChoice&) { return std::optional<std::string>(picked_); };
    h.message = [](const std::string&, const std::string&, bool) { return true; };
    return h;
  }
  commands::Reply call(const std::string& key, const std::string& args) {
    return *run_plugin_call({key, args, "main", "dorvant://localhost"}, host());
  }
  std::string path_args(const std::string& path, const std::string& more = "") {
    return R"({"path":")" + path + "\"" + more + "}";
  }

  fs::path root_;
  std::string picked_;
};

TEST_F(PageFileCalls, PathsAreHeldToTheirCommandsScopes) {
  struct PathCase {
    const char* key;
    std::string path;
    std::string more;  // further arguments
    bool allowed;
  };
  const std::string r = root_.string();
  const PathCase cases[] = {
      {"plugin:fs|read_file", r + "/data/product_images/a.png", "", true},
      {"plugin:fs|exists", r + "/data/logos/none.png", "", true},
      {"plugin:fs|read_file", r + "/data/secrets/key", "", false},
      {"plugin:fs|read_file", r + "/data/product_images/../secrets/key", "", false},
      {"plugin:fs|read_file", r + "/data/product_images/link.png", "", false},
      {"plugin:fs|read_file", "data/product_images/a.png", "", false},
      {"plugin:fs|read_file", r + "/Downloads/report.csv", "", false},
      {"plugin:fs|write_text_file", r + "/Downloads/report.csv", R"(,"data":"a;b")", true},
      {"plugin:fs|write_file", r + "/Documents/report.xlsx", R"(,"data":[80,75])", true},
      {"plugin:fs|write_file", r + "/data/product_images/x.png", R"(,"data":[1])", false},
      {"plugin:fs|write_text_file", r + "/Downloads/out/escape.txt", R"(,"data":"x")", false},
      {"plugin:fs|write_text_file", r + "/elsewhere/x.txt", R"(,"data":"x")", false},
      {"plugin:fs|mkdir", r + "/Downloads/new", "", true},
      {"plugin:fs|mkdir", r + "/elsewhere/new", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.path);
    auto reply = call(c.key, path_args(c.path, c.more));
    EXPECT_EQ(reply.ok, c.allowed) << reply.json;
    if (!c.allowed) {
      EXPECT_FALSE(reply.json.starts_with('[')) << "no bytes may come back";
    }
  }
  EXPECT_FALSE(fs::exists(root_ / "elsewhere/escape.txt"));
  EXPECT_EQ(call("plugin:fs|read_file", path_args(r + "/data/product_images/a.png")).json, "[80,78,71]");
}

TEST_F(PageFileCalls, TheFileTheUserChoseIsReadableAndNoOther) {
  const std::string picked = (root_ / "elsewhere/picked.png").string();
  const std::string other = (root_ / "elsewhere/other.png").string();
  EXPECT_FALSE(call("plugin:fs|read_file", path_args(picked)).ok);
  picked_ = picked;
  auto chosen = call("plugin:dialog|open", R"({"options":{"filters":[{"name":"img","extensions":["png"]}]}})");
  ASSERT_TRUE(chosen.ok) << chosen.json;
  EXPECT_EQ(chosen.json, "\"" + picked + "\"");
  EXPECT_TRUE(call("plugin:fs|read_file", path_args(picked)).ok);
  EXPECT_FALSE(call("plugin:fs|read_file", path_args(other)).ok);

  // A save dialog's target may be written once chosen.
  picked_ = (root_ / "elsewhere/export.pdf").string();
  ASSERT_TRUE(call("plugin:dialog|save", R"({"options":{"defaultPath":"export.pdf"}})").ok);
  EXPECT_TRUE(call("plugin:fs|write_file", path_args(picked_, R"(,"data":[37,80])")).ok);
  EXPECT_EQ(fs::file_size(picked_), 2u);
}

TEST_F(PageFileCalls, DialogsAnswerAndOnlyTheMainWindowReachesFiles) {
  EXPECT_EQ(call("plugin:dialog|ask", R"({"message":"Sure?","title":"T"})").json, "true");
  EXPECT_EQ(call("plugin:dialog|message", R"({"message":"Done"})").json, "null");
  auto monitor = *run_plugin_call({"plugin:fs|read_file", path_args(root_.string() + "/data/product_images/a.png"),
                                   "dispenser-monitor-1", "dorvant://localhost"},
                                  host());
  EXPECT_FALSE(monitor.ok);
  EXPECT_NE(monitor.json.find("not allowed by ACL"), std::string::npos);
}

}  // namespace
}  // namespace dorvant::desktop
