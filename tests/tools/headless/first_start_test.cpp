// First starts on a new data folder through the headless runner: two at once, killed ones,
// and the modes of what a start leaves in the folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "migration/migration_list.hpp"
#include "shared/types/json_kinds.hpp"
#include "tools/support/headless_runner.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class Runner {
 public:
  Runner(const fs::path& tmp, const std::map<std::string, std::string>& extra_env)
      : child_(dorvant::testing::start_headless_runner(tmp, with_quiet_log(extra_env))) {}
  ~Runner() {
    child_.close_stdin();
    child_.wait_exit(60s);
  }
  // Error lines only, unless the test asks for another level.
  static std::map<std::string, std::string> with_quiet_log(std::map<std::string, std::string> extra) {
    extra.emplace("DORVANT_LOG", "error");
    return extra;
  }

  // "ok", the envelope's error code, or "no answer".
  std::string outcome(const std::string& cmd, const std::string& args = "{}") {
    const auto id = std::to_string(++next_id_);
    child_.write_line(R"({"cmd":")" + cmd + R"(","id":)" + id + R"(,"args":)" + args + "}");
    while (auto line = child_.read_line(60s)) {
      auto json = types::parse_json(*line);
      if (!json || !json->find("id") || types::write_json(*json->find("id")) != id) continue;
      const auto* reply = json->find("reply");
      const auto* error = reply ? reply->find("error") : nullptr;
      if (!error) return "no envelope: " + *line;
      return error->is_null() ? "ok" : *error->find("message")->as_string();
    }
    return "no answer";
  }
  // Waits until the start-up has finished; false when it never did.
  bool wait_ready() {
    for (int i = 0; i < 1200; ++i) {
      const auto answer = outcome("is_login");
      if (answer != "app_starting") return answer == "ok";
      std::this_thread::sleep_for(25ms);
    }
    return false;
  }
  std::string login(const std::string& user, const std::string& password) {
    return outcome("login", R"({"params":{"username":")" + user + R"(","password":")" + password + R"("}})");
  }
  std::optional<int> finish() {
    child_.close_stdin();
    return child_.wait_exit(60s);
  }
  dorvant::testing::ChildProcess& child() { return child_; }

 private:
  dorvant::testing::ChildProcess child_;
  int next_id_ = 0;
};

