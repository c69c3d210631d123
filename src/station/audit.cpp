#include "station/audit.hpp"

#include "station/station_log.hpp"
#include "station/session.hpp"

namespace dorvant::station {

std::string action_line(const CommandContext& ctx, std::string_view action) {
  std::string out = "[ACTION] ";
  out += action;
  out += " | ";
  out += describe_current_user(ctx);
  return out;
}

std::string action_line_with_data(const CommandContext& ctx, std::string_view action, std::string_view data_debug) {
  std::string out = action_line(ctx, action);
  out += " | data: ";
  out += data_debug;
  return out;
}

void log_action(const CommandContext& ctx, std::string_view action) {
  station_logger()->info("{}", action_line(ctx, action));
}

void log_action_debug(const CommandContext& ctx, std::string_view action, std::string_view data_debug) {
  station_logger()->info("{}", action_line_with_data(ctx, action, data_debug));
}

}  // namespace dorvant::station
