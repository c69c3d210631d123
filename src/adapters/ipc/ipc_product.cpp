#include "adapters/ipc/ipc_product.hpp"

#include "adapters/ipc/command.hpp"
#include "adapters/ipc/stamps.hpp"
#include "app/reply_room.hpp"
#include "domain/records/catalogue_records.hpp"
#include "domain/records/filters.hpp"
#include "domain/usecases/ev_price_push.hpp"
#include "domain/usecases/price_usecases.hpp"
#include "domain/usecases/product_usecases.hpp"
#include "shared/ctx/dispenser_ops.hpp"

namespace dorvant::ipc {

template <class T>
using Result = types::Result<T>;

namespace {

using Ctx = ctx::CommandContext;
using records::IdDTO;
using records::PriceEntity;
using records::ProductEntity;

types::UtcTime now(const Ctx& c) { return c.clock().now_utc(); }

// A sale price reaches the EV charger connectors of its product when a charging service is set up.
void push_ev_price(const Ctx& c, records::PriceType type, const ProductEntity& product) {
  if (type != records::PriceType::Sale) return;
  const auto slot = c.app().state.try_get<csms::PricingClientSlot>();
  const auto client = slot ? slot->get() : nullptr;
  if (!client) return;
  usecases::push_ev_price_to_csms(client.get(), ctx::list_dispensers(c), product);
}

Result<PriceEntity> save_price(const Ctx& c, const records::PriceDTO& dto) {
  auto saved = DORVANT_TRY(usecases::upsert_price(c.store(), dto, DORVANT_TRY(change_stamp(c)), now(c)));
  push_ev_price(c, saved.price.price_type, saved.product);
  ctx::apply_price_to_dispensers(c, std::move(saved.product));
  return std::move(saved.price);
}

Result<std::uint64_t> delete_price(const Ctx& c, const PriceEntity& dto) {
  auto deleted = DORVANT_TRY(usecases::delete_price(c.store(), dto.id, row_time_now(c), now(c)));
  if (deleted.product) {
    if (deleted.price) push_ev_price(c, deleted.price->price_type, *deleted.product);
    ctx::apply_price_to_dispensers(c, std::move(*deleted.product));
  }
  return deleted.removed;
}

// A product list's envelope, the list written straight into it (a list of every product runs to
// many megabytes: it is neither held as records nor copied).
app::Reply product_list_reply(Result<void> (*write)(const database::DataStore&, const types::UtcTime&, std::string&),
                              const Ctx& c) {
  std::string out = app::take_reply_room();
  out += app::kEnvelopeOkHead;
  if (auto written = write(c.store(), now(c), out); !written) return app::envelope_error(written.error());
  out += app::kEnvelopeOkTail;
  return app::Reply{true, std::move(out)};
}

void register_price_commands(app::Router& router) {
  command<IdDTO>(router, {"get_prices", ctx::kLoggedIn, kAuditAction},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::get_prices(c.store(), dto.id); });
  command<records::PriceDTO>(router, {"save_price", ctx::kAdministratorOrManager, kAuditData}, save_price);
  command<PriceEntity>(router, {"delete_price", ctx::kAdministratorOrManager, kAuditData}, delete_price);
}

}  // namespace

void register_product_commands(app::Router& router) {
  command<IdDTO>(router, {"get_product_by_id", ctx::kAdministratorOrManager, kAuditAction},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::get_product_by_id(c.store(), dto.id, now(c)); });
  command(router, {"get_products", ctx::kLoggedIn, kAuditAction},
          [](const Ctx& c) { return product_list_reply(usecases::write_products_json, c); });
  command(router, {"get_all_products", ctx::kAdministrator, kAuditAction},
          [](const Ctx& c) { return product_list_reply(usecases::write_all_products_json, c); });
  command<records::ProductTableRequest>(router, {"get_products_paginated", ctx::kLoggedIn, kAuditAction},
                                        [](const Ctx& c, const records::ProductTableRequest& r) {
                                          return usecases::get_products_paginated(c.store(), r, now(c));
                                        });
  command<records::ProductInputDTO>(router, {"save_product", ctx::kAdministratorOrManager, kAuditData},
                                    [](const Ctx& c, const records::ProductInputDTO& dto) -> Result<ProductEntity> {
                                      return usecases::upsert_product(c.store(), dto, DORVANT_TRY(change_stamp(c)),
                                                                      now(c));
                                    });
  command<IdDTO>(
      router, {"delete_product", ctx::kAdministratorOrManager, kAuditData},
      [](const Ctx& c, const IdDTO& dto) { return usecases::delete_product(c.store(), dto.id, row_time_now(c)); });
  command<IdDTO>(router, {"restore_product", ctx::kAdministratorOrManager, kAuditData},
                 [](const Ctx& c, const IdDTO& dto) {
                   return usecases::restore_product(c.store(), dto.id, row_time_now(c), now(c));
                 });
  command(router, {"calc_all_product_balance", ctx::kAdministratorOrManager, kAuditAction},
          [](const Ctx& c) { return usecases::calc_all_product_balance(c.store()); });
  command<IdDTO>(router, {"delete_product_permanent", ctx::kAdministrator, kAuditData},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::delete_product_permanent(c.store(), dto.id); });
  command(router, {"get_last_income_prices", ctx::kLoggedIn, kAuditAction},
          [](const Ctx& c) { return usecases::get_last_income_prices(c.store()); });
  command<records::ProductHistoryFilter>(
      router, {"get_product_history", ctx::kLoggedIn, kAuditAction},
      [](const Ctx& c, const records::ProductHistoryFilter& f) { return usecases::get_product_history(c.store(), f); });
  command<records::ProductMovementFilter>(router, {"get_product_movement_report", ctx::kLoggedIn, kAuditAction},
                                          [](const Ctx& c, const records::ProductMovementFilter& f) {
                                            return usecases::get_product_movement_report(c.store(), f);
                                          });
  register_price_commands(router);
}

}  // namespace dorvant::ipc
