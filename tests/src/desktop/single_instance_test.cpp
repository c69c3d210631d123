#include "desktop/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <cstdlib>
#include <mutex>

namespace dorvant::desktop {
namespace {

// The later starts a running instance heard, as its listener hands them over.
struct HeardStarts {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<SecondStart> starts;

  void listen_on(SingleInstance& instance) {
    instance.listen([this](SecondStart start) {
      std::lock_guard lock(mutex);
      starts.push_back(std::move(start));
      changed.notify_all();
    });
  }
  // True once `count` starts were heard, false after a generous wait.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return starts.size() == count; });
  }
};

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

  HeardStarts heard;
  heard.listen_on(**first);

  auto second = SingleInstance::claim(dir());
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_FALSE((*second)->primary());
  const SecondStart start{{"/usr/bin/dorvant", "--flag", ""}, "/home/оператор"};
  EXPECT_TRUE((*second)->notify_running(start));
  EXPECT_TRUE((*second)->notify_running({{}, "/"}));

  ASSERT_TRUE(heard.wait_for(2)) << "the running instance did not hear both starts";
  std::lock_guard lock(heard.mutex);
  EXPECT_EQ(heard.starts[0].args, start.args);
  EXPECT_EQ(heard.starts[0].cwd, start.cwd);
  EXPECT_TRUE(heard.starts[1].args.empty());
  EXPECT_EQ(heard.starts[1].cwd, "/");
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

// A runtime folder deep enough that the socket's path is longer than a socket address holds
// (107 bytes): the instance still listens, and a later start still reaches it.
TEST_F(SingleInstanceTest, ADeepRuntimeFolderStillListensAndIsReached) {
  const auto deep = root_ / std::string(120, 'r') / "com.dorvant.station";
  ASSERT_GE((deep / "instance.sock").native().size(), 108u);
  auto first = SingleInstance::claim(deep);
  ASSERT_TRUE(first) << first.error().text();
  ASSERT_TRUE((*first)->primary());
  EXPECT_TRUE(std::filesystem::exists(deep / "instance.sock"));
  HeardStarts heard;
  heard.listen_on(**first);
  auto second = SingleInstance::claim(deep);
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_FALSE((*second)->primary());
  EXPECT_TRUE((*second)->notify_running({{"--flag"}, "/"}));
  ASSERT_TRUE(heard.wait_for(1)) << "the running instance heard nothing";
  {
    std::lock_guard lock(heard.mutex);
    EXPECT_EQ(heard.starts[0].args, std::vector<std::string>{"--flag"});
  }
  first->reset();  // the socket goes with the instance
  EXPECT_FALSE(std::filesystem::exists(deep / "instance.sock"));
}

// When the socket cannot be bound, the error says why with the failing call's own cause: here
// a folder left where the socket goes (it is not removed as a stale socket), at a short path and
// a deep one.
TEST_F(SingleInstanceTest, ASocketThatCannotBeBoundSaysWhy) {
  for (const auto& where : {dir(), root_ / std::string(120, 'd') / "com.dorvant.station"}) {
    std::filesystem::create_directories(where / "instance.sock" / "kept");
    auto claimed = SingleInstance::claim(where);
    ASSERT_FALSE(claimed) << where;
    const auto text = claimed.error().text();
    EXPECT_NE(text.find("cannot listen on " + (where / "instance.sock").string()), std::string::npos) << text;
    EXPECT_NE(text.find(std::strerror(EADDRINUSE)), std::string::npos) << text;
    EXPECT_EQ(text.find(std::strerror(ENOENT)), std::string::npos) << text;
    const bool deep = (where / "instance.sock").native().size() > 107;
    EXPECT_EQ(text.find("more than the 107") != std::string::npos, deep) << text;
  }
}

TEST(SecondStartWire, RoundTripsEmptyAndUnicodeParts) {
  const SecondStart start{{"", "a b", "ü"}, ""};
  auto back = decode_second_start(encode_second_start(start));
  EXPECT_EQ(back.args, start.args);
  EXPECT_EQ(back.cwd, start.cwd);
}

}  // namespace
}  // namespace dorvant::desktop
