/*
 * Checks how the text of an env file becomes name and value pairs, and which file is found when a
 * folder and its parent both hold one.
 */
#include "platform/desktop/env_file.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tools/support/child_process.hpp"

namespace dorvant::desktop {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(EnvFile, ReadsPairsUpToTheFirstBadLine) {
  struct Case {
    std::string text;
    Pairs pairs;
  };
  // Double quotes turn \n into a line break, single quotes keep the backslash. A name cannot begin
  // with a digit, so 9X ends the reading and B=3 is lost with it; an unclosed quote gives no pair
  // and hides B=2.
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
  EXPECT_EQ(find_env_file(deep), dir.path() / "a" / ".env");
  EXPECT_EQ(find_env_file(dir.path()), dir.path() / ".env");
}

}  // namespace
}  // namespace dorvant::desktop
