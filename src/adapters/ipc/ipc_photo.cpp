#include "adapters/ipc/ipc_photo.hpp"

#include "adapters/ipc/command.hpp"
#include "adapters/ipc/stamps.hpp"
#include "domain/records/catalogue_records.hpp"
#include "domain/records/equipment_records.hpp"
#include "domain/usecases/photo_usecases.hpp"

namespace dorvant::ipc {

void register_photo_commands(app::Router& router) {
  using Ctx = ctx::CommandContext;
  command(router, {"get_photos", ctx::kLoggedIn, kAuditAction},
          [](const Ctx& c) { return usecases::get_photos(c.store()); });
  command<records::PhotoEntity>(router, {"save_photo", ctx::kAdministratorOrManager, kAuditData},
                                [](const Ctx& c, const records::PhotoEntity& photo) {
                                  return usecases::save_photo(c.store(), photo, row_time_now(c));
                                });
  command<records::IdDTO>(
      router, {"delete_photo", ctx::kAdministratorOrManager, kAuditData},
      [](const Ctx& c, const records::IdDTO& dto) { return usecases::delete_photo(c.store(), dto.id); });
}

}  // namespace dorvant::ipc
