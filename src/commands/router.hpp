#pragma once
// The command table: each area's command module registers its commands through one
// registration function (src/commands/command.hpp writes the handlers); the router finds a
// command by its exact name and runs it so that nothing a handler throws can take the process
// down. Every command runs as a task of its own on the core's executor.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "commands/reply.hpp"
#include "commands/invocation.hpp"

namespace dorvant::commands {

// The envelope, or the command's own reply form (failures reject the call).
enum class ReplyForm { Envelope, Own };

using Handler = std::function<Reply(Invocation&)>;

struct Route {
  ReplyForm form = ReplyForm::Envelope;
  Handler handler;
};

class Router {
 public:
  // Adds a command. A name registered twice is a programming error and throws
  // std::logic_error, so the program fails at start-up rather than answer with either handler.
  void add(std::string_view name, ReplyForm form, Handler handler);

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

// Routes one call: the reply of the command, or the refusal of an unknown name.
Reply dispatch_command(const Router& router, Invocation& invocation);

}  // namespace dorvant::commands
