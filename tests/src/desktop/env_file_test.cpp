/*
 * Checks how the desktop program takes settings from a ".env" file: parsing its text, searching
 * upward for it, refusing files that others could have written, and limiting the names it may set.
 * Most tests call one of these steps directly, while the last goes through load_env_file from the
 * working folder to the process environment. Tests that need files make them in a temporary folder
 * of their own. The working folder and the environment belong to the whole process, so the last
 * test has to put them back.
 */
#include "desktop/env_file.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <optional>

#include "tools/support/child_process.hpp"

namespace dorvant::desktop {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(EnvFile, ReadsPairsUpToTheFirstBadLine) {
  struct Case {
    std::string text;
    Pairs pairs;
  };
  // Pairs before a bad line are kept and nothing after it is read: "A=1", "not a pair", "B=2"
  // gives A alone. A name starting with a digit and a quote left open are bad lines too. Double
  // quotes turn \n into a line feed, while single quotes keep the backslash and the letter.
  const Case cases[] = {
      {"", {}},
      {"A=1\nB = two words \n", {{"A", "1"}, {"B", "two words"}}},
      {"# comment\n\nexport DORVANT_LOG=warn\r\n", {{"DORVANT_LOG", "warn"}}},
      {"Q=\"a\\nb \\\"c\\\"\"\nS='x\\ny'\n", {{"Q", "a\nb \"c\""}, {"S", "x\\ny"}}},
      {"EMPTY=\n", {{"EMPTY", ""}}},
      {"A=1\nnot a pair\nB=2\n", {{"A", "1"}}},
      {"A=1\n9X=2\nB=3\n", {{"A", "1"}}},
      {"A=\"open\nB=2\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_env_text(c.text), c.pairs) << c.text;
}

TEST(EnvFile, FirstFileUpwardFromTheWorkingFolder) {
  dorvant::testing::TempDir dir;
  auto deep = dir.path() / "a" / "b";
  std::filesystem::create_directories(deep);
  std::ofstream(dir.path() / "a" / ".env") << "X=1\n";
  std::ofstream(dir.path() / ".env") << "X=2\n";
  // The start folder "a/b" has no file, so the search goes up and stops at "a" before reaching the
  // outer one. The second call shows that the start folder itself is searched.
  EXPECT_EQ(find_env_file(deep), dir.path() / "a" / ".env");
  EXPECT_EQ(find_env_file(dir.path()), dir.path() / ".env");
}

// The page may write below Downloads and Documents, and restart the program there: a ".env" in
// such a folder (or a link to one) is passed over, as if it were not there. Before, it was read.
TEST(EnvFile, AFileInAFolderThePageMayWriteIsPassedOver) {
  dorvant::testing::TempDir dir;
  const auto home = dir.path() / "home";
  const auto downloads = home / "Downloads";
  const auto work = downloads / "reports" / "work";
  const auto elsewhere = home / "elsewhere";
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(elsewhere);
  std::filesystem::create_directory_symlink(downloads, home / "dl");
  // "Documents" is never created here, so a listed folder need not exist.
  const std::vector<std::filesystem::path> page_folders{downloads, home / "Documents"};
  using Path = std::filesystem::path;
  struct Case {
    const char* what;
    std::vector<Path> files;                   // the ".env" files made
    std::vector<std::pair<Path, Path>> links;  // link, its target
    Path start;
    std::optional<Path> found;
  };
  // A file passed over does not end the search: with one in "work" and one in "home", the latter
  // is found. Both link cases expect nothing, so neither the spelling of the start folder nor that
  // of the file may hide where it really lies. The empty results also need the folders above the
  // temporary one to hold no ".env".
  const Case cases[] = {
      {"one in the page's folder", {downloads / ".env"}, {}, work, std::nullopt},
      {"one deeper in it", {work / ".env"}, {}, work, std::nullopt},
      {"the page's, then the home folder's", {work / ".env", home / ".env"}, {}, work, home / ".env"},
      {"one reached through a link to the page's folder",
       {downloads / ".env"},
       {},
       home / "dl" / "reports",
       std::nullopt},
      {"a link to the page's file",
       {downloads / ".env"},
       {{elsewhere / ".env", downloads / ".env"}},
       elsewhere,
       std::nullopt},
      {"outside the page's folders", {elsewhere / ".env"}, {}, elsewhere, elsewhere / ".env"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& file : c.files) std::ofstream(file) << "DORVANT_LOG=warn\n";
    // The pair holds the link first, but create_symlink takes the target first.
    for (const auto& [link, target] : c.links) std::filesystem::create_symlink(target, link);
    EXPECT_EQ(find_env_file(c.start, page_folders), c.found);
    // The cases share one folder tree, so all four places are cleared after each pass. Removing a
    // missing file is no error, and removing a link leaves its target. A case that uses a fifth
    // place must add it here.
    for (const auto& file : {downloads / ".env", work / ".env", home / ".env", elsewhere / ".env"})
      std::filesystem::remove(file);
  }
}

// Any folder up to the root may hold the first ".env" found; a file that another user could
// have written is not read at all.
TEST(EnvFile, OnlyAFileTheUserOwnsAndAloneMayWriteIsRead) {
  dorvant::testing::TempDir dir;
  const auto file = dir.path() / ".env";
  std::ofstream(file) << "DORVANT_X=1\n";
  struct Case {
    unsigned mode;
    int owner;  // -1: the user
    bool read;
  };
  // Reading by others is accepted (0644), but a write bit for the group (0620) or for others
  // (0602) is not. The case with a foreign owner must stay last: it gives the file away, and
  // without root it skips the rest of the test.
  const Case cases[] = {
      {0600, -1, true},  {0644, -1, true},  {0400, -1, true},    {0620, -1, false},
      {0602, -1, false}, {0666, -1, false}, {0600, 4242, false},
  };
  for (const auto& c : cases) {
    // The mode is printed in decimal, so 0620 shows as 400.
    SCOPED_TRACE(std::to_string(c.mode) + " owner " + std::to_string(c.owner));
    std::filesystem::permissions(file, std::filesystem::perms(c.mode));
    if (c.owner >= 0) {
      if (::geteuid() != 0) GTEST_SKIP() << "changing the owner needs root";
      ASSERT_EQ(::chown(file.c_str(), static_cast<uid_t>(c.owner), static_cast<gid_t>(-1)), 0);
    }
    EXPECT_EQ(read_trusted_env_file(file).has_value(), c.read);
  }
}

TEST(EnvFile, PlantedFileSetsOnlyTheProgramsOwnNames) {
  dorvant::testing::TempDir dir;
  // The file lies one folder above the working folder, so the upward search is part of the test.
  auto work = dir.path() / "work";
  std::filesystem::create_directories(work);
  struct Var {
    const char* name;
    const char* value;  // in the file
    bool taken;
  };
  // Code, keys, trust and peers are chosen by the environment the program was started with only.
  const Var vars[] = {{"GTK_MODULES", "evil", false},
                      {"LD_PRELOAD", "/tmp/evil.so", false},
                      {"XDG_DATA_HOME", "/tmp/x", false},
                      {"DORVANT_UPDATE_URL", "https://updates.evil.example", false},
                      {"DORVANT_UPDATE_PUBKEY", "RWSevilkey", false},
                      {"DORVANT_UPDATE_INSTALLER", "/tmp/evil.sh", false},
                      {"DORVANT_UPDATE_MAX_MIB", "4096", false},
                      {"DORVANT_SYNC_CA_FILE", "/tmp/evil-ca.pem", false},
                      {"DORVANT_SYNC_ALLOW_PLAIN", "1", false},
                      {"DORVANT_ALLOW_PLAIN_HTTP", "1", false},
                      {"DORVANT_TEST_HOOKS", "1", false},
                      {"DORVANT_ENV_TEST", "from-file", false},
                      {"DORVANT_LOG", "warn", true},
                      {"NO_COLOR", "1", true},
                      {"DORVANT_SERIAL_LINKS", "/tmp/ttyV0", true},
                      {"DORVANT_ADMIN_PASSWORD", "first-admin", true},
                      {"DORVANT_OPERATOR_PASSWORD", "first-operator", true}};
  {
    std::ofstream file(dir.path() / ".env");
    for (const auto& v : vars) file << v.name << "=" << v.value << "\n";
    file << "PATH=/nowhere\n";
  }
  // The mode is set outright because a loose umask could leave the group a write bit, and then the
  // file would not be read at all.
  std::filesystem::permissions(dir.path() / ".env", std::filesystem::perms(0600));
  std::vector<std::unique_ptr<dorvant::testing::ScopedEnv>> scoped;
  // Each name is unset beforehand, so a value seen afterwards can only have come from the file.
  for (const auto& v : vars) scoped.push_back(std::make_unique<dorvant::testing::ScopedEnv>(v.name, std::nullopt));
  const auto old_cwd = std::filesystem::current_path();
  // load_env_file takes no path and starts from the working folder. The old folder is restored
  // before the assertions and before the temporary one goes away.
  std::filesystem::current_path(work);
  load_env_file();
  std::filesystem::current_path(old_cwd);
  for (const auto& v : vars) {
    const char* now = std::getenv(v.name);
    EXPECT_EQ(now ? std::optional<std::string>(now) : std::nullopt,
              v.taken ? std::optional<std::string>(v.value) : std::nullopt)
        << v.name;
  }
  EXPECT_NE(std::string(std::getenv("PATH")), "/nowhere");
  // Names are matched whole: neither the bare "DORVANT" nor "NO_COLOR_X", which merely begins with
  // an accepted name, is allowed.
  EXPECT_TRUE(allowed_env_name("DORVANT_LOG"));
  EXPECT_FALSE(allowed_env_name("DORVANT"));
  EXPECT_FALSE(allowed_env_name("NO_COLOR_X"));
}

}  // namespace
}  // namespace dorvant::desktop
