/*
 * Checks that a login survives a restart through session.json, and when it must not. Logging in
 * writes the file; a restart starts with nobody logged in, and the restore reads the file, checks
 * it and looks the user up in the store. Tests change the clock, the file, the user or the key
 * between these two steps. In most refusals the file must be gone afterwards as well.
 */
#include "station/session.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>

#include "repositories/users/user_repository.hpp"
#include "shared/types/json_kinds.hpp"
#include "src/station/station_fixture.hpp"

namespace dorvant::station {
namespace {

using records::RoleType;
using testing::Station;

// The user store's lookup, as the start-up passes it.
types::Result<records::UserEntity> lookup(const database::DataStore& store, const std::string& id) {
  return repositories::find_user_by_id(store, id);
}

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() { station_.add_user("u-1", "seller1", {"Seller"}); }

  // Logs u-1 in as the login command does.
  void log_in() {
    // The ASSERT macros return from the enclosing function without a value, so this helper has to
    // be void.
    auto user = lookup(*station_.store(), "u-1");
    ASSERT_TRUE(user);
    set_current_user(station_.context(), *user);
  }
  // A fresh start on the same folder: nobody logged in, then the restore.
  std::optional<records::UserEntity> restart() {
    // The restart comes first and the context is taken after it, so the restore and the final
    // question work on the restarted station.
    station_.restart();
    const auto ctx = station_.context();
    restore_session(ctx, lookup);
    return current_user(ctx);
  }
  std::filesystem::path file() const { return station_.dir() / "session.json"; }
  std::string read_file() const {
    // A missing file reads as an empty string, with no error.
    std::ifstream in(file());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The temporary stream replaces the old content and closes at the end of the statement, so the
  // text is on disk before a restart reads it.
  void write_file(const std::string& text) { std::ofstream(file()) << text; }

  Station station_;
};

TEST_F(SessionTest, LoginWritesAPrivateFileAndLogoutRemovesIt) {
  log_in();
  ASSERT_TRUE(std::filesystem::exists(file()));
  // The word struct is needed because the function stat has the same name as the type.
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  // Exactly owner read and write: a wider mode fails as much as a narrower one.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto text = read_file();
  EXPECT_NE(text.find(R"("saved_at":1780000000)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("user_id":"u-1")"), std::string::npos) << text;
  EXPECT_EQ(text.find("Seller"), std::string::npos) << "roles never come from the file";

  set_current_user(station_.context(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_FALSE(current_user(station_.context()));
  set_current_user(station_.context(), std::nullopt);  // no file: still fine
}

TEST_F(SessionTest, RestoresWithinTwelveHoursOfTheLoginAndNotAfter) {
  struct Case {
    std::int64_t after_seconds;
    bool restored;
  };
  // 43'200 s is twelve hours and still counts; one second more does not. A login up to 60 s in the
  // future is accepted as clock skew, 61 s is not.
  for (const auto& c : {Case{0, true}, Case{43'200, true}, Case{43'201, false}, Case{-60, true}, Case{-61, false}}) {
    // Set back for each case, because the previous one moved the clock and the login time is taken
    // from it.
    station_.clock().set_utc(types::UtcTime::from_unix(1'780'000'000).value());
    log_in();
    station_.clock().set_utc(types::UtcTime::from_unix(1'780'000'000 + c.after_seconds).value());
    const auto user = restart();
    EXPECT_EQ(user.has_value(), c.restored) << c.after_seconds;
    // A refused file is removed, an accepted one stays for the next start.
    EXPECT_EQ(std::filesystem::exists(file()), c.restored) << c.after_seconds;
    if (user) {
      EXPECT_EQ(user->username, "seller1");
      // The file is not rewritten: the twelve hours count from the login.
      EXPECT_NE(read_file().find("1780000000"), std::string::npos);
    }
  }
}

TEST_F(SessionTest, RestoredUserCarriesTheRolesTheDatabaseHoldsNow) {
  log_in();
  // Added after the login, so the second role can only come from the lookup made during the
  // restore.
  dorvant::testing::rows::role_link("u-1", station_.text("SELECT id FROM roles WHERE name = 'Administrator'"))
      .insert(*station_.store());
  const auto user = restart();
  ASSERT_TRUE(user);
  EXPECT_EQ(user->roles.size(), 2u);
  EXPECT_NE(std::ranges::find(user->roles, RoleType::Administrator), user->roles.end());
}

TEST_F(SessionTest, AnEditedOrBrokenFileRestoresNobodyAndIsRemoved) {
  // A real administrator, so the case that changes the user id names somebody the store can find.
  // The refusal must come from the file check and not from a failed lookup.
  station_.add_user("u-2", "admin2", {"Administrator"});
  struct Case {
    std::string name;
    std::function<std::string(std::string)> edit;
  };
  auto replace = [](std::string from, std::string to) {
    return [from, to](std::string text) {
      const auto at = text.find(from);
      // Reports a pattern that is not in the file; otherwise the case would run on unedited text
      // and test nothing.
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) text.replace(at, from.size(), to);
      return text;
    };
  };
  const std::vector<Case> cases = {
      {"user id changed", replace(R"("user_id":"u-1")", R"("user_id":"u-2")")},
      {"roles added", replace(R"("user_id")", R"("roles":["Administrator"],"user_id")")},
      {"saved_at moved on", replace("1780000000", "1780000100")},
      {"hmac changed",
       [](std::string t) {
         // From the h of hmac, four letters, a quote, a colon and a quote make seven characters,
         // so this is the first character of the value. Flipping its lowest bit always gives a
         // different one.
         t[t.find("hmac") + 7] ^= 1;
         return t;
       }},
      {"hmac removed", [](std::string) { return std::string(R"({"saved_at":1780000000,"user_id":"u-1"})"); }},
      {"saved_at as text", replace("1780000000", "\"1780000000\"")},
      {"not JSON", [](std::string t) { return t.substr(0, t.size() / 2); }},
      {"array", [](std::string) { return std::string("[]"); }},
  };
  for (const auto& c : cases) {
    // Writes a valid file again, as the previous case left none.
    log_in();
    write_file(c.edit(read_file()));
    EXPECT_FALSE(restart()) << c.name;
    EXPECT_FALSE(std::filesystem::exists(file())) << c.name;
  }
}

TEST_F(SessionTest, AFutureLoginTimeBeyondTheSkewIsRefusedEvenWhenSigned) {
  station_.clock().set_utc(types::UtcTime::from_unix(1'780'000'000 + 3600).value());
  // The file is signed normally, so only its time can refuse it: 3600 s ahead against the 60 s
  // allowed.
  log_in();  // written with a clock an hour ahead
  station_.clock().set_utc(types::UtcTime::from_unix(1'780'000'000).value());
  EXPECT_FALSE(restart());
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(SessionTest, ADeletedUserIsNotRestored) {
  log_in();
  // The row stays in the table and is only marked as deleted, so the lookup has to respect the
  // mark.
  station_.exec("UPDATE users SET deleted_at = '2026-02-01T00:00:00+00:00' WHERE id = 'u-1'");
  EXPECT_FALSE(restart());
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(SessionTest, AFileThatCannotBeReadIsLeftInPlace) {
  // A directory in the file's place exists but cannot be read as a file. Nobody is restored, and
  // unlike a broken file it is not removed.
  std::filesystem::create_directories(file());
  EXPECT_FALSE(restart());
  EXPECT_TRUE(std::filesystem::exists(file()));
}

// Before, a FIFO here left the start waiting for a writer (every command then answered
// "app_starting") and a link to /dev/zero was read without end.
TEST_F(SessionTest, AnythingButARegularFileIsRefusedAtOnceAndReplacedAtTheNextLogin) {
  log_in();
  // Kept so that the later cases can plant content whose signature is valid.
  const auto signed_text = read_file();
  const auto elsewhere = station_.dir() / "elsewhere.json";
  struct Case {
    const char* what;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); }},
      {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", file()); }},
      {"link to a signed file",
       [&] {
         // The target would be accepted as a plain file, so the refusal is for the link itself.
         std::ofstream(elsewhere) << signed_text;
         std::filesystem::create_symlink(elsewhere, file());
       }},
      {"oversized", [&] { std::ofstream(file()) << signed_text << std::string(1 << 20, ' '); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes a link itself and not its target, so elsewhere.json is still there for the checks at
    // the end.
    std::filesystem::remove(file());
    c.plant();
    // Real time is measured here, since the station clock moves only when a test moves it.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(restart());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    log_in();
    // symlink_status does not follow links, so a login that wrote through a planted link would
    // fail here.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file())));
    const auto restored = restart();
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->id, "u-1");
  }
  EXPECT_EQ(std::ifstream(elsewhere).good(), true);
  std::ifstream in(elsewhere);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), signed_text)
      << "the link's target is never written";
}

TEST_F(SessionTest, AFileSignedUnderAnotherKeyRestoresNobody) {
  log_in();
  const auto text = read_file();
  // A second station with its own folder. It gets the same user id and the unchanged text, so
  // neither the lookup nor an edit explains the refusal.
  Station other;
  other.add_user("u-1", "seller1", {"Seller"});
  std::ofstream(other.dir() / "session.json") << text;
  const auto ctx = other.context();
  restore_session(ctx, lookup);
  EXPECT_FALSE(current_user(ctx));
}

}  // namespace
}  // namespace dorvant::station
