// The environment ctest gives the runner's tests: the runner program and the source folder, both.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace dorvant::headless {
namespace {

// Before, only the first variable of the list reached the tests (DORVANT_HEADLESS).
TEST(HeadlessTestEnvironment, CtestGivesTheRunnerAndTheSourceFolder) {
  const char* runner = std::getenv("DORVANT_HEADLESS");
  const char* source = std::getenv("DORVANT_SOURCE_DIR");
  if (runner == nullptr && source == nullptr) GTEST_SKIP() << "run outside ctest: neither is given";
  ASSERT_NE(runner, nullptr);
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(std::filesystem::is_regular_file(runner)) << runner;
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(source) / "cmake" / "DorvantArea.cmake"))
      << source;
}

}  // namespace
}  // namespace dorvant::headless
