#include "adapters/ipc/ipc_dispenser.hpp"

#include <cstdio>

#include "adapters/ipc/command.hpp"
#include "adapters/ipc/stamps.hpp"
#include "domain/usecases/dispenser_usecases.hpp"
#include "shared/ctx/dispenser_ops.hpp"

namespace dorvant::ipc {

template <class T>
using Result = types::Result<T>;

namespace {

using Ctx = ctx::CommandContext;
using records::DispenserDTO;
using records::IdDTO;
using records::NozzleDTO;

// The pump reads of the diagnostics dialog: queued for the nozzle's port, answered at once.
void register_diagnostic_reads(app::Router& router) {
  using K = ctx::DispenserCommandKind;
  static constexpr std::pair<std::string_view, K> kReads[] = {
      {"read_config", K::ReadConfig},
      {"read_software_version", K::ReadSoftwareVersion},
      {"read_volume_unit", K::ReadVolumeUnit},
      {"read_all_totals", K::ReadAllTotals},
      {"read_money_totalizer", K::ReadMoneyTotalizer},
      {"read_volume_totalizer", K::ReadVolumeTotalizer},
  };
  for (const auto& [name, read] : kReads) {
    command<records::AddressDTO>(router, {name, ctx::kAnyone, kAuditAction},
                                 [read](const Ctx& c, const records::AddressDTO& dto) {
                                   return usecases::send_diagnostic_read(c, dto.nozzle_id, read);
                                 });
  }
  answer<records::ProtocolDTO>(
      router, {"get_protocol_capabilities", app::ReplyForm::Envelope},
      [](app::Invocation&, const records::ProtocolDTO& dto) {
        return types::Result<records::ProtocolCapabilities>(records::protocol_capabilities(dto.protocol));
      });
}

}  // namespace

void register_dispenser_commands(app::Router& router) {
  // Answered in the router.
  command(router, {"get_dispensers", ctx::kLoggedIn, kNoAudit}, [](const Ctx& c) {
    std::fputs("Command received: get_dispensers\n", stdout);
    std::fflush(stdout);
    return types::Result<std::vector<records::DispenserEntity>>(ctx::list_dispensers(c));
  });
  command(router, {"get_all_dispensers", ctx::kAdministrator, kAuditAction},
          [](const Ctx& c) { return usecases::get_all_dispensers(c.store()); });
  command<DispenserDTO>(router, {"save_dispenser", ctx::kAdministratorOrManager, kAuditData},
                        [](const Ctx& c, const DispenserDTO& dto) -> Result<records::DispenserEntity> {
                          return usecases::save_dispenser(c, dto, DORVANT_TRY(change_stamp(c)));
                        });
  command<IdDTO>(router, {"delete_dispenser", ctx::kAdministratorOrManager, kAuditData},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::delete_dispenser(c, dto.id, row_time_now(c)); });
  command<IdDTO>(
      router, {"restore_dispenser", ctx::kAdministratorOrManager, kAuditData},
      [](const Ctx& c, const IdDTO& dto) { return usecases::restore_dispenser(c, dto.id, row_time_now(c)); });
  command<IdDTO>(router, {"delete_dispenser_permanent", ctx::kAdministrator, kAuditData},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::delete_dispenser_permanent(c, dto.id); });

  command<IdDTO>(router, {"get_nozzles", ctx::kAdministratorOrManager, kAuditAction},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::get_nozzles(c.store(), dto.id); });
  command(router, {"get_all_nozzles", ctx::kAdministrator, kAuditAction},
          [](const Ctx& c) { return usecases::get_all_nozzles(c.store()); });
  command<NozzleDTO>(router, {"save_nozzle", ctx::kAdministratorOrManager, kAuditData},
                     [](const Ctx& c, const NozzleDTO& dto) -> Result<records::NozzleEntity> {
                       return usecases::save_nozzle(c, dto, DORVANT_TRY(change_stamp(c)));
                     });
  command<IdDTO>(router, {"delete_nozzle", ctx::kAdministratorOrManager, kAuditData},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::delete_nozzle(c, dto.id, row_time_now(c)); });
  command<IdDTO>(router, {"restore_nozzle", ctx::kAdministratorOrManager, kAuditAction},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::restore_nozzle(c, dto.id, row_time_now(c)); });
  command<IdDTO>(router, {"delete_nozzle_permanent", ctx::kAdministrator, kAuditAction},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::delete_nozzle_permanent(c, dto.id); });
  register_diagnostic_reads(router);
}

}  // namespace dorvant::ipc
