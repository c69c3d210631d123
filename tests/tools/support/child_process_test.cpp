#include "tools/support/child_process.hpp"

#include <gtest/gtest.h>

namespace dorvant::testing {
namespace {

using namespace std::chrono_literals;

// Short and long lines (one longer than a pipe and the reader's first room, one after it in the
// same read), then text without a line feed before the end.
const std::string kReaderScript =
    "printf 'first\\n'; head -c 3000000 /dev/zero | tr '\\0' x; printf '\\nsecond\\n\\nthird\\n'; "
    "head -c 200000 /dev/zero | tr '\\0' y; printf '\\ntail'";

std::vector<std::string> expected_reader_lines() {
  return {"first", std::string(3000000, 'x'), "second", "", "third", std::string(200000, 'y'), "tail"};
}

// Every line in turn, read one way or the other: both give the same lines, the same record of
// them, and nothing once the output has ended.
TEST(ChildProcessReader, LinesComeWholeWhicheverWayTheyAreRead) {
  for (const bool into_string : {false, true}) {
    SCOPED_TRACE(into_string ? "into one string" : "as optional");
    ChildProcess child({"/bin/sh", "-c", kReaderScript});
    std::vector<std::string> lines;
    std::string line = "left over from before";
    for (;;) {
      if (into_string) {
        if (!child.read_line(line, 30s)) break;
        lines.push_back(line);
      } else {
        auto next = child.read_line(30s);
        if (!next) break;
        lines.push_back(*next);
      }
    }
    ASSERT_EQ(lines.size(), expected_reader_lines().size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].size(), expected_reader_lines()[i].size()) << i;
      EXPECT_TRUE(lines[i] == expected_reader_lines()[i]) << i;
    }
    EXPECT_EQ(child.seen(), lines);
    EXPECT_EQ(child.wait_exit(30s), 0);
  }
}

}  // namespace
}  // namespace dorvant::testing
