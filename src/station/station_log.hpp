#pragma once
// The loggers of the station context, by target.

#include <memory>
#include <string_view>

#include "shared/logging/logging.hpp"

namespace dorvant::station {

inline constexpr std::string_view kCtxTarget = "dorvant_lib::shared::ctx";
inline constexpr std::string_view kPortReloadTarget = "dorvant_lib::shared::ctx::port_reload";

inline std::shared_ptr<spdlog::logger> station_logger(std::string_view target = kCtxTarget) {
  return logging::logger(target);
}

}  // namespace dorvant::station
