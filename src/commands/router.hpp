#pragma once
// The command table: each area's command module registers its commands through one
// registration function (src/commands/command.hpp writes the handlers); the router finds a
// command by its exact name and runs it so that nothing a handler throws can take the process
// down. Every command runs as a task of its own: on the core's executor, or, for a command that
// waits on a peer (its row names the peer), on that peer's lane (shared/host/peer_lanes.hpp).

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "commands/reply.hpp"
#include "commands/invocation.hpp"
#include "shared/host/peer.hpp"

namespace dorvant::commands {

// The envelope, or the command's own reply form (failures reject the call).
enum class ReplyForm { Envelope, Own };

using Handler = std::function<Reply(Invocation&)>;
using host::Peer;

// The peer one call of a command waits on, read from the call before it is queued (quick: it asks
// no peer and waits on nothing).
using PeerOfCall = Peer (*)(Invocation&);

struct Route {
  ReplyForm form = ReplyForm::Envelope;
  Handler handler;
  Peer peer = Peer::None;  // the peer the command waits on, if any
  // When set, the peer of each call in place of `peer`: a command that asks a peer only for some
  // of its calls runs those on the peer's lane and the others on the executor.
  PeerOfCall peer_of = nullptr;

  Peer peer_for(Invocation& call) const { return peer_of ? peer_of(call) : peer; }
};

class Router {
 public:
  // Adds a command. A name registered twice is a programming error and throws
  // std::logic_error, so the program fails at start-up rather than answer with either handler.
  void add(std::string_view name, ReplyForm form, Handler handler, Peer peer = Peer::None,
           PeerOfCall peer_of = nullptr);

  // The command of exactly this name, or null. Names outside 5..31 bytes are refused
  // without a lookup.
  const Route* find(std::string_view name) const;

  std::size_t size() const { return table_.size(); }

  // Runs a found command. Anything the handler throws becomes an error reply of the
  // command's form: decimal overflow as Validation("decimal_overflow"), the rest as Unknown.
  static Reply run(const Route& command, Invocation& invocation);

 private:
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, Route, NameHash, std::equal_to<>> table_;
};

// Refusal texts.
std::string command_not_found_text(std::string_view name);
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reader_error);
std::string missing_key_text(std::string_view command, std::string_view key);
std::string bytes_payload_text(std::string_view command, std::string_view key);

// The answer to a call of a peer that already has as many calls waiting as it may
// (host::peer_bound): "служба зарядки не отвечает, попробуйте позже" and the like, in the
// command's form (rejected with the text, or an envelope with it as the error's message).
std::string_view peer_busy_text(Peer peer);
Reply peer_busy_reply(const Route& command, Peer peer);
inline Reply peer_busy_reply(const Route& command) { return peer_busy_reply(command, command.peer); }

// Routes one call: the reply of the command, or the refusal of an unknown name.
Reply dispatch_command(const Router& router, Invocation& invocation);

}  // namespace dorvant::commands
