// The page's file and dialog calls: every path is held to the permission table's scopes
// or to a file the user chose in a dialog, and opened once below its scope's folder with no
// link followed, so a link swapped in while the calls run leads nowhere.

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "desktop/beneath.hpp"
#include "desktop/plugin_calls.hpp"
#include "desktop/plugin_file_calls.hpp"

namespace dorvant::desktop {
namespace {

namespace fs = std::filesystem;

class PageFileCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders. A folder left by an earlier process with the same id is removed first.
    root_ = fs::temp_directory_path() / ("dorvant-page-files-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    for (const char* d : {"data/product_images", "data/logos", "data/secrets", "Downloads", "Documents", "elsewhere"})
      fs::create_directories(root_ / d);
    std::ofstream(root_ / "data/product_images/a.png") << "PNG";
    std::ofstream(root_ / "data/secrets/key") << "secret";
    std::ofstream(root_ / "elsewhere/picked.png") << "picked";
    std::ofstream(root_ / "elsewhere/other.png") << "other";
    fs::create_directories(root_ / "data/product_images/shop");
    std::ofstream(root_ / "data/product_images/shop/b.png") << "B";
    // Three links lead out of the scopes: a file link to the secret, and folder links to elsewhere
    // from a readable folder and from a writable one.
    fs::create_symlink(root_ / "data/secrets/key", root_ / "data/product_images/link.png");
    fs::create_directory_symlink(root_ / "elsewhere", root_ / "data/product_images/elsewhere");
    fs::create_directory_symlink(root_ / "elsewhere", root_ / "Downloads/out");
    // The chosen files are remembered outside the fixture and the host, so they are cleared before
    // and after each test; otherwise a choice made in one test could open a path in the next.
    forget_chosen_files();
  }
  void TearDown() override {
    forget_chosen_files();
    fs::remove_all(root_);
  }

  // Made anew for every call, so nothing kept between calls lives in the host. The folders are
  // given in the order data, Downloads, Documents.
  PluginHost host() {
    PluginHost h{.open_url = nullptr};
    h.folders = {root_ / "data", root_ / "Downloads", root_ / "Documents"};
    // Answers with picked_ as it is when the dialog runs, so a test sets picked_ before the dialog
    // call.
    h.choose_file = [this](const PluginHost::FileChoice&) { return std::optional<std::string>(picked_); };
    h.message = [](const std::string&, const std::string&, bool) { return true; };
    return h;
  }
  // Calls as the main window; tests about another window call run_plugin_call themselves.
  commands::Reply call(const std::string& key, const std::string& args) {
    return *run_plugin_call({key, args, "main", "dorvant://localhost"}, host());
  }
  // Pastes both parts in unescaped: the path must hold no quote or backslash, and `more` must
  // start with a comma. Path /a with ,"data":[1] gives {"path":"/a","data":[1]}.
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
    // Compared with the reply's ok flag. An allowed "exists" is ok for a missing file too, since
    // only the question has to be permitted.
    bool allowed;
  };
  const std::string r = root_.string();
  // Scopes differ by command: product_images can be read but not written, Downloads can be written
  // but not listed. Paths that climb out with "..", pass through a link or are relative are
  // refused. The rows share one folder tree and run in order, so files made by an allowed row are
  // there for the later ones.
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
      {"plugin:fs|read_dir", r + "/data/product_images/shop", "", true},
      {"plugin:fs|read_dir", r + "/data/secrets", "", false},
      {"plugin:fs|read_dir", r + "/data/product_images/../secrets", "", false},
      {"plugin:fs|read_dir", r + "/data/product_images/elsewhere", "", false},
      {"plugin:fs|read_dir", r + "/Downloads", "", false},
      {"plugin:fs|open", r + "/Downloads/report.pdf", R"(,"options":{"write":true,"create":true})", true},
      {"plugin:fs|open", r + "/Documents/report.pdf", R"(,"options":{"write":true,"create":true})", true},
      {"plugin:fs|open", r + "/Downloads/../elsewhere/x.pdf", R"(,"options":{"write":true,"create":true})", false},
      {"plugin:fs|open", r + "/Downloads/out/x.pdf", R"(,"options":{"write":true,"create":true})", false},
      {"plugin:fs|open", r + "/elsewhere/x.pdf", R"(,"options":{"write":true,"create":true})", false},
      {"plugin:fs|open", r + "/data/product_images/a.png", R"(,"options":{"write":true})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.path);
    auto reply = call(c.key, path_args(c.path, c.more));
    EXPECT_EQ(reply.ok, c.allowed) << reply.json;
    if (!c.allowed) {
      // File bytes and folder listings are answered as JSON arrays, so a refusal that starts with
      // '[' would mean content came back along with the error.
      EXPECT_FALSE(reply.json.starts_with('[')) << "no bytes may come back";
    }
  }
  // A refused reply is not enough; the disk must also show that no file was made through the link
  // or at the direct path.
  EXPECT_FALSE(fs::exists(root_ / "elsewhere/escape.txt"));
  EXPECT_FALSE(fs::exists(root_ / "elsewhere/x.pdf"));
  EXPECT_EQ(call("plugin:fs|read_dir", path_args(r + "/data/product_images/shop")).json,
            R"([{"name":"b.png","isDirectory":false,"isFile":true,"isSymlink":false}])");
  // The letters P, N and G are the bytes 80, 78 and 71.
  EXPECT_EQ(call("plugin:fs|read_file", path_args(r + "/data/product_images/a.png")).json, "[80,78,71]");
}

