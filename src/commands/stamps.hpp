#pragma once
// The change stamp a command hands to a save of a synchronised row, read from its context. The
// other use cases take the time itself (`c.clock().now_utc()`).

#include <string>

#include "station/command_context.hpp"
#include "sync/change_record.hpp"

namespace dorvant::commands {

// Who writes, and when: this till's device id and the context's time as the row stamp text
// ("2026-03-01T08:15:00.250+00:00"), which the row and its change record both carry.
types::Result<sync::ChangeStamp> change_stamp(const station::CommandContext& ctx);

}  // namespace dorvant::commands
