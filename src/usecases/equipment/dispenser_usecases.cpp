#include "usecases/equipment/dispenser_usecases.hpp"

#include <SQLiteCpp/Database.h>

#include <algorithm>

#include "devices/dispenser_serial/dispenser_errors.hpp"
#include "repositories/equipment/equipment_errors.hpp"
#include "usecases/equipment/dispenser_addressing.hpp"
#include "usecases/ev/ev_price_push.hpp"
#include "usecases/fuelling/fueling_nozzle_state.hpp"
#include "usecases/usecases_log.hpp"
#include "repositories/catalogue/price_repository.hpp"
#include "repositories/catalogue/product_repository.hpp"
#include "repositories/equipment/dispenser_port_repository.hpp"
#include "repositories/equipment/dispenser_repository.hpp"
#include "repositories/equipment/nozzle_repository.hpp"
#include "repositories/fuelling/fueling_arming_repository.hpp"
#include "station/dispenser_ops.hpp"
#include "station/dispenser_routing.hpp"
#include "station/port_reload.hpp"
#include "shared/logging/console.hpp"
#include "shared/types/json_kinds.hpp"

namespace dorvant::usecases {

namespace repo = repositories;
using records::DispenserEntity;
using records::DispenserType;
using records::NozzleEntity;

namespace {

bool nozzle_busy(const NozzleEntity& n) { return n.fueling_order_id.has_value(); }

// What the map's entry learnt from the pump and the till, carried into the freshly loaded record.
void keep_runtime(const DispenserEntity& running, DispenserEntity& fresh) {
  fresh.selected_nozzle_id = running.selected_nozzle_id;
  fresh.fueling_state = running.fueling_state;
  fresh.error = running.error;
  fresh.settling = running.settling;
  for (auto& n : fresh.nozzles) {
    const auto same = std::ranges::find_if(running.nozzles, [&](const NozzleEntity& r) { return r.id == n.id; });
    if (same != running.nozzles.end()) n.fueling_order_id = same->fueling_order_id;
  }
}

// Puts the stored dispenser into the map, keeping the run-time state of the entry it replaces.
void put_dispenser(const station::CommandContext& ctx, DispenserEntity fresh) {
  const std::string id = *fresh.id;
  std::vector<std::string> nozzle_ids;
  nozzle_ids.reserve(fresh.nozzles.size());
  for (const auto& n : fresh.nozzles) nozzle_ids.push_back(*n.id);
  if (auto entry = ctx.dispensers().write(id)) {
    keep_runtime(**entry, fresh);
    **entry = std::move(fresh);
  } else {
    ctx.dispensers().insert(id, std::move(fresh));
  }
  ctx.nozzle_index().with([&](auto& index) {
    for (const auto& n : nozzle_ids) index[n] = id;
  });
  station::request_port_reload(ctx);
}

// Puts the stored nozzle into its dispenser's list (replacing the one with its id, keeping its
// fuelling order, or appending it); a nozzle moved from another dispenser leaves that one.
void put_nozzle(const station::CommandContext& ctx, NozzleEntity fresh) {
  const std::string id = *fresh.id;
  const auto previous = ctx.nozzle_index().with([&](auto& index) {
    std::optional<std::string> before;
    if (const auto it = index.find(id); it != index.end()) before = it->second;
    index[id] = fresh.dispenser_id;
    return before;
  });
  if (previous && *previous != fresh.dispenser_id) {
    if (auto old = ctx.dispensers().write(*previous)) {
      std::erase_if((*old)->nozzles, [&](const NozzleEntity& n) { return n.id == id; });
    }
  }
  if (auto entry = ctx.dispensers().write(fresh.dispenser_id)) {
    auto& nozzles = (*entry)->nozzles;
    const auto same = std::ranges::find_if(nozzles, [&](const NozzleEntity& n) { return n.id == id; });
    if (same != nozzles.end()) {
      fresh.fueling_order_id = same->fueling_order_id;
      *same = std::move(fresh);
    } else {
      nozzles.push_back(std::move(fresh));
    }
  }
  station::request_port_reload(ctx);
}

Result<void> refuse_dispenser_in_use(const station::CommandContext& ctx, std::string_view id) {
  const auto running = ctx.dispensers().get(std::string(id));
  if (running && pour_under_way(*running)) return std::unexpected(err_fueling_in_progress());
  return {};
}

Result<void> refuse_nozzle_in_use(const station::CommandContext& ctx, std::string_view id) {
  if (auto entry = station::find_dispenser_by_nozzle(ctx, std::string(id))) {
    for (const auto& n : (*entry)->nozzles) {
      if (n.id == id && nozzle_busy(n)) return std::unexpected(err_fueling_in_progress());
    }
  }
  return {};
}

// The base addresses of the other fuel dispensers the map holds on the port.
std::vector<std::uint8_t> other_base_addresses(const station::CommandContext& ctx, const records::DispenserDTO& dto) {
  std::vector<std::uint8_t> out;
  for (const auto& d : ctx.dispensers().values()) {
    if (d.port_id == dto.port_id && d.dispenser_type != DispenserType::EvCharger && d.id != dto.id)
      out.push_back(d.base_address);
  }
  return out;
}

// The addresses of the nozzles of the other fuel dispensers the map holds on the port.
AddressSet port_nozzle_addresses(const station::CommandContext& ctx, const DispenserEntity& own,
                                 const std::optional<std::string>& saved_id) {
  AddressSet out;
  for (const auto& d : ctx.dispensers().values()) {
    if (d.id == own.id || d.port_id != own.port_id || d.dispenser_type == DispenserType::EvCharger) continue;
    out.merge(used_nozzle_addresses(d.nozzles, saved_id));
  }
  return out;
}

Result<std::uint8_t> settle_nozzle_address(const station::CommandContext& ctx, const DispenserEntity& dispenser,
                                           const records::NozzleDTO& dto) {
  auto lease = DORVANT_TRY(ctx.store().acquire());
  const auto live = DORVANT_TRY(repo::list_nozzles(database::Conn(lease.db()), dto.dispenser_id));
  const auto used = used_nozzle_addresses(live, dto.id);
  Addressed<std::uint8_t> address;
  if (dispenser.dispenser_type == DispenserType::EvCharger) {
    address = lowest_free_nozzle_address(used);
  } else {
    if (!dispenser.port) return std::unexpected(types::AppError::Dispenser(error_codes::kDispenserWithoutPort));
    const auto protocol = dispenser.port->protocol;
    const auto on_port = protocol == records::DispenserProtocolType::Sanki
                             ? AddressSet{}
                             : port_nozzle_addresses(ctx, dispenser, dto.id);
    address = check_nozzle_address(protocol, dto.address, used, on_port);
  }
  if (!address) return std::unexpected(to_app_error(address.error()));
  return *address;
}

// Whether the protocol's capability record offers the read.
bool read_supported(const records::ProtocolCapabilities& caps, station::DispenserCommandKind read) {
  using K = station::DispenserCommandKind;
  switch (read) {
    case K::ReadConfig:
      return caps.config_query;
    case K::ReadSoftwareVersion:
      return caps.software_version;
    case K::ReadVolumeUnit:
      return caps.volume_unit;
    case K::ReadAllTotals:
      return caps.all_nozzle_totals;
    case K::ReadMoneyTotalizer:
    case K::ReadVolumeTotalizer:
      return caps.separate_totalizers;
    default:
      return false;
  }
}

}  // namespace

types::AppError err_fueling_in_progress() { return types::AppError::Dispenser(error_codes::kFuelingInProgress); }

bool pour_under_way(const DispenserEntity& dispenser) {
  return dispenser.fueling_state.start || std::ranges::any_of(dispenser.nozzles, nozzle_busy);
}

Result<std::vector<DispenserEntity>> get_all_dispensers(const database::DataStore& store) {
  return repo::load_dispensers(store, true);
}

Result<DispenserEntity> save_dispenser(const station::CommandContext& ctx, const records::DispenserDTO& dto,
                                       const sync::ChangeStamp& stamp) {
  logging::print_line(logging::Console::Out, "Saving dispenser: " + types::debug_text(dto));
  if (dto.max_single_volume && !(*dto.max_single_volume > types::Decimal()))
    return std::unexpected(types::AppError::Validation(error_codes::kMaxSingleVolumeNotPositive));
  if (dto.dispenser_type != DispenserType::EvCharger) {
    if (!dto.port_id) return std::unexpected(types::AppError::Dispenser(error_codes::kDispenserWithoutPort));
    auto lease = DORVANT_TRY(ctx.store().acquire());
    const auto port = DORVANT_TRY(repo::find_dispenser_port(database::Conn(lease.db()), *dto.port_id));
    const auto others = other_base_addresses(ctx, dto);
    if (auto checked = check_base_address(port.protocol, dto.base_address, others); !checked)
      return std::unexpected(to_app_error(checked.error()));
  }
  auto saved = DORVANT_TRY(
      ctx.store().in_transaction([&](SQLite::Database& tx) { return repo::save_dispenser(tx, dto, stamp); }));
  put_dispenser(ctx, saved);
  return saved;
}

Result<std::int64_t> delete_dispenser(const station::CommandContext& ctx, std::string_view id,
                                      const types::UtcTime& now) {
  DORVANT_TRY(refuse_dispenser_in_use(ctx, id));
  const auto live = DORVANT_TRY(get_nozzles(ctx.store(), id));
  for (const auto& n : live) {
    if (auto done = delete_nozzle(ctx, *n.id, now); !done) {
      usecases_logger()->warn("Шланг {} колонки {} не удалён: {}", *n.id, id, types::fmt_app_error(done.error()));
    }
  }
  DORVANT_TRY(ctx.store().in_transaction(
      [&](SQLite::Database& tx) { return repo::soft_delete_dispenser(tx, id, database::datetime_to_text(now)); }));
  station::remove_dispenser(ctx, std::string(id));
  return 1;
}

Result<DispenserEntity> restore_dispenser(const station::CommandContext& ctx, std::string_view id,
                                          const types::UtcTime& now) {
  auto restored = DORVANT_TRY(ctx.store().in_transaction(
      [&](SQLite::Database& tx) { return repo::restore_dispenser(tx, id, database::datetime_to_text(now)); }));
  put_dispenser(ctx, restored);
  return restored;
}

Result<std::int64_t> delete_dispenser_permanent(const station::CommandContext& ctx, std::string_view id) {
  DORVANT_TRY(refuse_dispenser_in_use(ctx, id));
  auto count = DORVANT_TRY(
      ctx.store().in_transaction([&](SQLite::Database& tx) { return repo::delete_dispenser_permanently(tx, id); }));
  station::remove_dispenser(ctx, std::string(id));
  return count;
}

Result<std::vector<NozzleEntity>> get_nozzles(const database::DataStore& store, std::string_view dispenser_id) {
  auto lease = DORVANT_TRY(store.acquire());
  return repo::list_nozzles(database::Conn(lease.db()), dispenser_id);
}

Result<std::vector<NozzleEntity>> get_all_nozzles(const database::DataStore& store) {
  return repo::list_all_nozzles(store);
}

Result<NozzleEntity> save_nozzle(const station::CommandContext& ctx, const records::NozzleDTO& dto,
                                 const sync::ChangeStamp& stamp) {
  const auto dispenser = ctx.dispensers().get(dto.dispenser_id);
  if (!dispenser) return std::unexpected(types::AppError::Dispenser(error_codes::kDispenserNotFound));
  const auto address = DORVANT_TRY(settle_nozzle_address(ctx, *dispenser, dto));
  // A nozzle moved to another tank leaves the move on its record of totaliser readings with the
  // save: a pour found past its newest reading may have been poured before the move. The answer
  // path reads its totaliser at its next poll (note_tank_moved), and the pours past that reading
  // are the new tank's. A sale armed or pouring there keeps its own product (the pump was preset
  // and prices it at that sale's), as its line says.
  bool moved = false;
  auto saved = DORVANT_TRY(ctx.store().in_transaction([&](SQLite::Database& tx) -> Result<NozzleEntity> {
    auto nozzle = DORVANT_TRY(repo::save_nozzle(tx, dto, address, stamp));
    if (nozzle.id)
      moved = DORVANT_TRY(repo::keep_nozzle_tank_move(database::Conn(tx), *nozzle.id, ctx.clock().now_utc()));
    return nozzle;
  }));
  put_nozzle(ctx, saved);
  if (moved) {
    note_tank_moved(ctx, *saved.id);
    usecases_logger()->info(
        "nozzle {} draws from tank {} now: its totaliser is read at the next poll, and the pours past that reading "
        "are that tank's",
        *saved.id, saved.tank_id.value_or("none"));
  }
  return saved;
}

Result<std::int64_t> delete_nozzle(const station::CommandContext& ctx, std::string_view id, const types::UtcTime& now) {
  DORVANT_TRY(refuse_nozzle_in_use(ctx, id));
  DORVANT_TRY(ctx.store().in_transaction(
      [&](SQLite::Database& tx) { return repo::soft_delete_nozzle(tx, id, database::datetime_to_text(now)); }));
  station::remove_nozzle_from_dispenser(ctx, std::string(id));
  return 1;
}

Result<NozzleEntity> restore_nozzle(const station::CommandContext& ctx, std::string_view id,
                                    const types::UtcTime& now) {
  auto restored = DORVANT_TRY(ctx.store().in_transaction(
      [&](SQLite::Database& tx) { return repo::restore_nozzle(tx, id, database::datetime_to_text(now)); }));
  put_nozzle(ctx, restored);
  return restored;
}

Result<std::int64_t> delete_nozzle_permanent(const station::CommandContext& ctx, std::string_view id) {
  DORVANT_TRY(refuse_nozzle_in_use(ctx, id));
  auto count = DORVANT_TRY(
      ctx.store().in_transaction([&](SQLite::Database& tx) { return repo::delete_nozzle_permanently(tx, id); }));
  station::remove_nozzle_from_dispenser(ctx, std::string(id));
  return count;
}

Result<bool> send_diagnostic_read(const station::CommandContext& ctx, const std::string& nozzle_id,
                                  station::DispenserCommandKind read) {
  std::optional<records::DispenserProtocolType> protocol;
  if (auto entry = station::find_dispenser_by_nozzle(ctx, nozzle_id)) {
    if ((*entry)->port) protocol = (*entry)->port->protocol;
  }
  if (!protocol) return std::unexpected(types::AppError::Dispenser(error_codes::kDispenserNotFound));
  if (!read_supported(records::protocol_capabilities(*protocol), read)) {
    usecases_logger()->warn("command refused: {} is not declared for {}", static_cast<int>(read),
                            types::enum_name(*protocol));
    return std::unexpected(types::AppError::Validation(error_codes::kCommandNotSupportedByProtocol));
  }
  // A read the port task can no longer take is dropped: the answer simply never comes.
  (void)station::route_dispenser_command(ctx, station::NozzleTarget{nozzle_id, station::DispenserCommand{read}});
  return true;
}

// ---- Rows the central server wrote ----

namespace {

// The nozzle as the running dispensers hold it, when they do.
std::optional<NozzleEntity> running_nozzle(const station::CommandContext& ctx, const std::string& id) {
  auto entry = station::find_dispenser_by_nozzle(ctx, id);
  if (!entry) return std::nullopt;
  const auto& nozzles = (*entry)->nozzles;
  const auto found = std::ranges::find_if(nozzles, [&](const NozzleEntity& n) { return n.id == id; });
  if (found == nozzles.end()) return std::nullopt;
  return *found;
}

Result<void> take_received_nozzle(const station::CommandContext& ctx, const std::string& id) {
  const auto running = running_nozzle(ctx, id);
  auto stored = DORVANT_TRY([&]() -> Result<std::optional<NozzleEntity>> {
    auto lease = DORVANT_TRY(ctx.store().acquire());
    return repo::find_nozzle(database::Conn(lease.db()), id);
  }());
  if (!stored || stored->deleted_at) {
    if (!running) return {};
    if (nozzle_busy(*running)) {
      usecases_logger()->warn(
          "nozzle {} was deleted by the central server while a sale is open on it: it stays on its dispenser until "
          "that sale ends, and is gone from the dispensers at the next start",
          id);
      return {};
    }
    station::remove_nozzle_from_dispenser(ctx, id);
    return {};
  }
  // Moved to another tank: the pours past its next reading are that tank's (save_nozzle). The
  // row is written already, so a stop before the move is kept reads as a move while the core
  // was down, which the record takes as it does one.
  bool moved = false;
  if (running && running->tank_id != stored->tank_id) {
    moved = DORVANT_TRY(ctx.store().in_transaction([&](SQLite::Database& tx) -> Result<bool> {
      return repo::keep_nozzle_tank_move(database::Conn(tx), id, ctx.clock().now_utc());
    }));
  }
  put_nozzle(ctx, std::move(*stored));
  if (moved) {
    note_tank_moved(ctx, id);
    usecases_logger()->info(
        "nozzle {} draws from tank {} now, as the central server wrote: its totaliser is read at the next poll, and "
        "the pours past that reading are that tank's",
        id, running_nozzle(ctx, id).and_then([](const NozzleEntity& n) { return n.tank_id; }).value_or("none"));
  }
  return {};
}

// A dispenser as stored now, with its port and live nozzles, into the running map (its run-time
// state kept); one the server deleted leaves it unless a pour is under way there.
Result<void> take_received_dispenser(const station::CommandContext& ctx, const std::string& id) {
  auto live = DORVANT_TRY(repo::load_dispensers(ctx.store(), false));
  const auto stored = std::ranges::find_if(live, [&](const DispenserEntity& d) { return d.id == id; });
  if (stored != live.end()) {
    put_dispenser(ctx, std::move(*stored));
    return {};
  }
  const auto running = ctx.dispensers().get(id);
  if (!running) return {};
  if (pour_under_way(*running)) {
    usecases_logger()->warn(
        "dispenser {} was deleted by the central server while a pour is under way on it: it stays until the next "
        "start",
        id);
    return {};
  }
  station::remove_dispenser(ctx, id);
  return {};
}

Result<void> take_received_port(const station::CommandContext& ctx, const std::string& id) {
  std::vector<std::string> on_port;
  for (const auto& dispenser : ctx.dispensers().values())
    if (dispenser.id && dispenser.port_id == id) on_port.push_back(*dispenser.id);
  for (const auto& dispenser : on_port) DORVANT_TRY(take_received_dispenser(ctx, dispenser));
  return {};
}

Result<void> take_received_tank(const station::CommandContext& ctx, const std::string& id) {
  std::vector<std::string> drawing;
  for (const auto& dispenser : ctx.dispensers().values())
    for (const auto& n : dispenser.nozzles)
      if (n.id && n.tank_id == id) drawing.push_back(*n.id);
  for (const auto& nozzle : drawing) DORVANT_TRY(take_received_nozzle(ctx, nozzle));
  return {};
}

// Only a product a running nozzle sells is read again: a full sync brings every product and
// price of the catalogue.
bool sold_from_a_dispenser(const station::CommandContext& ctx, const std::string& product_id) {
  bool sold = false;
  for (const auto& dispenser : ctx.dispensers().values())
    for (const auto& n : dispenser.nozzles)
      sold = sold || (n.tank && n.tank->product && n.tank->product->id == product_id);
  return sold;
}

Result<void> take_received_product(const station::CommandContext& ctx, const std::string& product_id) {
  if (!sold_from_a_dispenser(ctx, product_id)) return {};
  auto product = DORVANT_TRY(repo::find_product_by_id(ctx.store(), product_id, ctx.clock().now_utc()));
  station::apply_price_to_dispensers(ctx, product);
  post_ev_price(ctx, product);
  return {};
}

Result<void> take_received_price(const station::CommandContext& ctx, const std::string& id) {
  const auto row = DORVANT_TRY([&]() -> Result<std::optional<repo::PriceRow>> {
    auto lease = DORVANT_TRY(ctx.store().acquire());
    return repo::find_price_row(database::Conn(lease.db()), id);
  }());
  if (!row) return {};
  return take_received_product(ctx, row->product_id);
}

}  // namespace

bool received_row_moves_dispensers(std::string_view entity_type) {
  return entity_type == "dispenser_ports" || entity_type == "dispensers" || entity_type == "nozzles" ||
         entity_type == "tanks" || entity_type == "products" || entity_type == "prices";
}

void take_received_row(const station::CommandContext& ctx, std::string_view entity_type, std::string_view id) {
  const std::string row_id(id);
  Result<void> taken;
  if (entity_type == "dispenser_ports")
    taken = take_received_port(ctx, row_id);
  else if (entity_type == "dispensers")
    taken = take_received_dispenser(ctx, row_id);
  else if (entity_type == "nozzles")
    taken = take_received_nozzle(ctx, row_id);
  else if (entity_type == "tanks")
    taken = take_received_tank(ctx, row_id);
  else if (entity_type == "products")
    taken = take_received_product(ctx, row_id);
  else if (entity_type == "prices")
    taken = take_received_price(ctx, row_id);
  if (!taken)
    usecases_logger()->warn(
        "{} {} written by the central server not taken by the running dispensers: {}; they take "
        "it at the next start",
        entity_type, row_id, types::fmt_app_error(taken.error()));
}

void take_started_prices(const station::CommandContext& ctx) {
  for (const auto& product : station::apply_started_prices(ctx)) post_ev_price(ctx, product);
}

}  // namespace dorvant::usecases
