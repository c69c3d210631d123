#pragma once
// The fleet-contract commands' rules: the contract list and record, saving, deletion and
// restoration, pricing, payments, signing, renewal and the two reports. Each write runs in one
// transaction with its change record (contract payments are never synchronised).
//
//   auto signed_contract = DORVANT_TRY(usecases::sign_contract(store, contract_id, user_id, now));
//
// Amounts: the required amount is the fixed `contract_price` when set, else the money limit plus
// the quotas at their sale prices; payments may not lift the paid total above it, and signing
// needs the paid total to reach it (a required amount of 0 or less asks for nothing). Signing
// keeps the required amount as the contract's price: what was bought stays its price and its
// income however much of the quotas is poured since.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/contract_records.hpp"
#include "records/filters.hpp"
#include "records/paging.hpp"
#include "records/report_records.hpp"
#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"

namespace dorvant::usecases {

using records::ContractEntity;

[[nodiscard]] types::Result<records::PagedResponse<ContractEntity>> get_contracts(
    const database::DataStore& store, const records::ContractTableRequest& request, const types::UtcTime& now);

// Every row, deleted ones included; prints "Found <n> contracts (including deleted)".
[[nodiscard]] types::Result<std::vector<ContractEntity>> get_all_contracts(const database::DataStore& store,
                                                                           const types::UtcTime& now);

[[nodiscard]] types::Result<ContractEntity> get_contract_by_id(const database::DataStore& store, std::string_view id,
                                                               const types::UtcTime& now);

[[nodiscard]] types::Result<ContractEntity> save_contract(const database::DataStore& store,
                                                          const records::ContractDTO& dto, const types::UtcTime& now);

// Soft deletion of a live contract; 1.
[[nodiscard]] types::Result<std::uint64_t> delete_contract(const database::DataStore& store, std::string_view id,
                                                           const types::UtcTime& now);

[[nodiscard]] types::Result<ContractEntity> restore_contract(const database::DataStore& store, std::string_view id,
                                                             const types::UtcTime& now);

// Draft → Active once the paid total reaches the required amount; `signer` is the user's id
// (empty without one).
[[nodiscard]] types::Result<ContractEntity> sign_contract(const database::DataStore& store,
                                                          std::string_view contract_id, std::string_view signer,
                                                          const types::UtcTime& now);

// Sets (or, for null / empty text, clears) the fixed price of a contract not yet signed.
[[nodiscard]] types::Result<ContractEntity> set_contract_price(const database::DataStore& store,
                                                               const records::SetContractPriceDTO& dto,
                                                               const types::UtcTime& now);

// A new Draft contract for the next term of an Active one (see renew_contract_record).
[[nodiscard]] types::Result<ContractEntity> renew_contract(const database::DataStore& store,
                                                           const records::RenewContractDTO& dto,
                                                           const types::UtcTime& now);

[[nodiscard]] types::Result<records::ContractPaymentEntity> add_payment_to_contract(
    const database::DataStore& store, const records::AddContractPaymentDTO& dto,
    const std::optional<std::string>& created_by, const types::UtcTime& now);

[[nodiscard]] types::Result<void> remove_payment_from_contract(const database::DataStore& store,
                                                               std::string_view payment_id, const types::UtcTime& now);

// Removes the contract row for good; the number of rows removed.
[[nodiscard]] types::Result<std::uint64_t> delete_contract_permanent(const database::DataStore& store,
                                                                     std::string_view id);

[[nodiscard]] types::Result<std::vector<records::ContractReportRow>> get_contract_report(
    const database::DataStore& store, const records::ContractReportFilter& filter, const types::UtcTime& now);

[[nodiscard]] types::Result<std::vector<records::ContractOperationRow>> get_contract_operations(
    const database::DataStore& store, std::string_view contract_id);

}  // namespace dorvant::usecases
