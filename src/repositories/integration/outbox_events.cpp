/*
 * Builds the payload of a price change and queues events in the outbox table, all on the caller's
 * connection, so a queued event commits or rolls back with the caller's own changes. The steps do
 * not call one another: enqueueing checks neither the integration switch nor the payload, so that
 * is up to the caller. A document has one pending row per event, and newer content replaces the
 * older in it.
 */
#include "repositories/integration/outbox_events.hpp"

#include "entity/crud.hpp"
#include "entity/integration_outbox.hpp"
#include "entity/integration_settings.hpp"
#include "entity/products.hpp"
#include "database/statement.hpp"
#include "repositories/db_result.hpp"
#include "shared/types/decimal_convert.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/json_writer.hpp"
#include "shared/types/time_local.hpp"

namespace dorvant::repositories {

namespace outbox = entity::integration_outbox;
using database::Value;

// A missing settings row counts as off and is not created here.
types::Result<bool> integration_enabled(const database::Conn& conn) {
  namespace settings = entity::integration_settings;
  auto row = DORVANT_TRY(from_db(entity::find_by_key<settings::Entity>(conn, {Value(std::int32_t{1})})));
  return row && row->enabled;
}

// An empty result is no error: it means a deleted price or one whose type is not exactly "Sale",
// for which there is nothing to send.
types::Result<std::optional<types::Json>> price_event_payload(const database::Conn& conn, const PriceRow& row) {
  if (row.deleted_at || row.price_type != "Sale") return std::optional<types::Json>();
  auto previous = DORVANT_TRY(find_previous_price(conn, row));
  auto product = DORVANT_TRY(from_db(entity::find_by_key<entity::products::Entity>(conn, {Value(row.product_id)})));

  types::Json product_json = types::Json::object();
  product_json.set("id", types::Json(row.product_id));
  // A product that is not found gives an empty name instead of an error; its id is still sent.
  product_json.set("name", types::Json(product ? product->name : std::string()));
  types::Json price = types::Json::object();
  price.set("changed_by", types::Json(nullptr));
  price.set("effective_at", types::Json(types::local_rfc3339(row.start_time)));
  price.set("id", types::Json(row.id));
  // Null marks a first price, which keeps it apart from a previous price of 0.
  price.set("previous_price", previous ? types::Json(types::money_to_f64(previous->value)) : types::Json(nullptr));
  price.set("price", types::Json(types::money_to_f64(row.value)));
  price.set("product", std::move(product_json));
  types::Json payload = types::Json::object();
  payload.set("price", std::move(price));
  return std::optional<types::Json>(std::move(payload));
}

types::Result<void> enqueue_integration_event(const database::Conn& conn, std::string_view event,
                                              std::string_view document_id, const types::Json& payload,
                                              std::string_view now) {
  const std::string text = types::write_json(payload);
  database::Select pending(outbox::table);
  pending.where(database::eq(outbox::ref(outbox::Column::document_id), Value(document_id)));
  pending.where(database::eq(outbox::ref(outbox::Column::event), Value(event)));
  // Rows in any other status do not match, so a change after that point gets a new row with its
  // own event id.
  pending.where(database::eq(outbox::ref(outbox::Column::status), Value("pending")));
  if (auto stored = DORVANT_TRY(from_db(entity::fetch_one<outbox::Entity>(conn, std::move(pending))))) {
    // Only the payload is replaced; the event id, attempt count and due time stay. A price queued
    // at 10:00 and changed at 10:05 while pending is still one row, with the 10:05 content, and
    // `now` goes unused.
    auto form = outbox::ActiveModel::from_model(std::move(*stored));
    form.put<outbox::Column::payload>(text);
    DORVANT_TRY(from_db(entity::update(conn, form)));
    return {};
  }
  outbox::ActiveModel form;
  form.put<outbox::Column::document_id>(std::string(document_id));
  form.put<outbox::Column::event>(std::string(event));
  form.put<outbox::Column::status>("pending");
  form.put<outbox::Column::attempts>(0);
  // Due from the moment it is queued, with no attempts counted yet.
  form.put<outbox::Column::next_attempt_at>(std::string(now));
  form.put<outbox::Column::created_at>(std::string(now));
  form.put<outbox::Column::event_id>(types::uuid_v4());
  form.put<outbox::Column::payload>(text);
  DORVANT_TRY(from_db(entity::insert(conn, std::move(form))));
  return {};
}

}  // namespace dorvant::repositories
