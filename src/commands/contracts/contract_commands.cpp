#include "commands/contracts/contract_commands.hpp"

#include "commands/command.hpp"
#include "records/catalogue_records.hpp"
#include "records/contract_records.hpp"
#include "records/filters.hpp"
#include "usecases/contracts/contract_car_usecases.hpp"
#include "usecases/contracts/contract_product_usecases.hpp"
#include "usecases/contracts/contract_usecases.hpp"
#include "station/session.hpp"

namespace dorvant::commands {

template <class T>
using Result = types::Result<T>;

namespace {

using Ctx = station::CommandContext;
using records::IdDTO;

types::UtcTime now_of(const Ctx& c) { return c.clock().now_utc(); }

// The logged-in user's id, none without one.
std::optional<std::string> acting_user_id(const Ctx& c) {
  auto user = station::current_user(c);
  return user ? user->id : std::nullopt;
}

void register_contract_rows(commands::Router& router) {
  command<records::ContractTableRequest>(router, {"get_contracts", station::kLoggedIn, kAuditAction},
                                         [](const Ctx& c, const records::ContractTableRequest& request) {
                                           return usecases::get_contracts(c.store(), request, now_of(c));
                                         });
  command(router, {"get_all_contracts", station::kAdministrator, kAuditAction},
          [](const Ctx& c) { return usecases::get_all_contracts(c.store(), now_of(c)); });
  command<IdDTO>(router, {"get_contract_by_id", station::kLoggedIn, kAuditAction}, [](const Ctx& c, const IdDTO& dto) {
    return usecases::get_contract_by_id(c.store(), dto.id, now_of(c));
  });
  command<records::ContractDTO>(
      router, {"save_contract", station::kAdministratorOrManager, kAuditData},
      [](const Ctx& c, const records::ContractDTO& dto) { return usecases::save_contract(c.store(), dto, now_of(c)); });
  command<IdDTO>(
      router, {"delete_contract", station::kAdministratorOrManager, kAuditData},
      [](const Ctx& c, const IdDTO& dto) { return usecases::delete_contract(c.store(), dto.id, now_of(c)); });
  command<IdDTO>(
      router, {"restore_contract", station::kAdministratorOrManager, kAuditData},
      [](const Ctx& c, const IdDTO& dto) { return usecases::restore_contract(c.store(), dto.id, now_of(c)); });
  command<IdDTO>(router, {"delete_contract_permanent", station::kAdministrator, kAuditData},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::delete_contract_permanent(c.store(), dto.id); });
}

void register_contract_terms(commands::Router& router) {
  command<records::SignContractDTO>(router, {"sign_contract", station::kAdministratorOrManager, kAuditData},
                                    [](const Ctx& c, const records::SignContractDTO& dto) {
                                      return usecases::sign_contract(c.store(), dto.contract_id,
                                                                     acting_user_id(c).value_or(""), now_of(c));
                                    });
  command<records::SetContractPriceDTO>(router, {"set_contract_price", station::kAdministratorOrManager, kAuditData},
                                        [](const Ctx& c, const records::SetContractPriceDTO& dto) {
                                          return usecases::set_contract_price(c.store(), dto, now_of(c));
                                        });
  command<records::RenewContractDTO>(router, {"renew_contract", station::kAdministratorOrManager, kAuditData},
                                     [](const Ctx& c, const records::RenewContractDTO& dto) {
                                       return usecases::renew_contract(c.store(), dto, now_of(c));
                                     });
  command<records::AddContractPaymentDTO>(
      router, {"add_payment_to_contract", station::kAdministratorOrManager, kAuditData},
      [](const Ctx& c, const records::AddContractPaymentDTO& dto) {
        return usecases::add_payment_to_contract(c.store(), dto, acting_user_id(c), now_of(c));
      });
  command<records::RemoveContractPaymentDTO>(
      router, {"remove_payment_from_contract", station::kAdministratorOrManager, kAuditData},
      [](const Ctx& c, const records::RemoveContractPaymentDTO& dto) {
        return usecases::remove_payment_from_contract(c.store(), dto.payment_id, now_of(c));
      });
  command<records::ContractReportFilter>(router, {"get_contract_report", station::kLoggedIn, kAuditAction},
                                         [](const Ctx& c, const records::ContractReportFilter& filter) {
                                           return usecases::get_contract_report(c.store(), filter, now_of(c));
                                         });
  command<IdDTO>(router, {"get_contract_operations", station::kLoggedIn, kAuditAction},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::get_contract_operations(c.store(), dto.id); });
}

void register_contract_parts(commands::Router& router) {
  command(router, {"get_contract_products", station::kLoggedIn, kAuditAction},
          [](const Ctx& c) { return usecases::get_contract_products(c.store(), now_of(c)); });
  command<records::ContractProductDTO>(router, {"save_contract_product", station::kAdministratorOrManager, kAuditData},
                                       [](const Ctx& c, const records::ContractProductDTO& dto) {
                                         return usecases::save_contract_product(c.store(), dto, now_of(c));
                                       });
  command<IdDTO>(
      router, {"delete_contract_product", station::kAdministratorOrManager, kAuditData},
      [](const Ctx& c, const IdDTO& dto) { return usecases::delete_contract_product(c.store(), dto.id, now_of(c)); });
  command(router, {"get_cars", station::kLoggedIn, kAuditAction},
          [](const Ctx& c) { return usecases::get_cars(c.store()); });
  command<records::ContractCarDTO>(
      router, {"save_car", station::kAdministratorOrManager, kAuditData},
      [](const Ctx& c, const records::ContractCarDTO& dto) { return usecases::save_car(c.store(), dto, now_of(c)); });
  command<IdDTO>(router, {"delete_car", station::kAdministratorOrManager, kAuditData},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::delete_car(c.store(), dto.id, now_of(c)); });
}

}  // namespace

void register_contract_commands(commands::Router& router) {
  register_contract_rows(router);
  register_contract_terms(router);
  register_contract_parts(router);
}

}  // namespace dorvant::commands
