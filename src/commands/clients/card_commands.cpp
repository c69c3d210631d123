#include "commands/clients/card_commands.hpp"

#include "commands/command.hpp"
#include "commands/stamps.hpp"
#include "records/catalogue_records.hpp"
#include "records/client_records.hpp"
#include "records/contract_records.hpp"
#include "usecases/clients/card_usecases.hpp"
#include "usecases/contracts/limit_usecases.hpp"
#include "station/session.hpp"

namespace dorvant::commands {

template <class T>
using Result = types::Result<T>;

namespace {

using Ctx = station::CommandContext;
using records::IdDTO;

Result<records::CardEntity> topup_card(const Ctx& c, const records::TopupCardDTO& dto) {
  usecases::TopupAuthor author;
  if (auto user = station::current_user(c)) author.username = user->username;
  author.device_id = station::current_device_id(c).value_or("singleton");
  author.now = c.clock().now_utc();
  return usecases::topup_card(c.store(), dto, author);
}

void register_limit_commands(commands::Router& router) {
  command<IdDTO>(
      router, {"get_limits_by_contract_car_id", station::kLoggedIn, kAuditAction},
      [](const Ctx& c, const IdDTO& dto) { return usecases::get_limits_by_contract_car_id(c.store(), dto.id); });
  command<IdDTO>(router, {"get_limit_by_id", station::kLoggedIn, kAuditAction},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::get_limit_by_id(c.store(), dto.id); });
  command<records::LimitDTO>(router, {"save_limit", station::kAdministratorOrManager, kAuditData},
                             [](const Ctx& c, const records::LimitDTO& dto) -> Result<records::LimitEntity> {
                               return usecases::save_limit(c.store(), dto, DORVANT_TRY(change_stamp(c)));
                             });
  command<IdDTO>(router, {"delete_limit", station::kAdministratorOrManager, kAuditData},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::delete_limit(c.store(), dto.id); });
  command<IdDTO>(router, {"get_limit_consumption", station::kLoggedIn, kNoAudit}, [](const Ctx& c, const IdDTO& dto) {
    return usecases::get_limit_consumption(c.store(), dto.id, c.clock().now_utc());
  });
}

}  // namespace

void register_card_commands(commands::Router& router) {
  command(router, {"get_cards", station::kLoggedIn, kAuditAction},
          [](const Ctx& c) { return usecases::get_cards(c.store()); });
  command<IdDTO>(router, {"get_cards_by_client_id", station::kLoggedIn, kAuditAction},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::get_cards_by_client_id(c.store(), dto.id); });
  command<IdDTO>(
      router, {"get_cards_by_contract_car_id", station::kLoggedIn, kAuditAction},
      [](const Ctx& c, const IdDTO& dto) { return usecases::get_cards_by_contract_car_id(c.store(), dto.id); });
  command<IdDTO>(router, {"get_card_topups", station::kLoggedIn, kAuditAction},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::get_card_topups(c.store(), dto.id); });
  command<IdDTO>(router, {"get_card_by_id", station::kLoggedIn, kAuditAction},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::get_card_by_id(c.store(), dto.id); });
  command<records::CardEntity>(router, {"save_card", station::kAdministratorOrManager, kAuditData},
                               [](const Ctx& c, const records::CardEntity& card) -> Result<records::CardEntity> {
                                 return usecases::save_card(c.store(), card, DORVANT_TRY(change_stamp(c)));
                               });
  command<IdDTO>(router, {"delete_card", station::kAdministratorOrManager, kAuditData},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::delete_card(c.store(), dto.id); });
  command<records::TopupCardDTO>(router, {"topup_card", station::kAdministratorOrManager, kAuditData}, topup_card);
  command<IdDTO>(router, {"lookup_card_by_hw_id", station::kLoggedIn, [](const IdDTO& dto) { return dto.id; }},
                 [](const Ctx& c, const IdDTO& dto) {
                   return usecases::lookup_card_by_hw_id(c.store(), dto.id, c.clock().now_utc());
                 });
  register_limit_commands(router);
}

}  // namespace dorvant::commands
