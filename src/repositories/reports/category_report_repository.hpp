#pragma once
// The category report: per product group, the line costs of moved orders in a period, summed by
// order kind as exact decimals.

#include <string_view>
#include <vector>

#include "records/report_records.hpp"
#include "database/statement_exec.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::repositories {

// Lines counted: live lines of live, moved orders whose effective date (received, else moved)
// lies between the bounds, both inclusive, compared as text. A line counts in its product's own
// group, soft-deleted products and groups included. Income, Sale + SaleDispenser, Returns,
// Outcome and WriteOff each have their sum; `itemsCount` counts every line of the group.
// Largest sale sum first; groups with equal sale sums keep the database's order.
types::Result<std::vector<records::CategoryReportRow>> category_report(const database::Conn& conn,
                                                                       std::string_view date_from,
                                                                       std::string_view date_to);

}  // namespace dorvant::repositories
