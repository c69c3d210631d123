/*
 * Converts payments between table rows and records, loads them grouped by order, inserts them, and
 * removes an order's payments for good. Reading runs one query for all the orders and passes each
 * row through payment_from_model; writing builds the row with payment_row and inserts it. Removal
 * first queues a tombstone for each row and then deletes them, in that order, because a tombstone
 * is built from the row while it is still stored.
 */
#include "repositories/orders/payment_repository.hpp"

#include <SQLiteCpp/Database.h>

#include "entity/crud.hpp"
#include "database/statement.hpp"
#include "repositories/db_result.hpp"
#include "repositories/orders/order_sql.hpp"
#include "shared/types/ids.hpp"

namespace dorvant::repositories {

namespace payments = entity::payments;
using database::Value;
using records::PaymentEntity;
template <class T>
using Result = types::Result<T>;

PaymentEntity payment_from_model(PaymentRow row) {
  PaymentEntity p;
  p.id = std::move(row.id);
  // A type text that matches no enum name becomes Unknown, so one odd row does not make the whole
  // load fail.
  p.payment_type =
      types::parse_enum_text<records::PaymentType>(row.payment_type).value_or(records::PaymentType::Unknown);
  p.summ = row.summ;
  p.delivery = row.delivery;
  p.transaction = std::move(row.transaction);
  p.ticket = std::move(row.ticket);
  p.discard = std::move(row.discard);
  p.data = std::move(row.data);
  p.created_at = std::move(row.created_at);
  p.updated_at = std::move(row.updated_at);
  p.deleted_at = std::move(row.deleted_at);
  p.version = row.version;
  return p;
}

Result<PaymentsByOrder> find_payments_by_order_ids(const database::Conn& conn,
                                                   const std::vector<std::string>& order_ids) {
  PaymentsByOrder out;
  // Without ids there is nothing to match, so no statement is run. An order without payments
  // likewise gets no entry in the map, and callers must treat a missing key as no payments.
  if (order_ids.empty()) return out;
  database::Select select(payments::table);
  select.where(database::is_in(payments::ref(payments::Column::order_id), order_sql::text_values(order_ids)));
  auto rows = DORVANT_TRY(from_db(entity::fetch_all<payments::Entity>(conn, select)));
  for (auto& row : rows) {
    // The key is copied out before the whole row is moved into the conversion, which may leave its
    // order_id empty.
    auto order_id = row.order_id;
    out[std::move(order_id)].push_back(payment_from_model(std::move(row)));
  }
  return out;
}

PaymentRow payment_row(std::string_view order_id, const PaymentEntity& payment, std::string_view now) {
  PaymentRow row;
  // A payment without an id gets a fresh one here, and the record itself is not changed; the
  // caller finds the new id only in the returned row.
  row.id = payment.id.value_or(types::uuid_v4());
  row.order_id = std::string(order_id);
  row.payment_type = std::string(types::enum_name(payment.payment_type));
  row.summ = payment.summ;
  row.delivery = payment.delivery;
  row.transaction = payment.transaction;
  row.ticket = payment.ticket;
  row.discard = payment.discard;
  row.data = payment.data;
  if (payment.card) row.card_id = payment.card->id;
  row.created_at = payment.created_at;
  // Only the update time comes from the clock value passed in; creation time, deletion mark and
  // version are stored as the record carries them.
  row.updated_at = std::string(now);
  row.deleted_at = payment.deleted_at;
  row.version = payment.version;
  return row;
}

Result<PaymentRow> insert_payment(const database::Conn& db, std::string_view order_id, const PaymentEntity& payment,
                                  std::string_view now) {
  auto row = payment_row(order_id, payment, now);
  DORVANT_TRY(from_db(entity::insert(db, payments::ActiveModel::from_model(row))));
  return row;
}

Result<void> purge_order_payments(SQLite::Database& tx, std::string_view order_id, std::string_view now) {
  const database::Conn conn(tx);
  database::Select select(payments::table);
  // There is no filter on deleted_at, so payments already soft-deleted are also queued and
  // removed.
  select.where(database::eq(payments::ref(payments::Column::order_id), Value(order_id)));
  // Each removed payment's tombstone commits with the removal, or neither does: a payment gone
  // without one would stay at the central server.
  for (const auto& row : DORVANT_TRY(from_db(entity::fetch_all<payments::Entity>(conn, select))))
    DORVANT_TRY(order_sql::queue_tombstone(tx, "payments", row.id, row.version, now));
  // This is the same condition as the read above, so within one transaction the rows deleted are
  // exactly those just queued.
  const auto where = database::eq(payments::ref(payments::Column::order_id), Value(order_id));
  DORVANT_TRY(
      from_db(database::execute(conn, DORVANT_TRY(from_db(database::delete_statement(payments::table, where))))));
  return {};
}

}  // namespace dorvant::repositories