TEST_F(PageFileCalls, TheFileTheUserChoseIsReadableAndNoOther) {
  const std::string picked = (root_ / "elsewhere/picked.png").string();
  const std::string other = (root_ / "elsewhere/other.png").string();
  // Asked before any dialog, to show that the later success comes from the choice and not from the
  // path.
  EXPECT_FALSE(call("plugin:fs|read_file", path_args(picked)).ok);
  picked_ = picked;
  auto chosen = call("plugin:dialog|open", R"({"options":{"filters":[{"name":"img","extensions":["png"]}]}})");
  ASSERT_TRUE(chosen.ok) << chosen.json;
  // The dialog answers with the chosen path as a JSON string.
  EXPECT_EQ(chosen.json, "\"" + picked + "\"");
  EXPECT_TRUE(call("plugin:fs|read_file", path_args(picked)).ok);
  // The neighbour in the same folder stays closed: a choice opens one file, not its folder.
  EXPECT_FALSE(call("plugin:fs|read_file", path_args(other)).ok);

  // A save dialog's target may be written once chosen.
  picked_ = (root_ / "elsewhere/export.pdf").string();
  ASSERT_TRUE(call("plugin:dialog|save", R"({"options":{"defaultPath":"export.pdf"}})").ok);
  EXPECT_TRUE(call("plugin:fs|write_file", path_args(picked_, R"(,"data":[37,80])")).ok);
  // The file did not exist before, and [37,80] is two bytes.
  EXPECT_EQ(fs::file_size(picked_), 2u);
}

