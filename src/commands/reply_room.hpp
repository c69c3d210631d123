#pragma once
// Room for long replies, kept from one command to the next.
//
// A reply is one string that the host sends and then drops. For a long one (a whole product
// list is some 80 MB) the memory is the cost: fresh pages are faulted in and zeroed by the
// kernel as the text is written, and on this kind of machine that takes as long as writing the
// text. So a writer of long texts starts from the kept room, and the host hands a reply's string
// back once it has sent it:
//
//   std::string out = commands::take_reply_room();     // empty, with the last long reply's capacity
//   ...write into out...
//   return commands::Reply{true, std::move(out)};
//   // host, after sending:  commands::give_back_reply_room(std::move(reply.json));
//
// Rules: one room is kept, the largest handed back, and only from kReplyRoomKeptFrom bytes of
// capacity up to kReplyRoomKeptUpTo (shorter replies gain nothing, a huge one is not worth
// holding). Both calls are safe from any thread; a writer that finds no room gets an empty
// string and works as before. Handing back is only an offer: a host that never does so stays
// correct.

#include <cstddef>
#include <string>

namespace dorvant::commands {

inline constexpr std::size_t kReplyRoomKeptFrom = std::size_t{8} << 20;
inline constexpr std::size_t kReplyRoomKeptUpTo = std::size_t{512} << 20;

// The kept room (emptied), or an empty string when none is kept.
std::string take_reply_room();

// Offers a sent reply's string as the room of the next long reply.
void give_back_reply_room(std::string&& sent);

}  // namespace dorvant::commands
