#pragma once
// The product reports over the order lines: one product's history, the movement report of a
// period, and the last posted income price of every product. An order counts at its effective
// move date, COALESCE(d_received, d_move), compared as text with the dates given; only posted
// (d_move set), live orders and live lines count. Sums are exact decimals.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/filters.hpp"
#include "records/report_records.hpp"
#include "database/statement_exec.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::repositories {

// The product's lines moved between the two dates (both included), oldest first.
types::Result<std::vector<records::ProductHistoryRow>> find_product_history(const database::Conn& conn,
                                                                            const records::ProductHistoryFilter& f);

// One row per live product (or the one asked for), sorted by name as bytes: the balance before
// the period, what moved in it by kind of order, and the balance after it.
types::Result<records::ProductMovementReport> product_movement_report(const database::Conn& conn,
                                                                      const records::ProductMovementFilter& f);

// Product id → the price of its line in the latest posted goods receipt (effective date first,
// then posting time, line creation, line id). Products never received are absent.
types::Result<std::map<std::string, types::Decimal>> find_last_income_prices(const database::Conn& conn);

}  // namespace dorvant::repositories