TEST_F(PageFileCalls, AnOpenedFileIsWrittenByItsHandleUntilClosed) {
  const std::string report = (root_ / "Downloads/report.csv").string();
  const auto open_with = [&](const std::string& options) { return call("plugin:fs|open", path_args(report, options)); };
  // The reply to an open is the handle's number as JSON text, so it can be pasted in as `rid`
  // unchanged. The data goes in as raw JSON too, either an array of bytes or a string.
  const auto write = [&](const std::string& rid, const std::string& data) {
    return call("plugin:fs|write", R"({"rid":)" + rid + R"(,"data":)" + data + "}");
  };

  // Opening is for writing only, and a file that must be new may not exist yet.
  EXPECT_FALSE(open_with(R"(,"options":{"read":true,"create":true})").ok);
  EXPECT_FALSE(open_with(R"(,"options":{"write":true})").ok) << "no such file and no create";
  // Creates the file; the two opens before it were refused, so createNew still finds the name
  // free.
  auto opened = open_with(R"(,"options":{"write":true,"createNew":true})");
  ASSERT_TRUE(opened.ok) << opened.json;
  // A write answers with the number of bytes written: 97 and 59 are "a;".
  EXPECT_EQ(write(opened.json, "[97,59]").json, "2");
  // The \n is a JSON escape for one newline, so this text is two bytes, not three.
  EXPECT_EQ(write(opened.json, R"("b\n")").json, "2");
  EXPECT_FALSE(write(opened.json, "[256]").ok) << "a byte above 255";
  EXPECT_FALSE(open_with(R"(,"options":{"write":true,"createNew":true})").ok) << "it exists now";

  // Another window cannot use or close the handle; the main window can, once.
  const std::string rid_args = R"({"rid":)" + opened.json + "}";
  // Tried before the main window's close, while the handle is still open, so the refusal is due to
  // the window and not to a handle already gone.
  auto foreign =
      *run_plugin_call({"plugin:resources|close", rid_args, "dispenser-monitor-1", "dorvant://localhost"}, host());
  EXPECT_FALSE(foreign.ok);
  EXPECT_TRUE(call("plugin:resources|close", rid_args).ok);
  EXPECT_FALSE(call("plugin:resources|close", rid_args).ok);
  EXPECT_FALSE(write(opened.json, "[1]").ok) << "a closed handle";
  EXPECT_FALSE(write("999", "[1]").ok) << "an unknown handle";
  std::ifstream in(report, std::ios::binary);
  // Only the two good writes are in the file; the refused 256 and the write after closing left
  // nothing.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a;b\n");

  // Appending keeps what is there; truncating starts over.
  for (const auto& [options, expected] :
       {std::pair<std::string, std::string>{R"(,"options":{"append":true})", "a;b\nz"},
        {R"(,"options":{"write":true,"truncate":true})", "z"}}) {
    SCOPED_TRACE(options);
    // The order of the two rounds matters: appending turns "a;b\n" into "a;b\nz", and truncating
    // that leaves "z". Turned round, neither expected text would hold.
    auto again = open_with(options);
    ASSERT_TRUE(again.ok) << again.json;
    EXPECT_EQ(write(again.json, "[122]").json, "1");
    // Closed before the file is read back, so each round sees a finished write and leaves no
    // handle open for the next.
    EXPECT_TRUE(call("plugin:resources|close", R"({"rid":)" + again.json + "}").ok);
    std::ifstream back(report, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), expected);
  }
}

