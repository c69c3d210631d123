#pragma once
// The loggers of the sync module, named by their targets ("dorvant_lib::sync::queue", ...).
// They share the sinks of the process's default logger.

#include <memory>
#include <string_view>

#include <spdlog/logger.h>

namespace dorvant::sync {

inline constexpr std::string_view kQueueTarget = "dorvant_lib::sync::queue";
inline constexpr std::string_view kCursorTarget = "dorvant_lib::sync::cursor";
inline constexpr std::string_view kMapperTarget = "dorvant_lib::sync::entity_mapper";

std::shared_ptr<spdlog::logger> sync_logger(std::string_view target);

}  // namespace dorvant::sync
