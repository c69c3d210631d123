#include "commands/reply_room.hpp"

#include <mutex>

namespace dorvant::commands {

namespace {

struct KeptRoom {
  std::mutex mutex;
  std::string room;
};

KeptRoom& kept_room() {
  static KeptRoom kept;
  return kept;
}

}  // namespace

std::string take_reply_room() {
  auto& kept = kept_room();
  std::string out;
  {
    const std::lock_guard lock(kept.mutex);
    out.swap(kept.room);
  }
  out.clear();
  return out;
}

void give_back_reply_room(std::string&& sent) {
  if (sent.capacity() < kReplyRoomKeptFrom || sent.capacity() > kReplyRoomKeptUpTo) return;
  std::string dropped;
  auto& kept = kept_room();
  {
    const std::lock_guard lock(kept.mutex);
    if (sent.capacity() <= kept.room.capacity()) return;
    dropped.swap(kept.room);
    kept.room.swap(sent);
  }
  // The smaller room is freed here, outside the lock.
}

}  // namespace dorvant::commands
