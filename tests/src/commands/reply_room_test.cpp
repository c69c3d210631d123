#include "commands/reply_room.hpp"

#include <gtest/gtest.h>

namespace dorvant::commands {
namespace {

std::string with_capacity(std::size_t capacity, std::string_view text = "sent") {
  std::string s;
  s.reserve(capacity);
  s = text;
  return s;
}

// The room is process-wide: each case starts by taking whatever an earlier one left.
class ReplyRoom : public ::testing::Test {
 protected:
  void SetUp() override { (void)take_reply_room(); }
};

TEST_F(ReplyRoom, ALongSentReplyBecomesTheNextWritersEmptyRoom) {
  give_back_reply_room(with_capacity(kReplyRoomKeptFrom, "old reply text"));
  const auto room = take_reply_room();
  EXPECT_TRUE(room.empty());
  EXPECT_GE(room.capacity(), kReplyRoomKeptFrom);
  // Taken once: the next writer finds none.
  EXPECT_LT(take_reply_room().capacity(), kReplyRoomKeptFrom);
}

TEST_F(ReplyRoom, OnlyRoomsWithinTheKeptSizesAreKeptAndTheLargestWins) {
  struct Case {
    const char* name;
    std::vector<std::size_t> given;
    std::size_t kept;  // 0: none
  };
  const Case cases[] = {
      {"short replies are not kept", {kReplyRoomKeptFrom - 1}, 0},
      {"a huge one is not held", {kReplyRoomKeptUpTo + 1}, 0},
      {"the larger of two", {kReplyRoomKeptFrom, 2 * kReplyRoomKeptFrom}, 2 * kReplyRoomKeptFrom},
      {"a smaller one leaves the larger", {2 * kReplyRoomKeptFrom, kReplyRoomKeptFrom}, 2 * kReplyRoomKeptFrom},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)take_reply_room();
    for (const auto capacity : c.given) give_back_reply_room(with_capacity(capacity));
    const auto room = take_reply_room();
    if (c.kept == 0) {
      EXPECT_LT(room.capacity(), kReplyRoomKeptFrom);
    } else {
      EXPECT_GE(room.capacity(), c.kept);
      EXPECT_LT(room.capacity(), 2 * c.kept);
    }
  }
}

}  // namespace
}  // namespace dorvant::commands
