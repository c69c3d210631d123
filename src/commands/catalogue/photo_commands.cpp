#include "commands/catalogue/photo_commands.hpp"

#include "commands/command.hpp"
#include "commands/stamps.hpp"
#include "records/catalogue_records.hpp"
#include "records/equipment_records.hpp"
#include "usecases/catalogue/photo_usecases.hpp"

namespace dorvant::commands {

void register_photo_commands(commands::Router& router) {
  using Ctx = station::CommandContext;
  command(router, {"get_photos", station::kLoggedIn, kAuditAction},
          [](const Ctx& c) { return usecases::get_photos(c.store()); });
  command<records::PhotoEntity>(router, {"save_photo", station::kAdministratorOrManager, kAuditData},
                                [](const Ctx& c, const records::PhotoEntity& photo) {
                                  return usecases::save_photo(c.store(), photo, c.clock().now_utc());
                                });
  command<records::IdDTO>(
      router, {"delete_photo", station::kAdministratorOrManager, kAuditData},
      [](const Ctx& c, const records::IdDTO& dto) { return usecases::delete_photo(c.store(), dto.id); });
}

}  // namespace dorvant::commands