std::map<std::string, std::string> passwords_in(const fs::path& file) {
  std::ifstream in(file);
  std::map<std::string, std::string> out;
  for (std::string line; std::getline(in, line);) {
    const auto colon = line.find(": ");
    if (colon != std::string::npos) out[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return out;
}

long long count(const fs::path& db, const std::string& sql) {
  SQLite::Database d(db.string(), SQLite::OPEN_READONLY);
  SQLite::Statement st(d, sql);
  st.executeStep();
  return st.getColumn(0).getInt64();
}

// Before, both starts ran the migrations: one ended with exit code 1, and the passwords file
// could hold passwords of the seed that lost.
TEST(FirstStart, TwoStartsOnOneNewFolderBothComeUpAndTheWrittenPasswordsWork) {
  const std::map<std::string, std::string> generated = {{"DORVANT_ADMIN_PASSWORD", ""},
                                                        {"DORVANT_OPERATOR_PASSWORD", ""}};
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    dorvant::testing::TempDir tmp;
    Runner first(tmp.path(), generated);
    Runner second(tmp.path(), generated);
    ASSERT_TRUE(first.wait_ready());
    ASSERT_TRUE(second.wait_ready());
    const auto passwords = passwords_in(tmp.path() / "station" / "initial-passwords.txt");
    ASSERT_EQ(passwords.size(), 2u);
    for (auto* runner : {&first, &second}) {
      EXPECT_EQ(runner->login("admin", passwords.at("admin")), "ok");
      EXPECT_EQ(runner->login("operator", passwords.at("operator")), "ok");
    }
    EXPECT_EQ(first.finish(), 0);
    EXPECT_EQ(second.finish(), 0);
    EXPECT_EQ(count(tmp.path() / "station" / "korvane_station.db", "SELECT COUNT(*) FROM seaql_migrations"),
              static_cast<long long>(migration::migration_list().size()));
  }
}

// Another process holding the write lock longer than an ordinary write waits (on a busy disk,
// the other start building the schema): this start waits for it. Before, it ended with
// "Database migration failed: database is locked".
TEST(FirstStart, AStartWaitsForAnotherProcessHoldingTheWriteLock) {
  dorvant::testing::TempDir tmp;
  const auto station = tmp.path() / "station";
  fs::create_directories(station);
  fs::permissions(station, fs::perms::owner_all);
  SQLite::Database holder((station / "korvane_station.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  holder.exec("PRAGMA journal_mode = WAL");
  holder.exec("BEGIN IMMEDIATE");
  Runner runner(tmp.path(), {{"DORVANT_ADMIN_PASSWORD", "adm-Known-1"}, {"DORVANT_OPERATOR_PASSWORD", "op-Known-2"}});
  std::this_thread::sleep_for(7s);
  ASSERT_EQ(runner.child().wait_exit(0ms), std::nullopt) << "the start ended while the lock was held";
  holder.exec("COMMIT");
  ASSERT_TRUE(runner.wait_ready());
  EXPECT_EQ(runner.login("admin", "adm-Known-1"), "ok");
  EXPECT_EQ(runner.finish(), 0);
}

// A first start killed at any moment leaves a folder that the next start completes.
TEST(FirstStart, AStartKilledAnywhereLeavesAFolderTheNextStartCompletes) {
  const std::map<std::string, std::string> known = {{"DORVANT_ADMIN_PASSWORD", "adm-Known-1"},
                                                    {"DORVANT_OPERATOR_PASSWORD", "op-Known-2"}};
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 8; ++round) {
    dorvant::testing::TempDir tmp;
    for (int kill = 0; kill < 3; ++kill) {
      Runner doomed(tmp.path(), known);
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 400)(random)));
      ::kill(doomed.child().pid(), SIGKILL);
      doomed.child().wait_exit(10s);
    }
    SCOPED_TRACE("round " + std::to_string(round));
    Runner next(tmp.path(), known);
    ASSERT_TRUE(next.wait_ready());
    EXPECT_EQ(next.login("admin", "adm-Known-1"), "ok");
    EXPECT_EQ(next.finish(), 0);
    const auto db = tmp.path() / "station" / "korvane_station.db";
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM seaql_migrations"),
              static_cast<long long>(migration::migration_list().size()));
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM users"), 2);
  }
}

// The data folder holds password hashes, the keystore and the session; the logs name users.
// Before, folders were 0755 and the database, its WAL and the logs 0644.
TEST(FirstStart, FoldersAndFilesAreOwnerOnly) {
  dorvant::testing::TempDir tmp;
  ::umask(022);
  {
    Runner runner(tmp.path(), {{"DORVANT_ADMIN_PASSWORD", ""}, {"DORVANT_LOG", "info"}});
    ASSERT_TRUE(runner.wait_ready());
    const auto passwords = passwords_in(tmp.path() / "station" / "initial-passwords.txt");
    ASSERT_EQ(runner.login("admin", passwords.at("admin")), "ok");
    const auto station = tmp.path() / "station";
    const auto logs = tmp.path() / "xdg" / "com.dorvant.station" / "logs";
    struct Case {
      fs::path path;
      unsigned mode;
    };
    std::vector<Case> cases = {
        {station, 0700},
        {station / "korvane_station.db", 0600},
        {station / "korvane_station.db-wal", 0600},
        {station / "korvane_station.db-shm", 0600},
        {station / ".drvt_keystore", 0600},
        {station / "initial-passwords.txt", 0600},
        {station / "session.json", 0600},
        {station / "product_images", 0700},
        {tmp.path() / "xdg" / "com.dorvant.station", 0700},
        {logs, 0700},
    };
    for (const auto& entry : fs::directory_iterator(logs)) cases.push_back({entry.path(), 0600});
    ASSERT_GT(cases.size(), 10u) << "a log file was written";
    for (const auto& c : cases) {
      struct stat st {};
      ASSERT_EQ(::lstat(c.path.c_str(), &st), 0) << c.path;
      EXPECT_EQ(st.st_mode & 07777, c.mode) << c.path;
    }
  }
}

}  // namespace
}  // namespace dorvant::headless
