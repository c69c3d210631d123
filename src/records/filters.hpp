/*
 * Declares plain structs for the search conditions of tables and the arguments of reports, each
 * followed by the field list its JSON codec works from. A table filter travels inside a
 * LazyTableStateDTO, whose alias pairs it with the column enum of the same table; report arguments
 * have no such alias, and two of them carry their own page, row count and sort direction. A new
 * member has to be added to both the struct and its field list. A new record also needs a codec
 * line at the end and its counterpart in filters.cpp.
 */
#pragma once
// Filter records: the `filters` of each paged table (every member optional) and the argument
// records of the report commands.

#include <cstdint>
#include <optional>
#include <string>

#include "records/enums.hpp"
#include "records/paging.hpp"
#include "records/value_kinds.hpp"
#include "shared/types/record.hpp"

namespace dorvant::records {

// ---- Filters of the paged tables ----

struct ShiftFilter {
  // An unset optional and an empty string are different states: the first sets no condition on the
  // id, the second holds a text of length zero.
  std::optional<std::string> id;
  std::optional<std::string> user_open_id;
  std::optional<std::string> user_close_id;
  // Opening and closing carry separate ranges, so a request can limit one and leave the other
  // unset.
  std::optional<DateRange> d_open;
  std::optional<DateRange> d_close;
};
// The macro sees just the names given here, so a member added to the struct alone stays unknown to
// the codec.
DORVANT_RECORD(ShiftFilter, id, user_open_id, user_close_id, d_open, d_close)

struct OrderFilter {
  std::optional<std::string> id;
  std::optional<std::string> client_id;
  std::optional<std::string> company;
  std::optional<OrderType> order_type;
  std::optional<DateRange> d_move;
  // Three states reach the reader of the filter: unset, false and true. Code that tests the
  // optional itself instead of its value would take false for true.
  std::optional<bool> include_deleted;
};
// The long form of the macro is needed because include_deleted carries with_default(); the other
// members are listed without a mark.
DORVANT_RECORD_FIELDS(OrderFilter, DORVANT_FIELD(id), DORVANT_FIELD(client_id), DORVANT_FIELD(company),
                      DORVANT_FIELD(order_type), DORVANT_FIELD(d_move), DORVANT_FIELD(include_deleted).with_default())

struct ClientFilter {
  std::optional<std::string> id;
  std::optional<std::string> device_id;
  std::optional<std::string> name;
  std::optional<std::string> name_short;
  std::optional<ClientType> client_type;
  std::optional<std::string> document_code;
  std::optional<std::string> address;
  std::optional<std::string> tax_code;
};
DORVANT_RECORD(ClientFilter, id, device_id, name, name_short, client_type, document_code, address, tax_code)

struct ContractFilter {
  std::optional<std::string> id;
  std::optional<std::string> device_id;
  std::optional<std::string> client_id;
  std::optional<std::string> name;
  std::optional<std::string> contract_name;
  // These are two independent ranges, one for the begin date and one for the end date, not the two
  // ends of a single period.
  std::optional<DateRange> d_begin;
  std::optional<DateRange> d_end;
  std::optional<ContractStatus> status;
};
DORVANT_RECORD(ContractFilter, id, device_id, client_id, name, contract_name, d_begin, d_end, status)

struct OrderItemFilter {
  std::optional<std::string> id;
  std::optional<std::string> order_id;
  std::optional<std::string> product_id;
  // Each bound is an optional of its own, so a range can stay open on one side: min_count 10 with
  // max_count unset means 10 or more.
  std::optional<Decimal> min_count;
  std::optional<Decimal> max_count;
  std::optional<Decimal> min_price;
  std::optional<Decimal> max_price;
  std::optional<Decimal> min_cost;
  std::optional<Decimal> max_cost;
  std::optional<Decimal> min_tax;
  std::optional<Decimal> max_tax;
  std::optional<Decimal> min_discount;
  std::optional<Decimal> max_discount;
  std::optional<std::string> product_name;
  std::optional<bool> has_fueling_order;
};
DORVANT_RECORD(OrderItemFilter, id, order_id, product_id, min_count, max_count, min_price, max_price, min_cost,
               max_cost, min_tax, max_tax, min_discount, max_discount, product_name, has_fueling_order)

struct FuelingOrderFilter {
  std::optional<std::string> id;
  std::optional<std::string> order_item_id;
  std::optional<std::string> nozzle_id;
  // Creation and movement dates are filtered apart, as either range can be set without the other.
  std::optional<DateRange> d_created;
  std::optional<DateRange> d_move;
  std::optional<FuelingType> fueling_type;
  std::optional<PresetType> preset_type;
  std::optional<std::string> title;
};
DORVANT_RECORD(FuelingOrderFilter, id, order_item_id, nozzle_id, d_created, d_move, fueling_type, preset_type, title)

// Keys are camelCase; the two dates are texts passed on unparsed.
struct ProductFilter {
  std::optional<std::string> search;
  std::optional<ProductType> productType;
  std::optional<std::string> groupId;
  std::optional<std::string> activeDateFrom;
  std::optional<std::string> activeDateTo;
};
// Member names serve as the JSON keys, so renaming productType to product_type would change what
// the front end has to send.
DORVANT_RECORD(ProductFilter, search, productType, groupId, activeDateFrom, activeDateTo)

// ---- Paged-table requests, one per table ----

using ShiftTableRequest = LazyTableStateDTO<ShiftColumn, ShiftFilter>;
using OrderTableRequest = LazyTableStateDTO<OrderColumn, OrderFilter>;
using ClientTableRequest = LazyTableStateDTO<ClientColumn, ClientFilter>;
using ContractTableRequest = LazyTableStateDTO<ContractColumn, ContractFilter>;
using OrderItemTableRequest = LazyTableStateDTO<OrderItemColumn, OrderItemFilter>;
using FuelingOrderTableRequest = LazyTableStateDTO<FuelingOrderColumn, FuelingOrderFilter>;
using ProductTableRequest = LazyTableStateDTO<ProductColumn, ProductFilter>;

// ---- Report requests ----

struct OrderItemDetailPagedFilter {
  // The period is plain text and not optional, unlike the DateRange members of most table filters;
  // a record built in code starts with both dates empty.
  std::string date_from;
  std::string date_to;
  // A record built in code starts at page 0 with 0 rows, so the page size has to be set before the
  // request means anything.
  std::uint64_t page = 0;
  std::uint64_t rows = 0;
  // The sort column is free text here, while the paged-table requests name theirs through a column
  // enum; the type itself does not limit which names arrive.
  std::string sort_field;
  std::string sort_dir;
  std::optional<std::string> order_type;
  std::optional<std::string> search;
  std::optional<std::string> nozzle_id;
  std::optional<std::string> tank_id;
};
// page and rows are the two members marked as_usize(), which is why this record spells out its
// fields one by one.
DORVANT_RECORD_FIELDS(OrderItemDetailPagedFilter, DORVANT_FIELD(date_from), DORVANT_FIELD(date_to),
                      DORVANT_FIELD(page).as_usize(), DORVANT_FIELD(rows).as_usize(), DORVANT_FIELD(sort_field),
                      DORVANT_FIELD(sort_dir), DORVANT_FIELD(order_type), DORVANT_FIELD(search),
                      DORVANT_FIELD(nozzle_id), DORVANT_FIELD(tank_id))

struct FuelingOrderDetailPagedFilter {
  std::string date_from;
  std::string date_to;
  std::uint64_t page = 0;
  std::uint64_t rows = 0;
  // A direction is given without a column, so the choice of what to sort by lies with the code
  // that reads this record.
  std::string sort_dir;
  std::optional<std::string> tank_id;
  std::optional<std::string> nozzle_id;
};
DORVANT_RECORD_FIELDS(FuelingOrderDetailPagedFilter, DORVANT_FIELD(date_from), DORVANT_FIELD(date_to),
                      DORVANT_FIELD(page).as_usize(), DORVANT_FIELD(rows).as_usize(), DORVANT_FIELD(sort_dir),
                      DORVANT_FIELD(tank_id), DORVANT_FIELD(nozzle_id))

struct OrderItemDetailFilter {
  std::string date_from;
  std::string date_to;
};
DORVANT_RECORD(OrderItemDetailFilter, date_from, date_to)

struct SummaryTotalsParams {
  // Both ends are parsed UtcTime values and optional, where the other report records hold their
  // dates as text.
  std::optional<UtcTime> start_date;
  std::optional<UtcTime> end_date;
};
DORVANT_RECORD(SummaryTotalsParams, start_date, end_date)

struct ProductMovementFilter {
  std::string dateFrom;
  std::string dateTo;
  // The product may be left unset here; ProductHistoryFilter below has a plain productId instead,
  // since a history concerns one product.
  std::optional<std::string> productId;
};
DORVANT_RECORD(ProductMovementFilter, dateFrom, dateTo, productId)

struct ProductHistoryFilter {
  std::string productId;
  std::string dateFrom;
  std::string dateTo;
};
DORVANT_RECORD(ProductHistoryFilter, productId, dateFrom, dateTo)

// The report period of the tax, client, category and contract reports.
struct TaxReportFilter {
  // The four period records have the same two members but are distinct types, so one report can
  // gain an argument without changing the others.
  std::string dateFrom;
  std::string dateTo;
};
DORVANT_RECORD(TaxReportFilter, dateFrom, dateTo)

struct ClientReportFilter {
  std::string dateFrom;
  std::string dateTo;
};
DORVANT_RECORD(ClientReportFilter, dateFrom, dateTo)

struct CategoryReportFilter {
  std::string dateFrom;
  std::string dateTo;
};
DORVANT_RECORD(CategoryReportFilter, dateFrom, dateTo)

struct ContractReportFilter {
  std::string dateFrom;
  std::string dateTo;
};
DORVANT_RECORD(ContractReportFilter, dateFrom, dateTo)

}  // namespace dorvant::records

