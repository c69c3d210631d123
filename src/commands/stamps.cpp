/*
 * Builds the stamp from device id, then clock; a failed id lookup returns its error instead.
 */
#include "commands/stamps.hpp"

#include "shared/types/time_format.hpp"

namespace dorvant::commands {

types::Result<sync::ChangeStamp> change_stamp(const station::CommandContext& ctx) {
  return sync::ChangeStamp{DORVANT_TRY(station::current_device_id(ctx)), types::format_row_time(ctx.clock().now_utc())};
}

}  // namespace dorvant::commands
