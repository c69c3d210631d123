#pragma once
// Payments a client makes against a fleet contract before it is signed. They stay in this
// till's database: nothing here queues a change record.
//
//   auto paid = DORVANT_TRY(repositories::sum_contract_payments(conn, contract_id));
//
// A stored `summ` that is no decimal counts 0; a `payment_type` that is no variant is Unknown.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/contract_records.hpp"
#include "entity/contract_payments.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::database {
class Conn;
}

namespace dorvant::repositories {

using ContractPaymentRow = entity::contract_payments::Model;

records::ContractPaymentEntity contract_payment_from_model(const ContractPaymentRow& row);

// The contract's live payments, in the database's order.
[[nodiscard]] types::Result<std::vector<records::ContractPaymentEntity>> find_contract_payments(
    const database::Conn& conn, std::string_view contract_id);

// The live payments of several contracts, by contract id (no entry for a contract without any).
[[nodiscard]] types::Result<std::map<std::string, std::vector<records::ContractPaymentEntity>, std::less<>>>
find_payments_of_contracts(const database::Conn& conn, const std::vector<std::string>& contract_ids);

// 0 plus the `summ` of every live payment, added exactly.
[[nodiscard]] types::Result<types::Decimal> sum_contract_payments(const database::Conn& conn,
                                                                  std::string_view contract_id);

struct NewContractPayment {
  std::string contract_id;
  records::PaymentType payment_type = records::PaymentType::Cash;
  types::Decimal summ;
  std::string transaction;
  std::string data;
  std::optional<std::string> created_by;
};

// Inserts a live payment (new id, version 1, d_created = created_at = updated_at = now).
[[nodiscard]] types::Result<ContractPaymentRow> insert_contract_payment(const database::Conn& conn,
                                                                        const NewContractPayment& payment,
                                                                        std::string_view now);

// Marks a live payment deleted (deleted_at = updated_at = now, version + 1);
// "contract_payment_not_found" when there is none.
[[nodiscard]] types::Result<void> remove_contract_payment(const database::Conn& conn, std::string_view payment_id,
                                                          std::string_view now);

}  // namespace dorvant::repositories
