/*
 * Loads the station's dispensers complete with port and nozzles, using three statements on one
 * connection and joining the rows in memory. Ports go into a map by id and nozzles are grouped by
 * dispenser id; the dispenser loop then looks both up, so the maps must be full before it starts.
 * A failed statement or an unknown enum text ends the load with an error and no partial list.
 */
#include "infrastructure/repositories/dispenser_read_repository.hpp"

#include <map>

#include "entity/crud.hpp"
#include "entity/dispenser_ports.hpp"
#include "entity/dispensers.hpp"
#include "entity/nozzles.hpp"
#include "infrastructure/datasources/database/statement.hpp"
#include "infrastructure/repositories/db_result.hpp"

namespace dorvant::repositories {

namespace dispensers = entity::dispensers;
namespace nozzles = entity::nozzles;
namespace ports = entity::dispenser_ports;
using types::AppError;
using types::Result;

namespace {

// Turns the parser's error into a Database error, so a bad stored text is reported like a failed
// read.
template <class E>
Result<E> enum_of(const std::string& text) {
  auto v = types::parse_enum_text<E>(text);
  if (!v) return std::unexpected(AppError::Database(v.error()));
  return *v;
}

// Null stays null, so a number that was never stored is not mistaken for 0.
template <class T>
std::optional<T> narrow(std::optional<std::int64_t> v) {
  if (!v) return std::nullopt;
  return static_cast<T>(*v);
}

}  // namespace

Result<std::vector<records::DispenserEntity>> load_station_dispensers(const database::DataStore& store) {
  auto lease = DORVANT_TRY(store.acquire());
  // conn works on the leased connection, so the lease has to stay in scope until the last
  // statement has run.
  const database::Conn conn(lease.db());

  // A soft-deleted port stays attached: its dispensers keep being polled on it.
  database::Select port_select(ports::table);
  auto port_rows = DORVANT_TRY(from_db(entity::fetch_all<ports::Entity>(conn, port_select)));
  std::map<std::string, records::DispenserPortEntity> by_id;
  for (auto& r : port_rows) {
    records::DispenserPortEntity p;
    p.id = r.id;
    // Every port row passes here, so an unknown protocol fails the load even if no dispenser uses
    // that port.
    p.protocol = DORVANT_TRY(enum_of<records::DispenserProtocolType>(r.protocol));
    p.port_name = std::move(r.port_name);
    p.port_speed = r.port_speed;
    p.device_id = std::move(r.device_id);
    p.created_at = std::move(r.created_at);
    p.updated_at = std::move(r.updated_at);
    p.deleted_at = std::move(r.deleted_at);
    p.version = r.version;
    by_id.emplace(r.id, std::move(p));
  }

  database::Select nozzle_select(nozzles::table);
  nozzle_select.where(database::is_null(nozzles::ref(nozzles::Column::deleted_at)));
  nozzle_select.order_by(nozzles::ref(nozzles::Column::address));
  nozzle_select.order_by(nozzles::ref(nozzles::Column::id));
  auto nozzle_rows = DORVANT_TRY(from_db(entity::fetch_all<nozzles::Entity>(conn, nozzle_select)));
  std::map<std::string, std::vector<records::NozzleEntity>> nozzles_of;
  for (auto& r : nozzle_rows) {
    records::NozzleEntity n;
    n.id = r.id;
    n.address = static_cast<std::uint8_t>(r.address);
    n.nozzle_no = narrow<std::uint8_t>(r.nozzle_no);
    n.dispenser_id = r.dispenser_id;
    n.tank_id = std::move(r.tank_id);
    n.csms_connector_id = narrow<std::uint32_t>(r.csms_connector_id);
    n.connector_type = std::move(r.connector_type);
    n.max_power_kw = r.max_power_kw;
    n.device_id = std::move(r.device_id);
    n.created_at = std::move(r.created_at);
    n.updated_at = std::move(r.updated_at);
    n.deleted_at = std::move(r.deleted_at);
    n.version = r.version;
    // Rows arrive sorted by address and id, and appending keeps that order within each dispenser:
    // rows A1, B1, A2 become A: 1, 2 and B: 1. Nozzles of a deleted dispenser are grouped too, but
    // no dispenser row picks them up.
    nozzles_of[r.dispenser_id].push_back(std::move(n));
  }

  database::Select select(dispensers::table);
  select.where(database::is_null(dispensers::ref(dispensers::Column::deleted_at)));
  select.order_by(dispensers::ref(dispensers::Column::name));
  select.order_by(dispensers::ref(dispensers::Column::id));
  auto rows = DORVANT_TRY(from_db(entity::fetch_all<dispensers::Entity>(conn, select)));
  std::vector<records::DispenserEntity> out;
  out.reserve(rows.size());
  for (auto& r : rows) {
    records::DispenserEntity d;
    // Copied, not moved: the nozzle look-up below still needs r.id.
    d.id = r.id;
    d.name = std::move(r.name);
    d.base_address = static_cast<std::uint8_t>(r.base_address);
    d.port_id = r.port_id;
    if (r.port_id) {
      // Copied because several dispensers may share a port. Without a match, port_id is still
      // kept.
      if (const auto it = by_id.find(*r.port_id); it != by_id.end()) d.port = it->second;
    }
    d.camera_id = std::move(r.camera_id);
    d.state = DORVANT_TRY(enum_of<records::DispenserState>(r.state));
    d.dispenser_type = DORVANT_TRY(enum_of<records::DispenserType>(r.dispenser_type));
    d.csms_charge_point_id = std::move(r.csms_charge_point_id);
    // Unlike the enum texts, a volume that does not parse is no error: the field keeps its
    // default.
    if (r.max_single_volume) {
      if (auto v = types::Decimal::parse(*r.max_single_volume)) d.max_single_volume = *v;
    }
    if (const auto it = nozzles_of.find(r.id); it != nozzles_of.end()) d.nozzles = std::move(it->second);
    d.device_id = std::move(r.device_id);
    d.created_at = std::move(r.created_at);
    d.updated_at = std::move(r.updated_at);
    d.deleted_at = std::move(r.deleted_at);
    d.version = r.version;
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace dorvant::repositories
