/*
 * Exercises the making, formatting and recognition of UUID text, along with the random bytes
 * helper. Random ids are checked for their fixed digits and for repeats within a thread, across
 * threads and across a fork, while name-based ids must come out the same for the same input.
 */
#include "shared/types/ids.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace dorvant::types {
namespace {

TEST(UuidV4, LowerCaseVersionFourWithTheRfcVariant) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = uuid_v4();
    ASSERT_EQ(id.size(), 36u);
    EXPECT_TRUE(is_uuid_text(id)) << id;
    EXPECT_EQ(id[14], '4') << id;
    // Character 19 opens the fourth group; its top two bits are fixed at 10, which leaves 8, 9, a
    // or b.
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    for (char c : id) EXPECT_FALSE(c >= 'A' && c <= 'F') << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

// Ids come from blocks of generator bytes kept per thread: threads, and a child forked while a
// block is half used, must still never repeat one another's ids.
TEST(UuidV4, NoRepeatAcrossThreadsOrAFork) {
  std::mutex mutex;
  std::set<std::string> seen;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      std::vector<std::string> mine;
      // Ids are made outside the lock, so the four threads can draw at the same time; the mutex
      // guards only the shared set.
      for (int i = 0; i < 100; ++i) mine.push_back(uuid_v4());
      std::lock_guard lock(mutex);
      seen.insert(mine.begin(), mine.end());
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(seen.size(), 400u);

  (void)uuid_v4();  // this thread's block is now partly used
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The child inherits a copy of the partly used block, so if it went on drawing from that copy
  // both processes would next hand out the same id.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string id = uuid_v4();
    _exit(write(fds[1], id.data(), id.size()) == static_cast<ssize_t>(id.size()) ? 0 : 1);
  }
  // Closing the parent's write end lets the read see end of file, not block, if the child dies
  // before writing.
  close(fds[1]);
  std::array<char, 36> from_child{};
  ASSERT_EQ(read(fds[0], from_child.data(), from_child.size()), 36);
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const std::string parent_next = uuid_v4();
  EXPECT_NE(std::string(from_child.data(), from_child.size()), parent_next);
}

TEST(UuidText, FormatsSixteenBytes) {
  std::array<std::uint8_t, 16> b{};
  // i * 17 repeats one hex digit: 1 gives 0x11 and 15 gives 0xff, so a misplaced byte shows in the
  // text.
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 17);
  EXPECT_EQ(format_uuid(ByteView(b.data(), b.size())), "00112233-4455-6677-8899-aabbccddeeff");
}

TEST(UuidV8, NameBasedFromSha256) {
  EXPECT_EQ(uuid_v8_sha256("abc\n"), "edeaaff3-f177-8ad2-8886-73770c6d6409");
  EXPECT_EQ(uuid_v8_sha256("a\nb\n"), uuid_v8_sha256("a\nb\n"));
  EXPECT_NE(uuid_v8_sha256("a\nb\n"), uuid_v8_sha256("b\na\n"));
  const std::string id = uuid_v8_sha256("");
  EXPECT_EQ(id[14], '8');
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
}

TEST(UuidText, Recognition) {
  EXPECT_TRUE(is_uuid_text("EDEAAFF3-f177-8ad2-8886-73770c6d6409"));
  EXPECT_FALSE(is_uuid_text("edeaaff3f1778ad2888673770c6d6409"));
  EXPECT_FALSE(is_uuid_text("edeaaff3-f177-8ad2-8886-73770c6d640g"));
  EXPECT_FALSE(is_uuid_text("edeaaff3-f177-8ad2-8886_73770c6d6409"));
}

TEST(RandomBytes, DeliversTheCountAsked) {
  EXPECT_EQ(random_bytes(0)->size(), 0u);
  const auto a = random_bytes(32);
  const auto b = random_bytes(32);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 32u);
  EXPECT_NE(*a, *b);
}

}  // namespace
}  // namespace dorvant::types
