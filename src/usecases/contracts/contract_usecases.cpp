/*
 * Applies the contract rules around the repository calls. Input that can be judged alone, such as
 * amounts, dates and a missing client, is checked before a transaction opens; rules that depend on
 * stored data, such as the status and the paid total, are checked inside the transaction that
 * writes. After a write to the contract itself, the answer is loaded over a new lease, either by
 * id through reload or from the returned row through details_of. Payments feed signing:
 * add_payment_to_contract caps the paid total, and sign_contract compares that total with the
 * required amount.
 */
#include "usecases/contracts/contract_usecases.hpp"
#include "shared/logging/console.hpp"

#include <SQLiteCpp/Database.h>

#include <cstdio>

#include "database/statement_exec.hpp"
#include "repositories/contracts/contract_errors.hpp"
#include "repositories/contracts/contract_payment_repository.hpp"
#include "repositories/contracts/contract_product_repository.hpp"
#include "repositories/contracts/contract_report_repository.hpp"
#include "repositories/contracts/contract_repository.hpp"
#include "repositories/orders/order_sql.hpp"
#include "shared/types/time_format.hpp"
#include "shared/types/time_parse.hpp"

namespace dorvant::usecases {

namespace repo = repositories;
using types::AppError;
using types::Decimal;
template <class T>
using Result = types::Result<T>;

namespace {

// The status of a signed contract. Signing, pricing and adding a payment each refuse a row that
// already has it, so these three act only before the signature.
constexpr std::string_view kActive = "Active";

// The live contract row, read on `conn`; "contract_not_found" otherwise.
Result<repo::ContractRow> require_live_contract(const database::Conn& conn, std::string_view id) {
  auto row = DORVANT_TRY(repo::find_live_contract_row(conn, id));
  if (!row) return std::unexpected(repo::err_contract_not_found());
  return std::move(*row);
}

// Used where the write hands back no row or only an id. The transaction must have ended first, so
// that the new lease reads the committed state.
Result<ContractEntity> reload(const database::DataStore& store, std::string_view id, const types::UtcTime& now) {
  auto lease = DORVANT_TRY(store.acquire());
  return repo::find_contract_by_id(database::Conn(lease.db()), id, now);
}

// Completes a row that a transaction has just returned, without looking it up by id again. The row
// is taken by value and moved on, so callers give theirs up with std::move.
Result<ContractEntity> details_of(const database::DataStore& store, repo::ContractRow row, const types::UtcTime& now) {
  auto lease = DORVANT_TRY(store.acquire());
  return repo::load_contract_details(database::Conn(lease.db()), std::move(row), now);
}

// Replaces the parser's own failure with the one validation error the command answers, whichever
// of the two renewal dates is malformed.
Result<types::UtcTime> renewal_date(std::string_view text) {
  auto parsed = types::parse_rfc3339(text);
  if (!parsed) return std::unexpected(AppError::Validation(error_codes::kInvalidDate));
  return *parsed;
}

}  // namespace

Result<records::PagedResponse<ContractEntity>> get_contracts(const database::DataStore& store,
                                                             const records::ContractTableRequest& request,
                                                             const types::UtcTime& now) {
  auto lease = DORVANT_TRY(store.acquire());
  return repo::list_contracts_paged(database::Conn(lease.db()), request, now);
}

Result<std::vector<ContractEntity>> get_all_contracts(const database::DataStore& store, const types::UtcTime& now) {
  auto lease = DORVANT_TRY(store.acquire());
  const database::Conn conn(lease.db());
  auto rows = DORVANT_TRY(repo::find_all_contract_rows(conn));
  std::vector<ContractEntity> out;
  out.reserve(rows.size());
  // The details are loaded contract by contract on the connection that read the rows, so the work
  // grows with the number of contracts and the lease is held throughout. One failed load fails the
  // whole list, and the count below is then not printed.
  for (auto& row : rows) out.push_back(DORVANT_TRY(repo::load_contract_details(conn, std::move(row), now)));
  const std::string line = "Found " + std::to_string(out.size()) + " contracts (including deleted)";
  logging::print_out(line);
  return out;
}

Result<ContractEntity> get_contract_by_id(const database::DataStore& store, std::string_view id,
                                          const types::UtcTime& now) {
  return reload(store, id, now);
}

Result<ContractEntity> save_contract(const database::DataStore& store, const records::ContractDTO& dto,
                                     const types::UtcTime& now) {
  // A new contract names its client: the row keeps one for every contract, and a missing one is
  // refused in words here rather than by the insert. An edit without one keeps the stored client.
  if (!dto.id && !dto.client_id) return std::unexpected(AppError::Validation(error_codes::kContractClientRequired));
  const auto stamp = types::format_row_time(now);
  auto row =
      DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) { return repo::save_contract(tx, dto, stamp); }));
  return details_of(store, std::move(row), now);
}

