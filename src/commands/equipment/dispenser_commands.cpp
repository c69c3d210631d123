#include "commands/equipment/dispenser_commands.hpp"
#include "shared/logging/console.hpp"

#include <cstdio>

#include "commands/command.hpp"
#include "commands/stamps.hpp"
#include "usecases/equipment/dispenser_usecases.hpp"
#include "usecases/fuelling/fueling_flow_bound.hpp"
#include "station/dispenser_ops.hpp"

namespace dorvant::commands {

template <class T>
using Result = types::Result<T>;

namespace {

using Ctx = station::CommandContext;
using records::DispenserDTO;
using records::IdDTO;
using records::NozzleDTO;

// The pump reads of the diagnostics dialog: queued for the nozzle's port, answered at once.
void register_diagnostic_reads(commands::Router& router) {
  using K = station::DispenserCommandKind;
  static constexpr std::pair<std::string_view, K> kReads[] = {
      {"read_config", K::ReadConfig},
      {"read_software_version", K::ReadSoftwareVersion},
      {"read_volume_unit", K::ReadVolumeUnit},
      {"read_all_totals", K::ReadAllTotals},
      {"read_money_totalizer", K::ReadMoneyTotalizer},
      {"read_volume_totalizer", K::ReadVolumeTotalizer},
  };
  for (const auto& [name, read] : kReads) {
    command<records::AddressDTO>(router, {name, station::kAnyone, kAuditAction},
                                 [read](const Ctx& c, const records::AddressDTO& dto) {
                                   return usecases::send_diagnostic_read(c, dto.nozzle_id, read);
                                 });
  }
  answer<records::ProtocolDTO>(
      router, {"get_protocol_capabilities", commands::ReplyForm::Envelope},
      [](commands::Invocation&, const records::ProtocolDTO& dto) {
        return types::Result<records::ProtocolCapabilities>(records::protocol_capabilities(dto.protocol));
      });
}

}  // namespace

void register_dispenser_commands(commands::Router& router) {
  // Answered in the router.
  command(router, {"get_dispensers", station::kLoggedIn, kNoAudit}, [](const Ctx& c) {
    logging::print_out("Command received: get_dispensers");
    return types::Result<std::vector<records::DispenserEntity>>(station::list_dispensers(c));
  });
  command(router, {"get_all_dispensers", station::kAdministrator, kAuditAction},
          [](const Ctx& c) { return usecases::get_all_dispensers(c.store()); });
  command<DispenserDTO>(router, {"save_dispenser", station::kAdministratorOrManager, kAuditData},
                        [](const Ctx& c, const DispenserDTO& dto) -> Result<records::DispenserEntity> {
                          return usecases::save_dispenser(c, dto, DORVANT_TRY(change_stamp(c)));
                        });
  command<IdDTO>(
      router, {"delete_dispenser", station::kAdministratorOrManager, kAuditData},
      [](const Ctx& c, const IdDTO& dto) { return usecases::delete_dispenser(c, dto.id, c.clock().now_utc()); });
  command<IdDTO>(
      router, {"restore_dispenser", station::kAdministratorOrManager, kAuditData},
      [](const Ctx& c, const IdDTO& dto) { return usecases::restore_dispenser(c, dto.id, c.clock().now_utc()); });
  command<IdDTO>(router, {"delete_dispenser_permanent", station::kAdministrator, kAuditData},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::delete_dispenser_permanent(c, dto.id); });

  command<IdDTO>(router, {"get_nozzles", station::kAdministratorOrManager, kAuditAction},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::get_nozzles(c.store(), dto.id); });
  command(router, {"get_all_nozzles", station::kAdministrator, kAuditAction},
          [](const Ctx& c) { return usecases::get_all_nozzles(c.store()); });
  command<NozzleDTO>(router, {"save_nozzle", station::kAdministratorOrManager, kAuditData},
                     [](const Ctx& c, const NozzleDTO& dto) -> Result<records::NozzleEntity> {
                       return usecases::save_nozzle(c, dto, DORVANT_TRY(change_stamp(c)));
                     });
  command<IdDTO>(
      router, {"delete_nozzle", station::kAdministratorOrManager, kAuditData},
      [](const Ctx& c, const IdDTO& dto) { return usecases::delete_nozzle(c, dto.id, c.clock().now_utc()); });
  command<IdDTO>(
      router, {"restore_nozzle", station::kAdministratorOrManager, kAuditAction},
      [](const Ctx& c, const IdDTO& dto) { return usecases::restore_nozzle(c, dto.id, c.clock().now_utc()); });
  command<IdDTO>(router, {"delete_nozzle_permanent", station::kAdministrator, kAuditAction},
                 [](const Ctx& c, const IdDTO& dto) { return usecases::delete_nozzle_permanent(c, dto.id); });
  // The nozzle's flow bound of its own (whole litres a minute; null: the default again), which its
  // totaliser readings are held to; the reply is the bound in effect.
  using FlowBoundArgs = Flat<std::string, std::optional<std::int64_t>>;
  command<FlowBoundArgs>(router,
                         {.name = "save_nozzle_flow_bound",
                          .access = station::kAdministratorOrManager,
                          .audit = kAuditData,
                          .keys = {"nozzleId", "litresPerMinute"}},
                         [](const Ctx& c, const std::string& nozzle_id, std::optional<std::int64_t> litres_per_minute) {
                           return usecases::save_nozzle_flow_bound(c.store(), nozzle_id, litres_per_minute,
                                                                   c.clock().now_utc());
                         });
  using NozzleId = Flat<std::string>;
  command<NozzleId>(
      router,
      {.name = "get_nozzle_flow_bound",
       .access = station::kAdministratorOrManager,
       .audit = kAuditAction,
       .keys = {"nozzleId"}},
      [](const Ctx& c, const std::string& nozzle_id) { return usecases::get_nozzle_flow_bound(c.store(), nozzle_id); });
  register_diagnostic_reads(router);
}

}  // namespace dorvant::commands
