#pragma once
// The stamps a command writes into the rows it changes, read from its context.

#include <string>

#include "station/command_context.hpp"
#include "sync/change_record.hpp"

namespace dorvant::commands {

// The context's clock as row stamp text ("2026-03-01T08:15:00.250+00:00").
std::string row_time_now(const station::CommandContext& ctx);

// Who writes, and when: this till's device id and the context's time.
types::Result<sync::ChangeStamp> change_stamp(const station::CommandContext& ctx);

}  // namespace dorvant::commands
