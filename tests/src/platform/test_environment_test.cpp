// The environment ctest gives the area test programs: the source and the build folder, both.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace dorvant::platform {
namespace {

// Before, only the first variable of the list reached the tests (DORVANT_SOURCE_DIR), so a test
// that looked for the built program in DORVANT_BINARY_DIR fell back to its working folder.
TEST(TestEnvironment, CtestGivesTheSourceAndTheBuildFolder) {
  const char* source = std::getenv("DORVANT_SOURCE_DIR");
  const char* binary = std::getenv("DORVANT_BINARY_DIR");
  if (source == nullptr && binary == nullptr) GTEST_SKIP() << "run outside ctest: neither folder is given";
  ASSERT_NE(source, nullptr);
  ASSERT_NE(binary, nullptr);
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(source) / "cmake" / "DorvantArea.cmake"))
      << source;
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(binary) / "CMakeCache.txt")) << binary;
}

}  // namespace
}  // namespace dorvant::platform