// Another thread swaps a folder inside each scope with a link to a folder outside it, back and
// forth, while the page writes, makes folders, reads and lists through the folder's name: not
// one byte may land outside or come back from outside, by either way of opening.
TEST_F(PageFileCalls, ALinkSwappedInDuringTheCallsLeadsNowhere) {
  const std::string r = root_.string();
  fs::create_directories(root_ / "Downloads/d");
  // The real folder and the link sit side by side, so that exchanging their two names puts the
  // link where the calls expect the folder.
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "Downloads/d_swap");
  fs::create_directories(root_ / "data/product_images/p");
  std::ofstream(root_ / "data/product_images/p/a.png") << "PNG";
  // Has the same name as the picture in p, so a read that followed the link would find a file and
  // give itself away by its bytes instead of just failing.
  std::ofstream(root_ / "data/secrets/a.png") << "secret";
  fs::create_directory_symlink(root_ / "data/secrets", root_ / "data/product_images/p_swap");
  // The word "secret" as read_file would answer it, one number for each letter.
  const std::string secret_bytes = "[115,101,99,114,101,116]";

  // Both ways of opening must hold by themselves, so the whole race is run once for each.
  for (const auto way : {BeneathWay::kOpenat2WhenThere, BeneathWay::kPartByPart}) {
    SCOPED_TRACE(way == BeneathWay::kPartByPart ? "part by part" : "openat2");
    set_beneath_way(way);
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
      const auto a = root_ / "Downloads/d";
      const auto b = root_ / "Downloads/d_swap";
      const auto c = root_ / "data/product_images/p";
      const auto d = root_ / "data/product_images/p_swap";
      // RENAME_EXCHANGE swaps two names in one step, so d and p are there at every moment, either
      // as the real folder or as the link. A single call may therefore succeed or be refused, and
      // only the totals below are checked.
      while (!stop) {
        ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
        ::renameat2(AT_FDCWD, c.c_str(), AT_FDCWD, d.c_str(), RENAME_EXCHANGE);
        ++swaps;
      }
    });
    int written = 0;
    int read = 0;
    int read_outside = 0;
    int listed_outside = 0;
    for (int i = 0; i < 1500; ++i) {
      const std::string n = std::to_string(i);
      written += call("plugin:fs|write_text_file", path_args(r + "/Downloads/d/x" + n + ".txt", R"(,"data":"x")")).ok;
      call("plugin:fs|mkdir", path_args(r + "/Downloads/d/m" + n + "/deeper", R"(,"recursive":true)"));
      auto opened = call("plugin:fs|open",
                         path_args(r + "/Downloads/d/h" + n + ".txt", R"(,"options":{"write":true,"create":true})"));
      if (opened.ok) {
        // The handle belongs to a file already opened, so this write must succeed even if the
        // folder's name has been swapped since. It is an EXPECT because an ASSERT would return
        // with the thread still joinable, and destroying such a thread ends the program.
        EXPECT_TRUE(call("plugin:fs|write", R"({"rid":)" + opened.json + R"(,"data":[104]})").ok);
        EXPECT_TRUE(call("plugin:resources|close", R"({"rid":)" + opened.json + "}").ok);
      }
      auto bytes = call("plugin:fs|read_file", path_args(r + "/data/product_images/p/a.png"));
      read += bytes.ok;
      read_outside += bytes.json == secret_bytes;
      auto listed = call("plugin:fs|read_dir", path_args(r + "/data/product_images/p"));
      // The file named key lies only in data/secrets, so its name in a listing means that the link
      // was followed.
      listed_outside += listed.json.find("\"key\"") != std::string::npos;
    }
    stop = true;
    // Joined before the checks, so the names no longer move while the folders are read.
    swapper.join();
    // Without enough swaps during the calls, the zero counts below would prove little.
    EXPECT_GT(swaps.load(), 100);
    // The two lower bounds keep the test from passing merely because every call was refused.
    EXPECT_GT(written, 0) << "no write went through at all";
    EXPECT_GT(read, 0) << "no read went through at all";
    EXPECT_EQ(read_outside, 0) << "reads answered with a file outside the scope";
    EXPECT_EQ(listed_outside, 0) << "listings showed a folder outside the scope";
    std::vector<std::string> outside;
    for (const auto& entry : fs::directory_iterator(root_ / "elsewhere")) outside.push_back(entry.path().filename());
    // A directory iterator gives its entries in no set order, so they are sorted before the
    // comparison. The two files from SetUp must be all there is; a stray x, m or h entry would
    // name the call that made it.
    std::ranges::sort(outside);
    EXPECT_EQ(outside, (std::vector<std::string>{"other.png", "picked.png"})) << "a call wrote outside its scope";
  }
  // The way is set for the whole process, so it is put back for the tests that follow.
  set_beneath_way(BeneathWay::kOpenat2WhenThere);
}

TEST_F(PageFileCalls, DialogsAnswerAndOnlyTheMainWindowReachesFiles) {
  // "ask" passes on the stub's yes as true, while "message" answers null although the stub returns
  // the same yes.
  EXPECT_EQ(call("plugin:dialog|ask", R"({"message":"Sure?","title":"T"})").json, "true");
  EXPECT_EQ(call("plugin:dialog|message", R"({"message":"Done"})").json, "null");
  // The main window may read this very picture, so the refusal rests on the window's label alone.
  auto monitor = *run_plugin_call({"plugin:fs|read_file", path_args(root_.string() + "/data/product_images/a.png"),
                                   "dispenser-monitor-1", "dorvant://localhost"},
                                  host());
  EXPECT_FALSE(monitor.ok);
  EXPECT_NE(monitor.json.find("not allowed by ACL"), std::string::npos);
}

}  // namespace
}  // namespace dorvant::desktop
