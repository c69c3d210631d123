/*
 * Carries dispenser commands from their callers to the port layer and keeps the checks around
 * them. A command enters send_dispenser_command, which looks up the protocol of the nozzle's port,
 * then passes the capability check and is routed; select_nozzle, stop_fueling and
 * clear_dispenser_error do their own state handling before joining that path. Dispenser records
 * are shared state reached through entries, and the functions that send let their entry go out of
 * scope first. The rest computes preset units and limits and helps with nozzle records and error
 * codes.
 */
#include "usecases/equipment/dispenser_command_dispatch.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "repositories/equipment/equipment_errors.hpp"
#include "usecases/fuelling/fueling_nozzle_state.hpp"
#include "usecases/usecases_log.hpp"
#include "station/dispenser_ops.hpp"
#include "station/dispenser_routing.hpp"
#include "station/event_hub.hpp"
#include "station/shared_state.hpp"
#include "shared/host/app_handle.hpp"

namespace dorvant::usecases {

namespace {

using K = station::DispenserCommandKind;
using Caps = records::ProtocolCapabilities;
using records::DispenserProtocolType;
using types::AppError;
using types::Decimal;

// Every command in declaration order: its name and the capability member that stands for it.
struct CommandRow {
  std::string_view name;
  bool Caps::*member;
};
// Indexed by the numeric value of the command kind, so the rows must keep the enum's order; a
// swapped pair would still compile and check the wrong capability. Related commands may share a
// member: AskControl and ReturnControl both stand under control_handover.
constexpr std::array<CommandRow, 36> kCommands{{
    {"WritePrice", &Caps::write_price},
    {"ReadPrice", &Caps::read_price},
    {"WriteSolenoid", &Caps::write_solenoid},
    {"ReadSolenoid", &Caps::read_solenoid},
    {"WriteDencity", &Caps::write_density},
    {"ReadDencity", &Caps::read_density},
    {"ReadPressure", &Caps::pressure},
    {"ReadFlow", &Caps::flow},
    {"PresetAmount", &Caps::preset_amount},
    {"PresetVolume", &Caps::preset_volume},
    {"ReadFueling", &Caps::realtime_data},
    {"GetStatus", &Caps::status_poll},
    {"ReadTotal", &Caps::total_counters},
    {"ReadShiftTotal", &Caps::shift_totals},
    {"StartFueling", &Caps::start_fueling},
    {"StopFueling", &Caps::stop_fueling},
    {"AskControl", &Caps::control_handover},
    {"ReturnControl", &Caps::control_handover},
    {"ClearShiftTotal", &Caps::clear_shift_totals},
    {"PauseFueling", &Caps::pause_resume},
    {"ResumeFueling", &Caps::pause_resume},
    {"SelectNozzle", &Caps::select_nozzle},
    {"ReadPreset", &Caps::keyboard_preset},
    {"ReadCardId", &Caps::card_from_keypad},
    {"ReadErrorCode", &Caps::error_codes},
    {"ReadId", &Caps::read_dispenser_id},
    {"ResetKbPresetFlag", &Caps::keyboard_preset},
    {"ResetErrorFlag", &Caps::reset_error_flag},
    {"CloseTransaction", &Caps::transaction_close},
    {"ReadMoneyTotalizer", &Caps::separate_totalizers},
    {"ReadVolumeTotalizer", &Caps::separate_totalizers},
    {"ReadConfig", &Caps::config_query},
    {"ReadTransaction", &Caps::transaction_data},
    {"ReadSoftwareVersion", &Caps::software_version},
    {"ReadVolumeUnit", &Caps::volume_unit},
    {"ReadAllTotals", &Caps::all_nozzle_totals},
}};
// ReadAllTotals must stay the last enumerator: its value 35 plus one matches the 36 rows, and a
// command inserted before it stops the build until the table grows.
static_assert(static_cast<std::size_t>(K::ReadAllTotals) + 1 == kCommands.size());

constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// value × 100 to the nearest whole number, ties to even, when it fits 32 bits.
std::optional<std::uint32_t> hundredths(const Decimal& value) {
  // The largest exact value that fits is 42949672.95, which gives 4294967295; 42949672.96 is one
  // unit too many and yields nullopt.
  const auto units = value.to_scaled_u64(2, types::RoundingMode::HalfEven);
  if (!units || *units > kU32Max) return std::nullopt;
  return static_cast<std::uint32_t>(*units);
}

// Brings limits from the port layer back to decimals: 5000 becomes 50.00. The dereference relies
// on from_parts accepting any 32-bit count at scale 2.
Decimal from_hundredths(std::uint32_t units) { return *Decimal::from_parts(units, 2); }

// Without a port there is no protocol: sending then fails, while stop_fueling and
// clear_other_nozzle_orders skip their protocol rule.
std::optional<DispenserProtocolType> protocol_of(const records::DispenserEntity& d) {
  if (!d.port) return std::nullopt;
  return d.port->protocol;
}

bool default_protocol(DispenserProtocolType p) {
  return p == DispenserProtocolType::BlueSky || p == DispenserProtocolType::Korvane;
}

AppError dispenser_not_found() { return AppError::Dispenser(error_codes::kDispenserNotFound); }

}  // namespace

bool Caps::*capability_member(station::DispenserCommandKind kind) {
  return kCommands[static_cast<std::size_t>(kind)].member;
}

std::string command_debug_text(const station::DispenserCommand& command) {
  std::string out(kCommands[static_cast<std::size_t>(command.kind)].name);
  switch (command.kind) {
    case K::PresetAmount:
    case K::PresetVolume:
      return out + "(" + std::to_string(command.first) + ", " + std::to_string(command.second) + ")";
    case K::WritePrice:
    case K::WriteSolenoid:
    case K::WriteDencity:
    case K::CloseTransaction:
      return out + "(" + std::to_string(command.first) + ")";
    default:
      return out;
  }
}

types::Result<void> check_command_supported(DispenserProtocolType protocol, const station::DispenserCommand& command) {
  // The pointer to member picks one flag from the protocol's record, so a new command needs a
  // table row and not another branch here.
  if (records::protocol_capabilities(protocol).*capability_member(command.kind)) return {};
  usecases_logger()->warn("command refused: {} is not declared for {}", command_debug_text(command),
                          types::enum_name(protocol));
  return std::unexpected(AppError::Validation(error_codes::kCommandNotSupportedByProtocol));
}

types::Result<void> send_command_for_protocol(const station::CommandContext& ctx, DispenserProtocolType protocol,
                                              const std::string& nozzle_id, station::DispenserCommand command) {
  DORVANT_TRY(check_command_supported(protocol, command));
  // An undeliverable command is logged by the routing layer; the caller learns of the pump's
  // answer, not of the hand-over.
  (void)station::route_dispenser_command(ctx, station::NozzleTarget{nozzle_id, command});
  return {};
}

types::Result<void> send_dispenser_command(const station::CommandContext& ctx, const std::string& nozzle_id,
                                           station::DispenserCommand command) {
  std::optional<DispenserProtocolType> protocol;
  // The entry lives only for this if statement, so the record is released before the command is
  // routed. A missing dispenser and one without a port both leave protocol empty and end in the
  // same error.
  if (auto entry = station::find_dispenser_by_nozzle(ctx, nozzle_id)) protocol = protocol_of(**entry);
  if (!protocol) return std::unexpected(dispenser_not_found());
  // A price goes to the pump only while the till knows the nozzle's count (write_nozzle_price).
  if (command.kind == K::WritePrice) {
    // Checked here as well, because this branch returns without going through
    // send_command_for_protocol and its check.
    DORVANT_TRY(check_command_supported(*protocol, command));
    return write_nozzle_price(ctx, nozzle_id, *protocol, command);
  }
  return send_command_for_protocol(ctx, *protocol, nozzle_id, command);
}

types::Result<PresetUnits> compute_preset_units(const Decimal& value, const Decimal& price) {
  // A zero price is accepted but a zero value is not. Signs are settled before scaling to unsigned
  // units: a value of 20 at a price of 12500 gives 2000 and 1250000.
  if (value.signum() <= 0 || price.signum() < 0)
    return std::unexpected(AppError::Validation(error_codes::kPresetInvalid));
  const auto value_units = hundredths(value);
  const auto price_units = hundredths(price);
  if (!value_units || !price_units) return std::unexpected(AppError::Validation(error_codes::kPresetTooLarge));
  return PresetUnits{*value_units, *price_units};
}

AppError select_nozzle_refusal(bool fueling) {
  return AppError::Dispenser(fueling ? "dispenser_is_fueling" : "nozzle_is_lifted");
}

types::Result<void> select_nozzle(const station::CommandContext& ctx, const std::string& nozzle_id) {
  // The state is copied out so that the entry is gone before send_dispenser_command looks the same
  // record up again.
  records::DispenserFuelingState state;
  {
    auto entry = station::find_dispenser_by_nozzle(ctx, nozzle_id);
    if (!entry) return std::unexpected(dispenser_not_found());
    state = (*entry)->fueling_state;
  }
  const bool busy = state.pause || state.start;
  if (!state.nozzle_down || busy) return std::unexpected(select_nozzle_refusal(state.nozzle_down && busy));
  return send_dispenser_command(ctx, nozzle_id, {K::SelectNozzle});
}

types::Result<void> stop_fueling(const station::CommandContext& ctx, const std::string& nozzle_id) {
  if (auto entry = station::find_dispenser_by_nozzle(ctx, nozzle_id)) {
    auto& d = **entry;
    // The note is written before the stop is sent, so it is already in place when the pump
    // answers. It stays even if sending is then refused, and a nozzle without an order leaves an
    // earlier note as it was.
    if (const auto p = protocol_of(d); p && default_protocol(*p)) {
      const auto n = std::ranges::find_if(d.nozzles, [&](const auto& z) { return z.id == nozzle_id; });
      if (n != d.nozzles.end() && n->fueling_order_id) d.no_auto_start_order_id = n->fueling_order_id;
    }
  }
  return send_dispenser_command(ctx, nozzle_id, {K::StopFueling});
}

std::optional<std::string> no_auto_start_order(const station::CommandContext& ctx, const std::string& dispenser_id) {
  const auto d = ctx.dispensers().get(dispenser_id);
  return d ? d->no_auto_start_order_id : std::nullopt;
}

types::Result<void> clear_dispenser_error(const station::CommandContext& ctx, const std::string& dispenser_id) {
  std::vector<std::string> nozzle_ids;
  records::DispenserEntity copy;
  {
    // Everything needed later is collected under this one write entry: the ids, because sending
    // looks the dispenser up again, and a copy taken after the error is emptied, so the published
    // record shows it cleared.
    auto entry = ctx.dispensers().write(dispenser_id);
    if (!entry) return std::unexpected(dispenser_not_found());
    (*entry)->error.reset();
    for (const auto& n : (*entry)->nozzles) {
      if (n.id) nozzle_ids.push_back(*n.id);
    }
    copy = **entry;
  }
  // Only the default protocol resets the flag; the other pumps' refusals are logged and skipped.
  for (const auto& id : nozzle_ids) (void)send_dispenser_command(ctx, id, {K::ResetErrorFlag});
  station::emit_hub_event(ctx.app(), records::hub::Dispenser{std::move(copy)});
  return {};
}

types::Result<records::PresetLimits> preset_limits_for_nozzle(const station::CommandContext& ctx,
                                                              const std::string& nozzle_id) {
  // The record stays held while the port layer is asked: dispenser first, ports second.
  auto entry = station::find_dispenser_by_nozzle(ctx, nozzle_id);
  if (!entry) return std::unexpected(AppError::Dispenser("Dispenser not found"));
  const auto& d = **entry;
  Decimal price;
  const auto n = std::ranges::find_if(d.nozzles, [&](const auto& z) { return z.id == nozzle_id; });
  // The price is reached through the nozzle's tank and product; when either is absent it keeps its
  // default.
  if (n != d.nozzles.end() && n->tank && n->tank->product) price = n->tank->product->sale_price;

  std::optional<Decimal> chosen;
  std::optional<records::PresetLimitReason> reason;
  const auto consider = [&](std::optional<Decimal> candidate, records::PresetLimitReason why) {
    // The strict comparison keeps the earlier candidate on a tie. With a setting of 60, a price
    // limit of 50 and a protocol maximum of 50, the result is 50 with the reason Price.
    if (candidate && (!chosen || *candidate < *chosen)) {
      chosen = candidate;
      reason = why;
    }
  };
  // A setting of zero or less counts as no setting; otherwise it would win as the smallest.
  if (d.max_single_volume && d.max_single_volume->signum() > 0) {
    consider(d.max_single_volume, records::PresetLimitReason::Setting);
  }
  if (price.signum() > 0) {
    // A price too large for 32 bits drops this candidate and does not fail the query.
    if (const auto units = hundredths(price)) {
      const auto limit = station::protocol_price_limit(ctx, nozzle_id, *units);
      if (limit) consider(from_hundredths(*limit), records::PresetLimitReason::Price);
    }
  }
  if (const auto limits = station::protocol_preset_limits(ctx, nozzle_id)) {
    consider(from_hundredths(limits->max), records::PresetLimitReason::Protocol);
  }
  return records::make_preset_limits(chosen, reason, price);
}

void clear_other_nozzle_orders(records::DispenserEntity& dispenser, std::uint8_t address) {
  if (protocol_of(dispenser) != DispenserProtocolType::Sanki) return;
  for (auto& n : dispenser.nozzles) {
    if (n.address != address) n.fueling_order_id.reset();
  }
}

records::NozzleEntity* find_nozzle_by_address(records::DispenserEntity& dispenser, std::uint8_t address) {
  const auto n = std::ranges::find_if(dispenser.nozzles, [&](const auto& z) { return z.address == address; });
  // Points into the dispenser's own nozzle list, so it is valid only while that record lives and
  // its list is not changed in size.
  return n == dispenser.nozzles.end() ? nullptr : &*n;
}

Decimal positive_or_default(const std::optional<Decimal>& candidate, const Decimal& fallback) {
  return candidate && candidate->signum() > 0 ? *candidate : fallback;
}

AppError full_tank_error(FullTankRefusal refusal) {
  switch (refusal) {
    case FullTankRefusal::LimitNotSet:
      return AppError::Validation(error_codes::kFullTankLimitNotSet);
    case FullTankRefusal::MaxUnknown:
      return AppError::Validation(error_codes::kFullTankMaxUnknown);
    case FullTankRefusal::NothingLeft:
      // NothingLeft shares the return after the switch, which also answers for a value outside the
      // enumerators.
      break;
  }
  return AppError::Validation(error_codes::kFullTankNothingLeft);
}

}  // namespace dorvant::usecases
