#include "desktop/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace dorvant::desktop {
namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dorvant-instance-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path dir() const { return root_ / "runtime" / "com.dorvant.station"; }

  std::filesystem::path root_;
};

TEST_F(SingleInstanceTest, LaterStartReachesTheRunningInstance) {
  auto first = SingleInstance::claim(dir());
  ASSERT_TRUE(first) << first.error().text();
  ASSERT_TRUE((*first)->primary());
  struct stat info {};
  ASSERT_EQ(::stat(dir().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<SecondStart> received;
  (*first)->listen([&](SecondStart start) {
    std::lock_guard lock(mutex);
    received.push_back(std::move(start));
    changed.notify_all();
  });

  auto second = SingleInstance::claim(dir());
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_FALSE((*second)->primary());
  const SecondStart start{{"/usr/bin/dorvant", "--flag", ""}, "/home/оператор"};
  EXPECT_TRUE((*second)->notify_running(start));
  EXPECT_TRUE((*second)->notify_running({{}, "/"}));

  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return received.size() == 2; }));
  EXPECT_EQ(received[0].args, start.args);
  EXPECT_EQ(received[0].cwd, start.cwd);
  EXPECT_TRUE(received[1].args.empty());
  EXPECT_EQ(received[1].cwd, "/");
}

TEST_F(SingleInstanceTest, LockIsFreedWhenTheInstanceEnds) {
  {
    auto first = SingleInstance::claim(dir());
    ASSERT_TRUE(first && (*first)->primary());
  }
  auto again = SingleInstance::claim(dir());
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_TRUE((*again)->primary());
}

TEST_F(SingleInstanceTest, UnreachableInstanceIsReportedNotAwaitedForever) {
  auto first = SingleInstance::claim(dir());
  ASSERT_TRUE(first && (*first)->primary());
  std::filesystem::remove(dir() / "instance.sock");  // the running instance no longer listens
  auto second = SingleInstance::claim(dir());
  ASSERT_TRUE(second);
  EXPECT_FALSE((*second)->notify_running({{}, "/"}));
}

TEST(SecondStartWire, RoundTripsEmptyAndUnicodeParts) {
  const SecondStart start{{"", "a b", "ü"}, ""};
  auto back = decode_second_start(encode_second_start(start));
  EXPECT_EQ(back.args, start.args);
  EXPECT_EQ(back.cwd, start.cwd);
}

}  // namespace
}  // namespace dorvant::desktop