Result<std::uint64_t> delete_contract(const database::DataStore& store, std::string_view id,
                                      const types::UtcTime& now) {
  const auto stamp = types::format_row_time(now);
  // Only success reaches the fixed 1 below; a refusal by the repository returns from here as the
  // command's error.
  DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) { return repo::soft_delete_contract(tx, id, stamp); }));
  return 1;
}

Result<ContractEntity> restore_contract(const database::DataStore& store, std::string_view id,
                                        const types::UtcTime& now) {
  const auto stamp = types::format_row_time(now);
  auto row =
      DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) { return repo::restore_contract(tx, id, stamp); }));
  return details_of(store, std::move(row), now);
}

Result<ContractEntity> sign_contract(const database::DataStore& store, std::string_view contract_id,
                                     std::string_view signer, const types::UtcTime& now) {
  const auto stamp = types::format_row_time(now);
  // Status, quotas and payments are read in the same transaction that marks the contract signed.
  // Read outside it, a payment removed or a price changed in between could let through a contract
  // that is no longer paid.
  DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) -> Result<void> {
    const database::Conn conn(tx);
    const auto row = DORVANT_TRY(require_live_contract(conn, contract_id));
    if (row.status == kActive) return std::unexpected(AppError::Validation(error_codes::kContractAlreadySigned));
    const auto quotas = DORVANT_TRY(repo::load_contract_products(conn, contract_id, now));
    const Decimal required = repo::required_contract_amount(row, quotas);
    // The contract is bought for what its payments hold, which may be more than it needs (a
    // quota lowered or a price cut after the payment): that is its price and its income.
    const Decimal paid = DORVANT_TRY(repo::sum_contract_payments(conn, contract_id));
    // With 1000 required, a paid total of 1000 passes and 999.99 is refused, both figures going
    // into the message. With 0 required the paid total is not compared at all.
    if (required.signum() > 0 && paid < required)
      return std::unexpected(AppError::Validation("contract_not_fully_paid: paid " + paid.to_string() + ", required " +
                                                  required.to_string()));
    // Holds the required amount and, separately, the sale value of the quotas. Quotas of 100 at
    // 2.50 and 40 at 3.00 give products 250 + 120 = 370, even where a fixed price makes the
    // required amount 300. A quota without a loaded product adds nothing.
    repo::ContractSigningAmounts needed{required, Decimal()};
    for (const auto& q : quotas) {
      if (q.product) needed.products = needed.products + q.count * q.product->sale_price;
    }
    return repo::mark_contract_signed(tx, row, paid, needed, signer, stamp);
  }));
  // The lambda returns no row, so the contract is read again by id to show the state that signing
  // left.
  return reload(store, contract_id, now);
}

Result<ContractEntity> set_contract_price(const database::DataStore& store, const records::SetContractPriceDTO& dto,
                                          const types::UtcTime& now) {
  // An empty optional means that the fixed price is to be cleared. Only absent or empty text
  // leaves it so: text that does not parse is refused, and a typing error therefore cannot wipe a
  // stored price.
  std::optional<Decimal> price;
  if (dto.price && !dto.price->empty()) {
    price = repo::order_sql::parse_decimal_text(*dto.price);
    if (!price) return std::unexpected(AppError::Validation(error_codes::kInvalidAmount));
  }
  const auto stamp = types::format_row_time(now);
  DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) -> Result<void> {
    const auto row = DORVANT_TRY(require_live_contract(database::Conn(tx), dto.contract_id));
    // Checked in the transaction of the price write, so a signing that lands at the same moment
    // cannot have its price changed afterwards.
    if (row.status == kActive) return std::unexpected(AppError::Validation(error_codes::kContractLocked));
    return repo::write_contract_price(tx, row, price, stamp);
  }));
  return reload(store, dto.contract_id, now);
}

