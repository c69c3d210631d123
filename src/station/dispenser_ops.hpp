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

}  // namespace dorvant::station
