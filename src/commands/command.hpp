#pragma once
// One way to write a command. A command is one row of its area's table: its name, its argument
// record, who may call it, its audit line and the use case it runs.
//
//   void register_mark_commands(commands::Router& router) {
//     command<records::IdDTO>(router, {"delete_mark", station::kAdministrator, kAuditData},
//                             [](const station::CommandContext& c, const records::IdDTO& dto) {
//                               return usecases::delete_mark(c.store(), dto.id, change_stamp(c));
//                             });
//   }
//
// `command` takes these steps in this order; the first failure is the reply and the later steps
// do not run:
//   1. read the arguments; a refusal rejects the call (no context is built, no line is written);
//   2. build the command context: "app_starting" until start-up has registered the state;
//   3. check access (station::Access): "not_logged_in" / "not_authorized", and no audit line;
//   4. write the audit line;
//   5. run the body, which returns a types::Result<T> (or, rarely, an commands::Reply of its own);
//   6. answer: ReplyForm::Envelope writes {"error":…,"result":{"data":…}}; ReplyForm::Own resolves
//      with the value's JSON and rejects with the error's JSON form.
//
// Arguments, the template parameter:
//   NoArgs            nothing is read; the body is (const station::CommandContext&)
//   a record R        one record under "params"; the body is (const station::CommandContext&, const R&)
//   Flat<A, B, ...>   flat keys named in `keys`, in the same order; the body is
//                     (const station::CommandContext&, A, B, ...)
//
// Audit lines, ctx/audit.hpp's forms:
//   kNoAudit       none (queries that leave no trace, login with its own attempt line)
//   kAuditAction   "[ACTION] <name> | user: <user> [<roles>]"
//   kAuditData     the same + " | data: " + the arguments' debug form (secrets masked); flat
//                  keys log as a group ("a", "b"), a single flat key as its value
//   a function of the arguments giving what to log in their place (a value, a record or a
//   station::debug_group), for a command that logs a selection:
//     [](const records::ChangePasswordDTO& d) { return d.id; }
//
// A row whose body waits on a peer names it (`.peer = Peer::ChargingService`): the core runs the
// command on that peer's lane, not on the executor, and answers at once that the peer does not
// answer while the peer's bound of waiting calls is reached (shared/host/peer.hpp). A body that
// does local work too keeps it; the whole command runs on the lane.
//
// `answer` registers a command that needs no context, no guard and no audit line (built-in texts,
// the window title): its body takes the invocation and the arguments.
//
// The router turns anything a body throws into an error reply of the command's form; bodies
// still return failures as values.

#include <concepts>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "commands/command_args.hpp"
#include "commands/invocation.hpp"
#include "commands/reply.hpp"
#include "commands/router.hpp"
#include "station/audit.hpp"
#include "station/command_context.hpp"
#include "station/guards.hpp"

namespace dorvant::commands {

// A command that reads no argument.
struct NoArgs {};

// Arguments under flat keys (the charging-service style, `{"deviceName": …, "serverUrl": …}`).
template <class... A>
struct Flat {
  std::tuple<A...> values;
};

enum class AuditLine { None, Action, Data };
inline constexpr AuditLine kNoAudit = AuditLine::None;
inline constexpr AuditLine kAuditAction = AuditLine::Action;
inline constexpr AuditLine kAuditData = AuditLine::Data;

namespace detail {

template <class T>
struct is_flat : std::false_type {};
template <class... A>
struct is_flat<Flat<A...>> : std::true_type {};

template <class Args>
void log_data(const station::CommandContext& c, std::string_view action, const Args& args) {
  if constexpr (is_flat<Args>::value) {
    if constexpr (std::tuple_size_v<decltype(args.values)> == 1) {
      station::log_action_with_data(c, action, std::get<0>(args.values));
    } else {
      station::log_action_with_data(
          c, action, std::apply([](const auto&... v) { return station::debug_group(v...); }, args.values));
    }
  } else if constexpr (std::is_same_v<Args, NoArgs>) {
    station::log_action(c, action);
  } else {
    station::log_action_with_data(c, action, args);
  }
}

}  // namespace detail

// The audit line of a command with arguments `Args`.
template <class Args>
class Audit {
 public:
  Audit(AuditLine line) : line_(line) {}  // NOLINT: a table row names the line directly
  template <class Select>
  requires std::invocable<const Select&, const Args&> Audit(
      Select select)  // NOLINT: a table row names the selection directly
      : line_(AuditLine::Data),
        select_(
            [select = std::move(select)](const station::CommandContext& c, std::string_view action, const Args& args) {
              station::log_action_with_data(c, action, select(args));
            }) {}

  void write(const station::CommandContext& c, std::string_view action, const Args& args) const {
    switch (line_) {
      case AuditLine::None:
        return;
      case AuditLine::Action:
        station::log_action(c, action);
        return;
      case AuditLine::Data:
        if (select_) {
          select_(c, action, args);
        } else {
          detail::log_data(c, action, args);
        }
        return;
    }
  }