Result<ContractEntity> renew_contract(const database::DataStore& store, const records::RenewContractDTO& dto,
                                      const types::UtcTime& now) {
  const auto d_begin = DORVANT_TRY(renewal_date(dto.d_begin));
  const auto d_end = DORVANT_TRY(renewal_date(dto.d_end));
  // The end must lie strictly after the beginning: two equal instants are refused as well as
  // reversed ones.
  if (!(d_begin < d_end)) return std::unexpected(AppError::Validation(error_codes::kInvalidDateRange));
  const auto stamp = types::format_row_time(now);
  // The transaction yields the id of the new contract, and the reload below uses it, so the caller
  // receives the renewed contract and not the one named in the request.
  const auto new_id = DORVANT_TRY(store.in_transaction(
      [&](SQLite::Database& tx) { return repo::renew_contract_record(tx, dto.contract_id, d_begin, d_end, stamp); }));
  return reload(store, new_id, now);
}

Result<records::ContractPaymentEntity> add_payment_to_contract(const database::DataStore& store,
                                                               const records::AddContractPaymentDTO& dto,
                                                               const std::optional<std::string>& created_by,
                                                               const types::UtcTime& now) {
  // Text that is no number, zero and negative amounts share one error and are refused before the
  // database is touched.
  const auto amount = repo::order_sql::parse_decimal_text(dto.summ);
  if (!amount || amount->signum() <= 0) return std::unexpected(AppError::Validation(error_codes::kInvalidAmount));
  const auto stamp = types::format_row_time(now);
  const auto row = DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) -> Result<repo::ContractPaymentRow> {
    const database::Conn conn(tx);
    const auto contract = DORVANT_TRY(require_live_contract(conn, dto.contract_id));
    if (contract.status == kActive) return std::unexpected(AppError::Validation(error_codes::kContractAlreadySigned));
    // The price and the paid total are read in the transaction that inserts the payment. Otherwise
    // two payments made at once could each fit into the same remainder and together exceed the
    // price.
    const Decimal required = DORVANT_TRY(repo::compute_contract_price(conn, dto.contract_id, now));
    if (required.signum() > 0) {
      const Decimal paid = DORVANT_TRY(repo::sum_contract_payments(conn, dto.contract_id));
      // Reaching the price exactly is allowed: with 1000 required and 900 paid, a payment of 100
      // passes, since 1000 < 1000 is false, and 100.01 is refused. A required amount of 0 or less
      // skips this cap.
      if (required < paid + *amount)
        return std::unexpected(AppError::Validation("payment_exceeds_contract_price: paid " + paid.to_string() + " + " +
                                                    amount->to_string() + " > required " + required.to_string()));
    }
    return repo::insert_contract_payment(
        conn,
        repo::NewContractPayment{dto.contract_id, dto.payment_type, *amount, dto.transaction, dto.data, created_by},
        stamp);
  }));
  return repo::contract_payment_from_model(row);
}

Result<void> remove_payment_from_contract(const database::DataStore& store, std::string_view payment_id,
                                          const types::UtcTime& now) {
  const auto stamp = types::format_row_time(now);
  return store.in_transaction(
      [&](SQLite::Database& tx) { return repo::remove_contract_payment(database::Conn(tx), payment_id, stamp); });
}

Result<std::uint64_t> delete_contract_permanent(const database::DataStore& store, std::string_view id) {
  // The repository's count is passed on as it is, unlike delete_contract, which answers a fixed 1.
  return store.in_transaction(
      [&](SQLite::Database& tx) { return repo::delete_contract_permanently(database::Conn(tx), id); });
}

Result<std::vector<records::ContractReportRow>> get_contract_report(const database::DataStore& store,
                                                                    const records::ContractReportFilter& filter,
                                                                    const types::UtcTime& now) {
  auto lease = DORVANT_TRY(store.acquire());
  // Both bounds of the period go to the query as the filter holds them, together with the caller's
  // `now`, so the report does not read the clock at this level.
  return repo::contract_report(database::Conn(lease.db()), filter.dateFrom, filter.dateTo, now);
}

Result<std::vector<records::ContractOperationRow>> get_contract_operations(const database::DataStore& store,
                                                                           std::string_view contract_id) {
  auto lease = DORVANT_TRY(store.acquire());
  return repo::contract_operations(database::Conn(lease.db()), contract_id);
}

}  // namespace dorvant::usecases