// The codecs of these records are compiled once, in filters.cpp.
DORVANT_RECORD_CODEC(dorvant::records::ShiftFilter);
// These lines stand outside the namespace and therefore use full names.
DORVANT_RECORD_CODEC(dorvant::records::OrderFilter);
DORVANT_RECORD_CODEC(dorvant::records::ClientFilter);
DORVANT_RECORD_CODEC(dorvant::records::ContractFilter);
DORVANT_RECORD_CODEC(dorvant::records::OrderItemFilter);
DORVANT_RECORD_CODEC(dorvant::records::FuelingOrderFilter);
DORVANT_RECORD_CODEC(dorvant::records::ProductFilter);
DORVANT_RECORD_CODEC(dorvant::records::OrderItemDetailPagedFilter);
DORVANT_RECORD_CODEC(dorvant::records::FuelingOrderDetailPagedFilter);
DORVANT_RECORD_CODEC(dorvant::records::OrderItemDetailFilter);
DORVANT_RECORD_CODEC(dorvant::records::SummaryTotalsParams);
DORVANT_RECORD_CODEC(dorvant::records::ProductMovementFilter);
DORVANT_RECORD_CODEC(dorvant::records::ProductHistoryFilter);
DORVANT_RECORD_CODEC(dorvant::records::TaxReportFilter);
DORVANT_RECORD_CODEC(dorvant::records::ClientReportFilter);
DORVANT_RECORD_CODEC(dorvant::records::CategoryReportFilter);
DORVANT_RECORD_CODEC(dorvant::records::ContractReportFilter);
