/*
 * Registers the commands that drive the pumps. Most take one path: the lambda receives a record
 * naming a nozzle, builds a dispenser command from a kind and perhaps a value, and hands it to
 * send_dispenser_command. Commands without a value come from a table walked by one loop, and those
 * with a value are registered one by one. Starting, stopping, nozzle selection, preset limits and
 * error clearing go to use cases of their own.
 */
#include "commands/fuelling/fueling_commands.hpp"

#include "commands/command.hpp"
#include "usecases/equipment/dispenser_command_dispatch.hpp"
#include "usecases/fuelling/fueling_start.hpp"
#include "usecases/orders/order_creation.hpp"

namespace dorvant::commands {

template <class T>
using Result = types::Result<T>;

namespace {

using Ctx = station::CommandContext;
using K = station::DispenserCommandKind;

// What a successful call answers with: the value true, or nothing. It has no effect on the command
// sent to the pump.
enum class Payload { True, Null };

// A command that names a nozzle and queues one command without a value.
struct NozzleCommand {
  std::string_view name;
  K kind;
  station::Access access;
  AuditLine audit;
  Payload payload;
};

constexpr station::Access kRead = station::kAnyone;
constexpr station::Access kChange = station::kLoggedIn;

// A new row here is enough to register a command. Rows open to anyone are audited with
// kAuditAction and rows that need a login with kAuditData, so keep the two columns in step. The
// names are what callers ask for, so a spelling such as "read_dencity" can change only together
// with them.
constexpr NozzleCommand kNozzleCommands[] = {
    {"return_control", K::ReturnControl, kChange, kAuditData, Payload::True},
    {"ask_control", K::AskControl, kChange, kAuditData, Payload::True},
    {"read_shift_total", K::ReadShiftTotal, kRead, kAuditAction, Payload::True},
    {"read_total", K::ReadTotal, kRead, kAuditAction, Payload::True},
    {"read_fueling", K::ReadFueling, kRead, kAuditAction, Payload::True},
    {"read_solenoid", K::ReadSolenoid, kRead, kAuditAction, Payload::True},
    {"read_price", K::ReadPrice, kRead, kAuditAction, Payload::True},
    {"pause_fueling", K::PauseFueling, kChange, kAuditData, Payload::Null},
    {"resume_fueling", K::ResumeFueling, kChange, kAuditData, Payload::Null},
    {"clear_shift_total", K::ClearShiftTotal, kChange, kAuditData, Payload::True},
    {"read_transaction", K::ReadTransaction, kRead, kAuditAction, Payload::True},
    {"read_dencity", K::ReadDencity, kRead, kAuditAction, Payload::True},
    {"read_flow", K::ReadFlow, kRead, kAuditAction, Payload::True},
    {"read_pressure", K::ReadPressure, kRead, kAuditAction, Payload::True},
    {"reset_error_flag", K::ResetErrorFlag, kChange, kAuditData, Payload::True},
    {"reset_kb_preset_flag", K::ResetKbPresetFlag, kChange, kAuditData, Payload::True},
    {"read_id", K::ReadId, kRead, kAuditAction, Payload::True},
    {"read_error_code", K::ReadErrorCode, kRead, kAuditAction, Payload::True},
    {"read_card_id", K::ReadCardId, kRead, kAuditAction, Payload::True},
    {"read_preset", K::ReadPreset, kRead, kAuditAction, Payload::True},
};

// Gives an empty success the value true; an error leaves through DORVANT_TRY before that and
// reaches the caller unchanged.
Result<bool> sent(Result<void> outcome) {
  DORVANT_TRY(std::move(outcome));
  return true;
}

void register_nozzle_commands(commands::Router& router) {
  for (const auto& row : kNozzleCommands) {
    const Command<records::AddressDTO> spec{row.name, row.access, row.audit};
    // The branches return different types, Result<void> and Result<bool>. A lambda's return type
    // is fixed at compile time while the payload is known only at run time, so one shared lambda
    // cannot serve both.
    if (row.payload == Payload::Null) {
      // The kind is copied into the handler because the handler is called after this loop has
      // ended.
      command<records::AddressDTO>(router, spec, [kind = row.kind](const Ctx& c, const records::AddressDTO& dto) {
        return usecases::send_dispenser_command(c, dto.nozzle_id, {kind});
      });
    } else {
      command<records::AddressDTO>(router, spec, [kind = row.kind](const Ctx& c, const records::AddressDTO& dto) {
        return sent(usecases::send_dispenser_command(c, dto.nozzle_id, {kind}));
      });
    }
  }
}

// Commands carrying a value, copied into the pump command unchanged.
void register_value_commands(commands::Router& router) {
  using records::PresetDTO;
  // The first pair is spelled out to fix the element type of the list; the second, in plain
  // braces, is converted to it.
  for (const auto& [name, kind] : {std::pair{"preset_volume", K::PresetVolume}, {"preset_amount", K::PresetAmount}}) {
    command<PresetDTO>(router, {name, kChange, kAuditData}, [kind](const Ctx& c, const PresetDTO& dto) {
      // The kind alone tells how the value is read: 20 is a volume under PresetVolume and an
      // amount under PresetAmount. The price goes along in both cases.
      return sent(usecases::send_dispenser_command(c, dto.nozzle_id, {kind, dto.value, dto.price}));
    });
  }
  command<records::SetPriceDTO>(
      router, {"write_price", kChange, kAuditData}, [](const Ctx& c, const records::SetPriceDTO& dto) {
        return sent(usecases::send_dispenser_command(c, dto.nozzle_id, {K::WritePrice, dto.price}));
      });
  command<records::SetSolenoidDTO>(
      router, {"write_solenoid", kChange, kAuditData}, [](const Ctx& c, const records::SetSolenoidDTO& dto) {
        return sent(usecases::send_dispenser_command(c, dto.nozzle_id, {K::WriteSolenoid, dto.value}));
      });
  command<records::SetDencityDTO>(
      router, {"write_dencity", kChange, kAuditData}, [](const Ctx& c, const records::SetDencityDTO& dto) {
        return sent(usecases::send_dispenser_command(c, dto.nozzle_id, {K::WriteDencity, dto.dencity}));
      });
  // Audited with kAuditAction, whereas the other value commands use kAuditData.
  command<records::CloseTransactionDTO>(
      router, {"close_transaction", kChange, kAuditAction}, [](const Ctx& c, const records::CloseTransactionDTO& dto) {
        return sent(usecases::send_dispenser_command(c, dto.nozzle_id, {K::CloseTransaction, dto.snr}));
      });
}

}  // namespace

void register_fueling_commands(commands::Router& router) {
  command<records::DispenserStartDTO>(router, {"start_fueling", kChange, kAuditData},
                                      [](const Ctx& c, const records::DispenserStartDTO& dto) {
                                        // The start hands its whole record to the use case,
                                        // together with the stored hold targets, instead of
                                        // building a dispenser command here.
                                        return usecases::start_fueling(c, dto, usecases::stored_hold_targets());
                                      });
  register_nozzle_commands(router);
  register_value_commands(router);
  // kRead stands here for the access level only. The command does change the pump's state, and so
  // keeps kAuditData like the changing rows.
  command<records::AddressDTO>(
      router, {"stop_fueling", kRead, kAuditData},
      [](const Ctx& c, const records::AddressDTO& dto) { return usecases::stop_fueling(c, dto.nozzle_id); });
  command<records::AddressDTO>(
      router, {"select_nozzle", kChange, kAuditData},
      [](const Ctx& c, const records::AddressDTO& dto) { return usecases::select_nozzle(c, dto.nozzle_id); });
  command<records::AddressDTO>(router, {"get_preset_limits", kRead, kNoAudit},
                               [](const Ctx& c, const records::AddressDTO& dto) {
                                 return usecases::preset_limits_for_nozzle(c, dto.nozzle_id);
                               });
  // The id goes to the use case as that of a dispenser, not of a nozzle as in the AddressDTO rows.
  command<records::IdDTO>(router, {"clear_error", kChange, kAuditData}, [](const Ctx& c, const records::IdDTO& dto) {
    return usecases::clear_dispenser_error(c, dto.id);
  });
}

}  // namespace dorvant::commands
