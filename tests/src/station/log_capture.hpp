#pragma once
// Captures the messages one logger writes while the capture lives ("info [ACTION] ..." lines,
// oldest first); the station context's target unless told.

#include <string_view>

#include "station/station_log.hpp"
#include "support/log_lines.hpp"

namespace dorvant::station::testing {

class LogCapture : public dorvant::testing::LogLines {
 public:
  explicit LogCapture(std::string_view target = kCtxTarget) : LogLines(target) {}
};

}  // namespace dorvant::station::testing
