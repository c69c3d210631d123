#pragma once
// The two contract reports: one row per live contract (price, paid, debt, money limit and what
// was dispensed under it between two dates) and the order lines booked against one contract.
//
//   auto rows = DORVANT_TRY(repositories::contract_report(conn, "2026-03-01...", "2026-03-31...", now));
//
// Bounds are compared as texts with the orders' stored `d_move`; a value of a row that cannot
// be read takes its default (empty text, 0) and never fails the report.

#include <string_view>
#include <vector>

#include "records/report_records.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"

namespace dorvant::database {
class Conn;
}

namespace dorvant::repositories {

// Sorted by dispensed sum, largest first, then contract name (bytes), else as read.
[[nodiscard]] types::Result<std::vector<records::ContractReportRow>> contract_report(const database::Conn& conn,
                                                                                     std::string_view date_from,
                                                                                     std::string_view date_to,
                                                                                     const types::UtcTime& now);

// Every live line of every live order of the contract, newest move (else creation) date first.
// A line whose amounts cannot be read fails the report.
[[nodiscard]] types::Result<std::vector<records::ContractOperationRow>> contract_operations(
    const database::Conn& conn, std::string_view contract_id);

}  // namespace dorvant::repositories
