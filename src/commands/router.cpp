#include "commands/router.hpp"

#include <exception>
#include <stdexcept>

#include "shared/logging/logging.hpp"
#include "shared/types/decimal.hpp"
#include "commands/reply.hpp"

namespace dorvant::commands {

using types::AppError;

namespace {

constexpr std::size_t kMinNameLength = 5;
constexpr std::size_t kMaxNameLength = 31;

Reply error_reply(const Route& command, const AppError& error) {
  return command.form == ReplyForm::Envelope ? envelope_error(error) : reject_error(error);
}

}  // namespace

void Router::add(std::string_view name, ReplyForm form, Handler handler, Peer peer, PeerOfCall peer_of) {
  if (!table_.emplace(std::string(name), Route{form, std::move(handler), peer, peer_of}).second)
    throw std::logic_error("command registered twice: " + std::string(name));
}

const Route* Router::find(std::string_view name) const {
  if (name.size() < kMinNameLength || name.size() > kMaxNameLength) return nullptr;
  const auto it = table_.find(name);
  return it == table_.end() ? nullptr : &it->second;
}

Reply Router::run(const Route& command, Invocation& invocation) {
  try {
    return command.handler(invocation);
  } catch (const types::DecimalOverflow& e) {
    // Decimal arithmetic signals overflow by throwing; it ends here as a validation error.
    logging::logger("dorvant_lib::app::router")->error("command {} failed: {}", invocation.name, e.what());
    return error_reply(command, AppError::Validation(error_codes::kDecimalOverflow));
  } catch (const std::exception& e) {
    logging::logger("dorvant_lib::app::router")->error("command {} failed: {}", invocation.name, e.what());
    return error_reply(command, AppError::Unknown());
  } catch (...) {
    logging::logger("dorvant_lib::app::router")->error("command {} failed with an unknown exception", invocation.name);
    return error_reply(command, AppError::Unknown());
  }
}

std::string command_not_found_text(std::string_view name) {
  std::string out = "Command ";
  out += name;
  out += " not found";
  return out;
}

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reader_error) {
  std::string out = "invalid args `";
  out += key;
  out += "` for command `";
  out += command;
  out += "`: ";
  out += reader_error;
  return out;
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  std::string out = "command ";
  out += command;
  out += " missing required key ";
  out += key;
  return out;
}

std::string bytes_payload_text(std::string_view command, std::string_view key) {
  std::string out = "command ";
  out += command;
  out += " expected a value for key ";
  out += key;
  out += " but the IPC call used a bytes payload";
  return out;
}

std::string_view peer_busy_text(Peer peer) {
  switch (peer) {
    case Peer::ChargingService:
    case Peer::ChargingMoney:
      return "служба зарядки не отвечает, попробуйте позже";
    case Peer::IntegrationApi:
      return "учётная система не отвечает, попробуйте позже";
    case Peer::UpdateServer:
      return "сервер обновлений не отвечает, попробуйте позже";
    case Peer::CentralServer:
      return "центральный сервер не отвечает, попробуйте позже";
    case Peer::PrintScheduler:
      return "служба печати не отвечает, попробуйте позже";
    case Peer::None:
      break;
  }
  return "сервер не отвечает, попробуйте позже";
}

Reply peer_busy_reply(const Route& command, Peer peer) {
  const auto text = peer_busy_text(peer);
  if (command.form == ReplyForm::Envelope) return envelope_error(AppError::General(std::string(text)));
  return reject_text(text);
}

Reply dispatch_command(const Router& router, Invocation& invocation) {
  const Route* command = router.find(invocation.name);
  if (!command) return reject_text(command_not_found_text(invocation.name));
  return Router::run(*command, invocation);
}

}  // namespace dorvant::commands
