#include "commands/reports/order_item_report_commands.hpp"

#include "commands/command.hpp"
#include "usecases/reports/line_report_usecases.hpp"
#include "usecases/orders/order_item_usecases.hpp"
#include "shared/types/json_writer.hpp"

namespace dorvant::commands {

namespace {

using Ctx = station::CommandContext;

// The totals per nozzle travel as one object keyed by nozzle id.
commands::Reply summary_totals_by_nozzle(const Ctx& c, const records::SummaryTotalsParams& params) {
  const auto totals = usecases::get_summary_totals_by_nozzle(c.store(), params);
  if (!totals) return commands::envelope_error(totals.error());
  std::string json;
  types::JsonWriter w(json);
  records::write_nozzle_summary(w, *totals);
  return commands::envelope_ok_json(json);
}

}  // namespace

void register_order_item_report_commands(commands::Router& router) {
  command<records::OrderItemDetailPagedFilter>(router,
                                               {"get_order_items_detail_paged", station::kLoggedIn, kAuditAction},
                                               [](const Ctx& c, const records::OrderItemDetailPagedFilter& f) {
                                                 return usecases::get_order_items_detail_paged(c.store(), f);
                                               });
  command<records::OrderItemDetailFilter>(router, {"get_order_items_detail", station::kLoggedIn, kAuditAction},
                                          [](const Ctx& c, const records::OrderItemDetailFilter& f) {
                                            return usecases::get_order_items_detail(c.store(), f);
                                          });
  command<records::FuelingOrderDetailPagedFilter>(router,
                                                  {"get_fueling_orders_detail_paged", station::kLoggedIn, kAuditAction},
                                                  [](const Ctx& c, const records::FuelingOrderDetailPagedFilter& f) {
                                                    return usecases::get_fueling_orders_detail_paged(c.store(), f);
                                                  });
  command<records::SummaryTotalsParams>(router, {"get_summary_totals_by_nozzle", station::kLoggedIn, kAuditAction},
                                        summary_totals_by_nozzle);
  command<records::OrderItemTableRequest>(router, {"get_order_items", station::kLoggedIn, kAuditAction},
                                          [](const Ctx& c, const records::OrderItemTableRequest& r) {
                                            return usecases::list_order_items_paged(c.store(), r, c.clock().now_utc());
                                          });
  command<records::FuelingOrderTableRequest>(router, {"get_fueling_order_items", station::kLoggedIn, kAuditAction},
                                             [](const Ctx& c, const records::FuelingOrderTableRequest& r) {
                                               return usecases::get_fueling_order_items(c.store(), r,
                                                                                        c.clock().now_utc());
                                             });
  command<records::TaxReportFilter>(
      router, {"get_tax_report", station::kLoggedIn, kAuditAction},
      [](const Ctx& c, const records::TaxReportFilter& f) { return usecases::get_tax_report(c.store(), f); });
}

}  // namespace dorvant::commands
