#pragma once
// The sold-line report commands: paged and unpaged sold lines, the order-line and fuelling-order
// line lists, the pour journal, the totals per nozzle and the tax report. Any logged-in user; the audit line names the
// action only.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_order_item_report_commands(commands::Router& router);

}  // namespace dorvant::commands
