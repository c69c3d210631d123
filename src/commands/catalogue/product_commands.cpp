#include "commands/catalogue/product_commands.hpp"

#include "commands/command.hpp"
#include "commands/stamps.hpp"
#include "commands/reply_room.hpp"
#include "records/catalogue_records.hpp"
#include "records/filters.hpp"
#include "usecases/ev/ev_price_push.hpp"
#include "usecases/catalogue/price_usecases.hpp"
#include "usecases/catalogue/product_usecases.hpp"
#include "station/dispenser_ops.hpp"

namespace dorvant::commands {

template <class T>
using Result = types::Result<T>;

namespace {

using Ctx = station::CommandContext;
using records::IdDTO;
using records::PriceEntity;
using records::ProductEntity;

types::UtcTime now(const Ctx& c) { return c.clock().now_utc(); }

Result<PriceEntity> save_price(const Ctx& c, const records::PriceDTO& dto) {
  auto saved = DORVANT_TRY(usecases::upsert_price(c.store(), dto, DORVANT_TRY(change_stamp(c)), now(c)));
  // The running dispensers first: the chargers' push sends the price they hold.
  station::apply_price_to_dispensers(c, saved.product);
  if (saved.price.price_type == records::PriceType::Sale) usecases::post_ev_price(c, saved.product);
  return std::move(saved.price);
}

Result<std::uint64_t> delete_price(const Ctx& c, const PriceEntity& dto) {
  auto deleted = DORVANT_TRY(usecases::delete_price(c.store(), dto.id, now(c)));
  if (deleted.product) {
    station::apply_price_to_dispensers(c, *deleted.product);
    if (deleted.price && deleted.price->price_type == records::PriceType::Sale)
      usecases::post_ev_price(c, *deleted.product);
  }
  return deleted.removed;
}

// A product list's envelope, the list written straight into it (a list of every product runs to
// many megabytes: it is neither held as records nor copied).
commands::Reply product_list_reply(Result<void> (*write)(const database::DataStore&, const types::UtcTime&,
                                                         std::string&),
                                   const Ctx& c) {
  std::string out = commands::take_reply_room();
  out += commands::kEnvelopeOkHead;
  if (auto written = write(c.store(), now(c), out); !written) return commands::envelope_error(written.error());
  out += commands::kEnvelopeOkTail;
  return commands::Reply{true, std::move(out)};
}

void register_price_commands(commands::Router& router) {
  command<IdDTO>(router, {"get_prices", station::kLoggedIn, kAuditAction},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::get_prices(c.store(), dto.id); });
  // A sale price goes on to the EV connectors that sell the product after the save (push_ev_price).
  command<records::PriceDTO>(
      router, {.name = "save_price", .access = station::kAdministratorOrManager, .audit = kAuditData}, save_price);
  command<PriceEntity>(
      router, {.name = "delete_price", .access = station::kAdministratorOrManager, .audit = kAuditData}, delete_price);
}

}  // namespace

void register_product_commands(commands::Router& router) {
  command<IdDTO>(router, {"get_product_by_id", station::kAdministratorOrManager, kAuditAction},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::get_product_by_id(c.store(), dto.id, now(c)); });
  command(router, {"get_products", station::kLoggedIn, kAuditAction},
          [](const Ctx& c) { return product_list_reply(usecases::write_products_json, c); });
  command(router, {"get_all_products", station::kAdministrator, kAuditAction},
          [](const Ctx& c) { return product_list_reply(usecases::write_all_products_json, c); });
  command<records::ProductTableRequest>(router, {"get_products_paginated", station::kLoggedIn, kAuditAction},
                                        [](const Ctx& c, const records::ProductTableRequest& r) {
                                          return usecases::get_products_paginated(c.store(), r, now(c));
                                        });
  command<records::ProductInputDTO>(router, {"save_product", station::kAdministratorOrManager, kAuditData},
                                    [](const Ctx& c, const records::ProductInputDTO& dto) -> Result<ProductEntity> {
                                      return usecases::upsert_product(c.store(), dto, DORVANT_TRY(change_stamp(c)),
                                                                      now(c));
                                    });
  command<IdDTO>(router, {"delete_product", station::kAdministratorOrManager, kAuditData},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::delete_product(c.store(), dto.id, now(c)); });
  command<IdDTO>(router, {"restore_product", station::kAdministratorOrManager, kAuditData},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::restore_product(c.store(), dto.id, now(c)); });
  command(router, {"calc_all_product_balance", station::kAdministratorOrManager, kAuditAction},
          [](const Ctx& c) { return usecases::calc_all_product_balance(c.store()); });
  command<IdDTO>(router, {"delete_product_permanent", station::kAdministrator, kAuditData},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::delete_product_permanent(c.store(), dto.id); });
  command(router, {"get_last_income_prices", station::kLoggedIn, kAuditAction},
          [](const Ctx& c) { return usecases::get_last_income_prices(c.store()); });
  command<records::ProductHistoryFilter>(
      router, {"get_product_history", station::kLoggedIn, kAuditAction},
      [](const Ctx& c, const records::ProductHistoryFilter& f) { return usecases::get_product_history(c.store(), f); });
  command<records::ProductMovementFilter>(router, {"get_product_movement_report", station::kLoggedIn, kAuditAction},
                                          [](const Ctx& c, const records::ProductMovementFilter& f) {
                                            return usecases::get_product_movement_report(c.store(), f);
                                          });
  register_price_commands(router);
}

}  // namespace dorvant::commands
