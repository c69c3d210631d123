/*
 * Puts the commands for dispenser ports, tanks and cameras on the router. A row joins a name, an
 * access level and an audit setting to a handler, which turns the DTO or id it receives into one
 * use-case call and returns that result. The handlers keep no state: store, clock and change stamp
 * come from the command context at the time of the call. Deleting and restoring are open to
 * managers, while the full listings and the permanent deletions need Administrator.
 */
#include "commands/equipment/equipment_commands.hpp"

#include "commands/command.hpp"
#include "commands/stamps.hpp"
#include "usecases/equipment/equipment_usecases.hpp"

namespace dorvant::commands {

// The save handlers spell this type out because DORVANT_TRY can leave them early with an error,
// and a lambda that deduces its return type could not return both that error and the use case's
// result.
template <class T>
using Result = types::Result<T>;

namespace {

using Ctx = station::CommandContext;
using records::CameraDTO;
using records::DispenserPortDTO;
using records::IdDTO;
using records::TankDTO;

void register_port_commands(commands::Router& router) {
  command<DispenserPortDTO>(router, {"save_dispenser_port", station::kAdministratorOrManager, kAuditData},
                            [](const Ctx& c, const DispenserPortDTO& dto) -> Result<records::DispenserPortEntity> {
                              // The stamp is an argument of the save, so it is made first; if it
                              // fails, the handler returns that error and nothing is saved.
                              return usecases::save_dispenser_port(c, dto, DORVANT_TRY(change_stamp(c)));
                            });
  // The time is read inside the handler, so it is the moment of the call and not of the
  // registration.
  command<IdDTO>(
      router, {"delete_dispenser_port", station::kAdministratorOrManager, kAuditData},
      [](const Ctx& c, const IdDTO& dto) { return usecases::delete_dispenser_port(c, dto.id, c.clock().now_utc()); });
  command<IdDTO>(
      router, {"restore_dispenser_port", station::kAdministratorOrManager, kNoAudit},
      [](const Ctx& c, const IdDTO& dto) { return usecases::restore_dispenser_port(c, dto.id, c.clock().now_utc()); });
  command(router, {"get_dispenser_ports", station::kLoggedIn, kAuditAction},
          [](const Ctx& c) { return usecases::list_dispenser_ports(c.store(), false); });
  command(router, {"get_all_dispenser_ports", station::kAdministrator, kNoAudit},
          [](const Ctx& c) { return usecases::list_dispenser_ports(c.store(), true); });
  command<IdDTO>(router, {"delete_dispenser_port_permanent", station::kAdministrator, kNoAudit},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::delete_dispenser_port_permanent(c, dto.id); });
}

// The tank use cases take just the store, where the port ones that change data take the whole
// context; a row copied between the groups needs its first argument changed.
void register_tank_commands(commands::Router& router) {
  command<TankDTO>(router, {"save_tank", station::kAdministratorOrManager, kAuditData},
                   [](const Ctx& c, const TankDTO& dto) -> Result<records::TankEntity> {
                     return usecases::save_tank(c.store(), dto, DORVANT_TRY(change_stamp(c)));
                   });
  command<IdDTO>(
      router, {"delete_tank", station::kAdministratorOrManager, kAuditData},
      [](const Ctx& c, const IdDTO& dto) { return usecases::delete_tank(c.store(), dto.id, c.clock().now_utc()); });
  command<IdDTO>(
      router, {"restore_tank", station::kAdministratorOrManager, kAuditData},
      [](const Ctx& c, const IdDTO& dto) { return usecases::restore_tank(c.store(), dto.id, c.clock().now_utc()); });
  command(router, {"get_tanks", station::kLoggedIn, kAuditAction},
          [](const Ctx& c) { return usecases::list_tanks(c.store(), false); });
  // Same use case as get_tanks with the flag turned to true; the access level here is what keeps
  // that form to administrators.
  command(router, {"get_all_tanks", station::kAdministrator, kAuditAction},
          [](const Ctx& c) { return usecases::list_tanks(c.store(), true); });
  command<IdDTO>(router, {"delete_tank_permanent", station::kAdministrator, kAuditData},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::delete_tank_permanent(c.store(), dto.id); });
}

void register_camera_commands(commands::Router& router) {
  command<CameraDTO>(router, {"save_camera", station::kAdministratorOrManager, kAuditData},
                     [](const Ctx& c, const CameraDTO& dto) -> Result<records::CameraEntity> {
                       return usecases::save_camera(c.store(), dto, DORVANT_TRY(change_stamp(c)));
                     });
  command<IdDTO>(
      router, {"delete_camera", station::kAdministratorOrManager, kAuditData},
      [](const Ctx& c, const IdDTO& dto) { return usecases::delete_camera(c.store(), dto.id, c.clock().now_utc()); });
  command<IdDTO>(
      router, {"restore_camera", station::kAdministratorOrManager, kAuditData},
      [](const Ctx& c, const IdDTO& dto) { return usecases::restore_camera(c.store(), dto.id, c.clock().now_utc()); });
  command(router, {"get_cameras", station::kLoggedIn, kAuditAction},
          [](const Ctx& c) { return usecases::list_cameras(c.store(), false); });
  command(router, {"get_all_cameras", station::kAdministrator, kAuditAction},
          [](const Ctx& c) { return usecases::list_cameras(c.store(), true); });
  // Takes no time, unlike delete_camera: the id is the sole input.
  command<IdDTO>(router, {"delete_camera_permanent", station::kAdministrator, kAuditData},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::delete_camera_permanent(c.store(), dto.id); });
}

}  // namespace

void register_equipment_commands(commands::Router& router) {
  register_port_commands(router);
  register_tank_commands(router);
  register_camera_commands(router);
}

}  // namespace dorvant::commands
