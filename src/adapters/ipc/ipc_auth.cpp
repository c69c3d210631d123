#include "adapters/ipc/ipc_auth.hpp"

#include "adapters/ipc/command.hpp"
#include "adapters/ipc/ipc_log.hpp"
#include "shared/logging/console.hpp"
#include "domain/usecases/user_usecases.hpp"
#include "shared/ctx/session.hpp"

namespace dorvant::ipc {

template <class T>
using Result = types::Result<T>;

namespace {

using Ctx = ctx::CommandContext;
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
  ipc_logger(kUserCommandsTarget)->info("[ACTION] login | attempt for user: {}", dto.username);
  print_line("Login attempt for user: " + dto.username);
  if (!throttle.wait_turn(dto.username)) return std::unexpected(types::AppError::NotLoggedIn());
  auto user = usecases::login(c.store(), dto);
  throttle.record(dto.username, throttle_outcome(user));
  if (!user) return user;
  print_line("login_user: " + types::debug_text(*user));
  ctx::set_current_user(c, *user);
  return user;
}

}  // namespace

void register_auth_commands(app::Router& router) {
  register_auth_commands(
      router, std::make_shared<LoginThrottle>(types::SystemClock::instance(), types::SystemSleeper::instance()));
}

void register_auth_commands(app::Router& router, std::shared_ptr<LoginThrottle> throttle) {
  command<records::LoginDTO>(
      router, {"login", ctx::kAnyone, kNoAudit},
      [throttle](const Ctx& c, const records::LoginDTO& dto) { return login(*throttle, c, dto); });
  command(router, {"is_login", ctx::kAnyone, kNoAudit},
          [](const Ctx& c) { return Result<std::optional<records::UserEntity>>(ctx::current_user(c)); });
  // Answered in the router.
  command(router, {"logout", ctx::kAnyone, kAuditAction}, [](const Ctx& c) -> Result<void> {
    ctx::set_current_user(c, std::nullopt);
    return {};
  });
}

}  // namespace dorvant::ipc
