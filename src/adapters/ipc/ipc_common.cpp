#include "adapters/ipc/ipc_common.hpp"

#include "shared/types/time_format.hpp"

namespace dorvant::ipc {

std::string stamp_now(const ctx::CommandContext& ctx) { return types::format_row_time(ctx.clock().now_utc()); }

}  // namespace dorvant::ipc
