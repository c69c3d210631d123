#include "commands/users/auth_commands.hpp"

#include "commands/command.hpp"
#include "commands/commands_log.hpp"
#include "shared/logging/console.hpp"
#include "usecases/users/user_usecases.hpp"
#include "station/session.hpp"

namespace dorvant::commands {

template <class T>
using Result = types::Result<T>;

namespace {

using Ctx = station::CommandContext;
using usecases::LoginThrottle;

void print_line(const std::string& line) { logging::print_line(logging::Console::Out, line); }

LoginThrottle::Outcome throttle_outcome(const Result<records::UserEntity>& user) {
  if (user) return LoginThrottle::Outcome::Success;
  switch (user.error().kind()) {
    case types::AppErrorKind::NotLoggedIn:
    case types::AppErrorKind::DBDataNotFound:
    case types::AppErrorKind::General:  // a stored hash that does not read
      return LoginThrottle::Outcome::Failure;
    default:
      return LoginThrottle::Outcome::NotCounted;
  }
}

// Writes its own attempt line in place of the audit line: the name as received, never the
// password.
Result<records::UserEntity> login(LoginThrottle& throttle, const Ctx& c, const records::LoginDTO& dto) {
  commands_logger(kUserCommandsTarget)->info("[ACTION] login | attempt for user: {}", dto.username);
  print_line("Login attempt for user: " + dto.username);
  if (!throttle.wait_turn(dto.username)) return std::unexpected(types::AppError::NotLoggedIn());
  auto user = usecases::login(c.store(), dto);
  throttle.record(dto.username, throttle_outcome(user));
  if (!user) return user;
  print_line("login_user: " + types::debug_text(*user));
  station::set_current_user(c, *user);
  return user;
}

}  // namespace

void register_auth_commands(commands::Router& router) {
  register_auth_commands(
      router, std::make_shared<LoginThrottle>(types::SystemClock::instance(), types::SystemSleeper::instance()));
}

void register_auth_commands(commands::Router& router, std::shared_ptr<LoginThrottle> throttle) {
  command<records::LoginDTO>(
      router, {"login", station::kAnyone, kNoAudit},
      [throttle](const Ctx& c, const records::LoginDTO& dto) { return login(*throttle, c, dto); });
  command(router, {"is_login", station::kAnyone, kNoAudit},
          [](const Ctx& c) { return Result<std::optional<records::UserEntity>>(station::current_user(c)); });
  // Answered in the router.
  command(router, {"logout", station::kAnyone, kAuditAction}, [](const Ctx& c) -> Result<void> {
    station::set_current_user(c, std::nullopt);
    return {};
  });
}

}  // namespace dorvant::commands
