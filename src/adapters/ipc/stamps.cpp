#include "adapters/ipc/stamps.hpp"

#include "shared/types/time_format.hpp"

namespace dorvant::ipc {

std::string row_time_now(const ctx::CommandContext& ctx) { return types::format_row_time(ctx.clock().now_utc()); }

types::Result<sync::ChangeStamp> change_stamp(const ctx::CommandContext& ctx) {
  return sync::ChangeStamp{DORVANT_TRY(ctx::current_device_id(ctx)), row_time_now(ctx)};
}

}  // namespace dorvant::ipc
