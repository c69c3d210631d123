#pragma once
// The sold-line report commands: paged and unpaged sold lines, the order-line and fuelling-order
// line lists, the pour journal, the totals per nozzle and the tax report. Any logged-in user; the audit line names the
// action only.

#include "app/router.hpp"

namespace dorvant::ipc {

void register_order_item_report_commands(app::Router& router);

}  // namespace dorvant::ipc
