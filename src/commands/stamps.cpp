#include "commands/stamps.hpp"

#include "shared/types/time_format.hpp"

namespace dorvant::commands {

std::string row_time_now(const station::CommandContext& ctx) { return types::format_row_time(ctx.clock().now_utc()); }

types::Result<sync::ChangeStamp> change_stamp(const station::CommandContext& ctx) {
  return sync::ChangeStamp{DORVANT_TRY(station::current_device_id(ctx)), row_time_now(ctx)};
}

}  // namespace dorvant::commands
