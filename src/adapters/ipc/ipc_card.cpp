#include "adapters/ipc/ipc_card.hpp"

#include "adapters/ipc/command.hpp"
#include "adapters/ipc/stamps.hpp"
#include "domain/records/catalogue_records.hpp"
#include "domain/records/client_records.hpp"
#include "domain/records/contract_records.hpp"
#include "domain/usecases/card_usecases.hpp"
#include "domain/usecases/limit_usecases.hpp"
#include "shared/ctx/session.hpp"

namespace dorvant::ipc {

template <class T>
using Result = types::Result<T>;

namespace {

using Ctx = ctx::CommandContext;
using records::IdDTO;

Result<records::CardEntity> topup_card(const Ctx& c, const records::TopupCardDTO& dto) {
  usecases::TopupAuthor author;
  if (auto user = ctx::current_user(c)) author.username = user->username;
  author.device_id = ctx::current_device_id(c).value_or("singleton");
  author.now = row_time_now(c);
  return usecases::topup_card(c.store(), dto, author);
}

void register_limit_commands(app::Router& router) {
  command<IdDTO>(
      router, {"get_limits_by_contract_car_id", ctx::kLoggedIn, kAuditAction},
      [](const Ctx& c, const IdDTO& dto) { return usecases::get_limits_by_contract_car_id(c.store(), dto.id); });
  command<IdDTO>(router, {"get_limit_by_id", ctx::kLoggedIn, kAuditAction},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::get_limit_by_id(c.store(), dto.id); });
  command<records::LimitDTO>(router, {"save_limit", ctx::kAdministratorOrManager, kAuditData},
                             [](const Ctx& c, const records::LimitDTO& dto) -> Result<records::LimitEntity> {
                               return usecases::save_limit(c.store(), dto, DORVANT_TRY(change_stamp(c)));
                             });
  command<IdDTO>(router, {"delete_limit", ctx::kAdministratorOrManager, kAuditData},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::delete_limit(c.store(), dto.id); });
  command<IdDTO>(router, {"get_limit_consumption", ctx::kLoggedIn, kNoAudit}, [](const Ctx& c, const IdDTO& dto) {
    return usecases::get_limit_consumption(c.store(), dto.id, c.clock().now_utc());
  });
}

}  // namespace

void register_card_commands(app::Router& router) {
  command(router, {"get_cards", ctx::kLoggedIn, kAuditAction},
          [](const Ctx& c) { return usecases::get_cards(c.store()); });
  command<IdDTO>(router, {"get_cards_by_client_id", ctx::kLoggedIn, kAuditAction},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::get_cards_by_client_id(c.store(), dto.id); });
  command<IdDTO>(
      router, {"get_cards_by_contract_car_id", ctx::kLoggedIn, kAuditAction},
      [](const Ctx& c, const IdDTO& dto) { return usecases::get_cards_by_contract_car_id(c.store(), dto.id); });
  command<IdDTO>(router, {"get_card_topups", ctx::kLoggedIn, kAuditAction},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::get_card_topups(c.store(), dto.id); });
  command<IdDTO>(router, {"get_card_by_id", ctx::kLoggedIn, kAuditAction},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::get_card_by_id(c.store(), dto.id); });
  command<records::CardEntity>(router, {"save_card", ctx::kAdministratorOrManager, kAuditData},
                               [](const Ctx& c, const records::CardEntity& card) -> Result<records::CardEntity> {
                                 return usecases::save_card(c.store(), card, DORVANT_TRY(change_stamp(c)));
                               });
  command<IdDTO>(router, {"delete_card", ctx::kAdministratorOrManager, kAuditData},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::delete_card(c.store(), dto.id); });
  command<records::TopupCardDTO>(router, {"topup_card", ctx::kAdministratorOrManager, kAuditData}, topup_card);
  command<IdDTO>(router, {"lookup_card_by_hw_id", ctx::kLoggedIn, [](const IdDTO& dto) { return dto.id; }},
                 [](const Ctx& c, const IdDTO& dto) {
                   return usecases::lookup_card_by_hw_id(c.store(), dto.id, c.clock().now_utc());
                 });
  register_limit_commands(router);
}

}  // namespace dorvant::ipc
