/*
 * Reads, adds up, inserts and removes the payments of fleet contracts on a connection the caller
 * supplies. The readers, the sum and the removal all start from one select that hides removed
 * rows, so they agree on which payments exist. Rows pass through one lenient converter into
 * records, and the sum works on those records, so a total matches what the list shows. Removal
 * keeps the row and sets its deletion time. No transaction is opened here, so grouping these calls
 * with other writes is up to the caller.
 */
#include "repositories/contracts/contract_payment_repository.hpp"

#include "entity/crud.hpp"
#include "repositories/contracts/contract_errors.hpp"
#include "repositories/db_result.hpp"
#include "repositories/orders/order_sql.hpp"
#include "shared/types/ids.hpp"

namespace dorvant::repositories {

namespace contract_pay = entity::contract_payments;
using database::Value;
using types::Decimal;
template <class T>
using Result = types::Result<T>;

namespace {

// Common base of the reads: each caller adds its own condition to this one. A payment with
// deleted_at set neither counts in a sum nor can be removed a second time.
database::Select live_payments() {
  database::Select select(contract_pay::table);
  select.where(database::is_null(contract_pay::ref(contract_pay::Column::deleted_at)));
  return select;
}

}  // namespace

records::ContractPaymentEntity contract_payment_from_model(const ContractPaymentRow& row) {
  records::ContractPaymentEntity p;
  p.id = row.id;
  p.contract_id = row.contract_id;
  p.payment_type =
      types::parse_enum_text<records::PaymentType>(row.payment_type).value_or(records::PaymentType::Unknown);
  // An unreadable amount becomes zero here instead of an error, so one bad row cannot fail a whole
  // list or sum.
  p.summ = order_sql::parse_decimal_text(row.summ).value_or(Decimal());
  p.transaction = row.transaction;
  p.data = row.data;
  p.created_by = row.created_by;
  p.d_created = row.d_created;
  p.created_at = row.created_at;
  p.updated_at = row.updated_at;
  p.deleted_at = row.deleted_at;
  p.version = row.version;
  return p;
}

Result<std::vector<records::ContractPaymentEntity>> find_contract_payments(const database::Conn& conn,
                                                                           std::string_view contract_id) {
  auto select = live_payments();
  select.where(database::eq(contract_pay::ref(contract_pay::Column::contract_id), Value(contract_id)));
  const auto rows = DORVANT_TRY(from_db(entity::fetch_all<contract_pay::Entity>(conn, select)));
  std::vector<records::ContractPaymentEntity> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(contract_payment_from_model(row));
  return out;
}

Result<std::map<std::string, std::vector<records::ContractPaymentEntity>, std::less<>>> find_payments_of_contracts(
    const database::Conn& conn, const std::vector<std::string>& contract_ids) {
  std::map<std::string, std::vector<records::ContractPaymentEntity>, std::less<>> out;
  // With no ids there is nothing to match, so the empty map goes back without a query.
  if (contract_ids.empty()) return out;
  auto select = live_payments();
  select.where(
      database::is_in(contract_pay::ref(contract_pay::Column::contract_id), order_sql::text_values(contract_ids)));
  const auto rows = DORVANT_TRY(from_db(entity::fetch_all<contract_pay::Entity>(conn, select)));
  // The subscript creates a contract's list at its first payment, so rows of different contracts
  // may arrive interleaved.
  for (const auto& row : rows) out[row.contract_id].push_back(contract_payment_from_model(row));
  return out;
}

Result<Decimal> sum_contract_payments(const database::Conn& conn, std::string_view contract_id) {
  Decimal total;
  // The adding is done in Decimal, not by SQL SUM, so 0.10 and 0.20 give exactly 0.30. A contract
  // without live payments yields the starting zero.
  for (const auto& p : DORVANT_TRY(find_contract_payments(conn, contract_id))) total = total + p.summ;
  return total;
}

Result<ContractPaymentRow> insert_contract_payment(const database::Conn& conn, const NewContractPayment& payment,
                                                   std::string_view now) {
  using C = contract_pay::Column;
  contract_pay::ActiveModel form;
  form.put<C::id>(types::uuid_v4());
  form.put<C::contract_id>(payment.contract_id);
  form.put<C::payment_type>(std::string(types::enum_name(payment.payment_type)));
  // Stored as decimal text, the form contract_payment_from_model parses back.
  form.put<C::summ>(payment.summ.to_string());
  form.put<C::transaction>(payment.transaction);
  form.put<C::data>(payment.data);
  form.put<C::created_by>(payment.created_by);
  form.put<C::d_created>(std::string(now));
  form.put<C::created_at>(std::string(now));
  form.put<C::updated_at>(std::string(now));
  form.put<C::deleted_at>(std::nullopt);
  form.put<C::version>(1);
  return from_db(entity::insert_and_fetch<contract_pay::Entity>(conn, std::move(form)));
}

Result<void> remove_contract_payment(const database::Conn& conn, std::string_view payment_id, std::string_view now) {
  auto select = live_payments();
  select.where(database::eq(contract_pay::ref(contract_pay::Column::id), Value(payment_id)));
  // The row is read before the update because a missing or already removed payment must be
  // reported, and because the next version is counted from the stored one: 1 becomes 2.
  const auto row = DORVANT_TRY(from_db(entity::fetch_one<contract_pay::Entity>(conn, std::move(select))));
  if (!row) return std::unexpected(types::AppError::DBDataNotFound(error_codes::kContractPaymentNotFound));
  using C = contract_pay::Column;
  contract_pay::ActiveModel form;
  form.put<C::id>(row->id);
  form.put<C::updated_at>(std::string(now));
  form.put<C::deleted_at>(std::string(now));
  form.put<C::version>(row->version + 1);
  DORVANT_TRY(from_db(entity::update(conn, form)));
  return {};
}

}  // namespace dorvant::repositories
