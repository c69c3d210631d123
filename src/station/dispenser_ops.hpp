#pragma once
// The dispenser map and the nozzle index kept in step: upserts and removals after the database
// was written, lookups by nozzle, the listing for the front end and the price application.
// Every change schedules a port reload. The index and a dispenser entry are never held
// together: a caller holding a handle from find_dispenser_by_nozzle releases it before calling
// anything else here.

#include <optional>
#include <string>
#include <vector>

#include "records/catalogue_records.hpp"
#include "records/equipment_records.hpp"
#include "station/command_context.hpp"

namespace dorvant::station {

inline constexpr std::string_view kDispenserIdMissing = "dispenser.id cannot be None";
inline constexpr std::string_view kNozzleIdMissing = "nozzle.id cannot be None";

std::optional<DispenserMap::WriteHandle> find_dispenser_by_nozzle(const CommandContext& ctx,
                                                                  const std::string& nozzle_id);
types::Result<void> upsert_dispenser(const CommandContext& ctx, records::DispenserEntity dispenser);
void remove_dispenser(const CommandContext& ctx, const std::string& dispenser_id);
types::Result<void> upsert_nozzle_in_dispenser(const CommandContext& ctx, records::NozzleEntity nozzle);
void remove_nozzle_from_dispenser(const CommandContext& ctx, const std::string& nozzle_id);
std::vector<records::DispenserEntity> list_dispensers(const CommandContext& ctx);
// Puts the product into every tank that holds it, then emits ProductUpdated once.
void apply_price_to_dispensers(const CommandContext& ctx, records::ProductEntity product);

// Whether the prices in effect at `now` among the prices on the product's record (one dated to
// start later stands there before it starts) are not those the record was read with. A record
// without prices keeps its own.
bool prices_moved_since_read(const records::ProductEntity& product, const types::UtcTime& now);
// The nozzle with its product's record priced at `now`: a sale or a pour adopted after a price's
// start is priced and its line written at that price though the record was read before it.
records::NozzleEntity nozzle_priced_at(records::NozzleEntity nozzle, const types::UtcTime& now);
// A price dated to start later takes effect in the running dispensers: every product record on
// a nozzle whose prices in effect now (the clock's) are not those it holds takes them, in place
// under its dispenser's lock (a price saved meanwhile is never overwritten by an older copy), and
// each product changed is announced once with ProductUpdated, as a price saved at the till is.
// Returns the products changed, as the map now holds them.
std::vector<records::ProductEntity> apply_started_prices(const CommandContext& ctx);

}  // namespace dorvant::station