 private:
  AuditLine line_;
  std::function<void(const station::CommandContext&, std::string_view, const Args&)> select_;
};

// One row of an area's command table.
template <class Args>
struct Command {
  std::string_view name;
  station::Access access = station::kLoggedIn;
  Audit<Args> audit = kAuditAction;
  commands::ReplyForm form = commands::ReplyForm::Envelope;
  std::vector<std::string_view> keys = {};  // Flat arguments only: their keys, in order
  Peer peer = Peer::None;                   // the peer the body waits on: the command runs on its lane
  commands::PeerOfCall peer_of = nullptr;   // set: the peer of each call, in place of `peer`
};

// A command answered without a context.
struct Answer {
  std::string_view name;
  commands::ReplyForm form = commands::ReplyForm::Own;
  std::vector<std::string_view> keys = {};  // Flat arguments only
  Peer peer = Peer::None;
};

namespace detail {

// The arguments as read from the call, or the refusal text (a text: it is the reply as it stands).
template <class Args>
std::expected<Args, std::string> read_args(commands::Invocation& inv, const std::vector<std::string_view>& keys) {
  if constexpr (std::is_same_v<Args, NoArgs>) {
    return NoArgs{};
  } else if constexpr (is_flat<Args>::value) {
    Args out;
    std::optional<std::string> refusal;
    std::size_t i = 0;
    std::apply(
        [&](auto&... value) {
          // Left to right; the first refusal stops the reading.
          (
              [&](auto& v) {
                const auto key = keys[i++];
                if (refusal) return;
                auto read = commands::read_arg<std::remove_cvref_t<decltype(v)>>(inv, key);
                if (!read) {
                  refusal = std::move(read.error());
                } else {
                  v = std::move(*read);
                }
              }(value),
              ...);
        },
        out.values);
    if (refusal) return std::unexpected(std::move(*refusal));
    return out;
  } else {
    return commands::read_arg<Args>(inv, "params");
  }
}

template <class Args>
void check_keys(const std::vector<std::string_view>& keys, std::string_view name) {
  std::size_t expected = 0;
  if constexpr (is_flat<Args>::value) expected = std::tuple_size_v<decltype(Args::values)>;
  if (keys.size() != expected) throw std::logic_error("command " + std::string(name) + " names the wrong keys");
}

inline commands::Reply error_reply(commands::ReplyForm form, const types::AppError& error) {
  return form == commands::ReplyForm::Envelope ? commands::envelope_error(error) : commands::reject_error(error);
}

template <class T>
commands::Reply to_reply(commands::ReplyForm form, const types::Result<T>& result) {
  if (form == commands::ReplyForm::Envelope) return commands::envelope(result);
  if (!result) return commands::reject_error(result.error());
  if constexpr (std::is_void_v<T>) {
    return commands::resolve_json("null");
  } else {
    return commands::resolve_json(types::write_json(*result));
  }
}
inline commands::Reply to_reply(commands::ReplyForm, commands::Reply reply) { return reply; }

template <class Args, class Body, class First>
auto call_body(const Body& body, First& first, Args& args) {
  if constexpr (std::is_same_v<Args, NoArgs>) {
    return body(first);
  } else if constexpr (is_flat<Args>::value) {
    return std::apply([&](auto&... v) { return body(first, std::move(v)...); }, args.values);
  } else {
    return body(first, std::as_const(args));
  }
}

}  // namespace detail

// Registers a command run in the station context (steps above).
template <class Args = NoArgs, class Body>
void command(commands::Router& router, Command<Args> row, Body body) {
  detail::check_keys<Args>(row.keys, row.name);
  const std::string_view name = row.name;  // read before the row moves into the handler
  const commands::ReplyForm form = row.form;
  const Peer peer = row.peer;
  const commands::PeerOfCall peer_of = row.peer_of;
  router.add(
      name, form,
      [row = std::move(row), body = std::move(body)](commands::Invocation& inv) -> commands::Reply {
        auto args = detail::read_args<Args>(inv, row.keys);
        if (!args) return commands::reject_text(args.error());
        auto ctx = station::build_command_context(*inv.app);
        if (!ctx) return detail::error_reply(row.form, ctx.error());
        if (auto allowed = station::require(*ctx, row.access); !allowed)
          return detail::error_reply(row.form, allowed.error());
        row.audit.write(*ctx, row.name, *args);
        const station::CommandContext& c = *ctx;
        return detail::to_reply(row.form, detail::call_body<Args>(body, c, *args));
      },
      peer, peer_of);
}

// Registers a command that needs no context: the body takes (commands::Invocation&[, arguments]).
template <class Args = NoArgs, class Body>
void answer(commands::Router& router, Answer row, Body body) {
  detail::check_keys<Args>(row.keys, row.name);
  const std::string_view name = row.name;  // read before the row moves into the handler
  const commands::ReplyForm form = row.form;
  const Peer peer = row.peer;
  router.add(
      name, form,
      [row = std::move(row), body = std::move(body)](commands::Invocation& inv) -> commands::Reply {
        auto args = detail::read_args<Args>(inv, row.keys);
        if (!args) return commands::reject_text(args.error());
        return detail::to_reply(row.form, detail::call_body<Args>(body, inv, *args));
      },
      peer);
}

}  // namespace dorvant::commands
