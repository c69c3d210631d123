#pragma once
// The loggers of the command modules, by target. Audit lines go through ctx/audit.hpp.

#include <memory>
#include <string_view>

#include "shared/logging/logging.hpp"

namespace dorvant::commands {

inline constexpr std::string_view kUserCommandsTarget = "dorvant_lib::adapters::ipc::ipc_user";

inline std::shared_ptr<spdlog::logger> commands_logger(std::string_view target) { return logging::logger(target); }

}  // namespace dorvant::commands
