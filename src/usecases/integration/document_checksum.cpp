/*
 * Reduces a document to a JSON view of fixed texts, ids and nested lists, and hashes the written
 * form behind a revision prefix. The line and payment views are built in document order by the two
 * public functions and sorted by id only when the whole view is put together, so reordering them
 * leaves the checksum as it was as long as their ids differ.
 */
#include "usecases/integration/document_checksum.hpp"

#include <algorithm>

#include "shared/types/decimal_convert.hpp"
#include "shared/types/hash.hpp"
#include "shared/types/time_format.hpp"
#include "shared/types/time_parse.hpp"

namespace dorvant::usecases {

namespace {

using types::Json;

// Only the id enters, so renaming a referenced record leaves the checksum alone. A missing
// reference becomes a null under its key.
Json id_or_null(const auto& reference) { return reference ? Json(reference->id) : Json(); }

Json money_text(double value) { return Json(types::fixed_text_half_even(value, 2)); }

// A text parsed as RFC 3339 with an offset comes out in UTC with whole seconds; any other text
// enters unchanged.
Json utc_posting_time(const std::string& text) {
  // Two spellings of one instant hash alike: 10:00:00+03:00 and 07:00:00Z on the same date both
  // enter as 07:00:00 in UTC.
  const auto parsed = types::parse_rfc3339(text);
  return Json(parsed ? types::rfc3339_utc(*parsed) : text);
}

// Stable sort of the views on their "id" text, byte order.
Json sorted_by_id(Json views) {
  // The pointers are used unchecked, so the argument must be an array of objects that each hold a
  // text "id".
  auto* items = views.as_array();
  // Views with equal ids keep their document order, so for duplicates that order still counts.
  std::stable_sort(items->begin(), items->end(), [](const Json& a, const Json& b) {
    return *a.find("id")->as_string() < *b.find("id")->as_string();
  });
  return views;
}

}  // namespace

std::string_view checksum_prefix() { return "r1:sha256:"; }

std::string canonical_json(const types::Json& value) { return types::to_json_text(value); }

types::Json item_checksum_views(const std::vector<records::DocItem>& items) {
  Json out = Json::array();
  for (const auto& item : items) {
    Json view = Json::object();
    view.set("amount", money_text(item.amount));
    view.set("discount", money_text(item.discount));
    view.set("id", Json(item.id));
    view.set("price", money_text(item.price));
    view.set("product", id_or_null(item.product));
    view.set("quantity", Json(types::fixed_text_half_even(item.quantity, 3)));
    view.set("tank", id_or_null(item.tank));
    out.push_back(std::move(view));
  }
  return out;
}

types::Json payment_checksum_views(const std::vector<records::DocPayment>& payments) {
  Json out = Json::array();
  for (const auto& payment : payments) {
    Json view = Json::object();
    view.set("amount", money_text(payment.amount));
    view.set("card", id_or_null(payment.card));
    view.set("id", Json(payment.id));
    view.set("transaction_id", Json(payment.transaction_id));
    view.set("type", Json(payment.type));
    view.set("voucher_number", Json(payment.voucher_number));
    out.push_back(std::move(view));
  }
  return out;
}

// The comment and number are part of the view, so editing either one alone gives a new checksum,
// which on_changed takes as a changed document.
std::string document_checksum(const records::Document& d) {
  Json view = Json::object();
  view.set("amount", money_text(d.amount));
  view.set("base_document", id_or_null(d.base_document));
  view.set("comment", Json(d.comment));
  view.set("contract", id_or_null(d.contract));
  view.set("counterparty", id_or_null(d.counterparty));
  view.set("discount", money_text(d.discount));
  view.set("id", Json(d.id));
  view.set("items", sorted_by_id(item_checksum_views(d.items)));
  view.set("number", Json(d.number));
  view.set("payments", sorted_by_id(payment_checksum_views(d.payments)));
  view.set("posted_at", utc_posting_time(d.posted_at));
  view.set("shift", id_or_null(d.shift));
  view.set("tax", money_text(d.tax));
  view.set("type", Json(d.type));
  view.set("vehicle", id_or_null(d.vehicle));
  std::string out(checksum_prefix());
  out += types::sha256_hex(canonical_json(view));
  return out;
}

}  // namespace dorvant::usecases
