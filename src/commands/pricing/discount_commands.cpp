#include "commands/pricing/discount_commands.hpp"

#include "commands/command.hpp"
#include "commands/stamps.hpp"
#include "records/catalogue_records.hpp"
#include "usecases/pricing/discount_usecases.hpp"
#include "usecases/catalogue/product_usecases.hpp"

namespace dorvant::commands {

template <class T>
using Result = types::Result<T>;

namespace {

using Ctx = station::CommandContext;
using records::DiscountDTO;
using records::DiscountPreviewDTO;
using records::IdDTO;

Result<records::PriceBreakdown> preview_discount(const Ctx& c, const DiscountPreviewDTO& dto) {
  return usecases::preview_discount(dto, [&c](const std::string& id) -> Result<records::ProductEntity> {
    return usecases::get_product_by_id(c.store(), id, c.clock().now_utc());
  });
}

}  // namespace

void register_discount_commands(commands::Router& router) {
  command(router, {"get_discounts", station::kLoggedIn, kAuditAction},
          [](const Ctx& c) { return usecases::get_discounts(c.store()); });
  command(router, {"get_all_discounts", station::kAdministrator, kAuditAction},
          [](const Ctx& c) { return usecases::get_all_discounts(c.store()); });
  command<DiscountPreviewDTO>(router, {"preview_discount", station::kLoggedIn, kNoAudit}, preview_discount);
  command<DiscountDTO>(router, {"save_discount", station::kAdministratorOrManager, kAuditData},
                       [](const Ctx& c, const DiscountDTO& dto) -> Result<records::DiscountEntity> {
                         return usecases::upsert_discount(c.store(), dto, DORVANT_TRY(change_stamp(c)));
                       });
  command<IdDTO>(
      router, {"delete_discount", station::kAdministratorOrManager, kAuditData},
      [](const Ctx& c, const IdDTO& dto) { return usecases::delete_discount(c.store(), dto.id, c.clock().now_utc()); });
  command<IdDTO>(router, {"restore_discount", station::kAdministratorOrManager, kAuditData},
                 [](const Ctx& c, const IdDTO& dto) {
                   return usecases::restore_discount(c.store(), dto.id, c.clock().now_utc());
                 });
  command<IdDTO>(router, {"delete_discount_permanent", station::kAdministrator, kAuditData},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::delete_discount_permanent(c.store(), dto.id); });
}

}  // namespace dorvant::commands
