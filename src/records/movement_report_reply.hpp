#pragma once
// The movement report's reply in its two forms. By default it is the paged reply of the orders
// with every line carrying its whole product record. Asked for products by page, each line's
// `product` is written as {"id": …} alone and the page's products follow `meta` under `products`,
// each once, in the order the lines first name them; everything else is written as in the full
// form. The client that asks for it puts the records back under the lines, so that the orders
// it holds are those of the full form:
//
//   {"page":1,"count":…,"limit":…,"pageCount":…,"items":[…{"product":{"id":"p1"},…}…],"meta":{…},
//    "products":[{"id":"p1","name":…}]}
//
// A line whose product has no id keeps its whole record in either form.

#include <string>

#include "records/order_records.hpp"
#include "records/paging.hpp"
#include "records/report_records.hpp"
#include "shared/types/json_kinds.hpp"

namespace dorvant::records {

using MovementReportPage = PagedResponse<OrderEntity, MovementReport>;

struct MovementReportReply {
  MovementReportPage page;
  bool products_by_page = false;
};

}  // namespace dorvant::records

namespace dorvant::types {

// Written as above; read as the full form; the value and diagnostic forms are the page's.
template <>
struct FieldKind<records::MovementReportReply> {
  static JsonStatus read(JsonReader& r, records::MovementReportReply& out, FieldOpts);
  static void write(JsonWriter& w, const records::MovementReportReply& v, FieldOpts);
  static Json to_value(const records::MovementReportReply& v, FieldOpts);
  static void debug(std::string& out, const records::MovementReportReply& v, FieldOpts);
};

}  // namespace dorvant::types
