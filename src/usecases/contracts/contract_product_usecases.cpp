/*
 * Guards and stores the product quotas of contracts. A save looks up the product named in the
 * request and checks its type, writes the row in a transaction, then reads the quota back over a
 * fresh lease. A refusal in the first step leaves nothing written, while an error in the last one
 * comes after the write. Listing and deletion pass straight to the repository.
 */
#include "usecases/contracts/contract_product_usecases.hpp"

#include <SQLiteCpp/Database.h>

#include "database/statement_exec.hpp"
#include "repositories/contracts/contract_errors.hpp"
#include "repositories/contracts/contract_product_repository.hpp"
#include "repositories/catalogue/product_repository.hpp"
#include "shared/types/time_format.hpp"

namespace dorvant::usecases {

namespace repo = repositories;
template <class T>
using Result = types::Result<T>;

Result<std::vector<records::ContractProductEntity>> get_contract_products(const database::DataStore& store,
                                                                          const types::UtcTime& now) {
  auto lease = DORVANT_TRY(store.acquire());
  return repo::find_all_contract_products(database::Conn(lease.db()), now);
}

Result<records::ContractProductEntity> save_contract_product(const database::DataStore& store,
                                                             const records::ContractProductDTO& dto,
                                                             const types::UtcTime& now) {
  // A new line names its product (the row keeps one); an edit without one keeps the stored one.
  if (!dto.id && !dto.product_id)
    return std::unexpected(types::AppError::Validation(error_codes::kContractProductRequired));
  // An edit that names no product skips the type check, since it leaves the stored product as it
  // was.
  if (dto.product_id) {
    const auto product = DORVANT_TRY(repo::find_product_by_id(store, *dto.product_id, now));
    // Two types are refused and every other one passes, so a value added to ProductType is
    // accepted until it is listed here.
    if (product.product_type == records::ProductType::Service || product.product_type == records::ProductType::Product)
      return std::unexpected(types::AppError::Validation(error_codes::kContractProductOnlyFuelAllowed));
  }
  const auto stamp = types::format_row_time(now);
  const auto row = DORVANT_TRY(
      store.in_transaction([&](SQLite::Database& tx) { return repo::save_contract_product(tx, dto, stamp); }));
  // Reading by row.id rather than dto.id also serves a new quota, which may come in without an id.
  auto lease = DORVANT_TRY(store.acquire());
  return repo::find_contract_product_by_id(database::Conn(lease.db()), row.id, now);
}

Result<std::uint64_t> delete_contract_product(const database::DataStore& store, std::string_view id,
                                              const types::UtcTime& now) {
  const auto stamp = types::format_row_time(now);
  return store.in_transaction([&](SQLite::Database& tx) { return repo::soft_delete_contract_product(tx, id, stamp); });
}

}  // namespace dorvant::usecases
