#pragma once
// The loggers of the station context, by target.

#include <memory>
#include <string_view>

#include <spdlog/logger.h>

#include "sync/sync_log.hpp"

namespace dorvant::ctx {

inline constexpr std::string_view kCtxTarget = "dorvant_lib::shared::ctx";
inline constexpr std::string_view kPortReloadTarget = "dorvant_lib::shared::ctx::port_reload";

inline std::shared_ptr<spdlog::logger> ctx_logger(std::string_view target = kCtxTarget) {
  return sync::sync_logger(target);
}

}  // namespace dorvant::ctx
