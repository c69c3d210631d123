#pragma once
// The use cases of the serial ports, tanks and cameras. Each change runs in one transaction with
// its change record. Port saves, soft deletions and restorations then ask for a port reload;
// a port that a pour under way is using cannot be deleted ("dispenser_error.fueling_in_progress").
// Tanks and cameras never touch the dispenser map: its dispensers keep the tank and camera
// records they were loaded with until they are loaded again.

#include <cstdint>
#include <string_view>
#include <vector>

#include "records/equipment_records.hpp"
#include "database/data_store.hpp"
#include "station/command_context.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"
#include "sync/change_record.hpp"

namespace dorvant::usecases {

template <class T>
using Result = types::Result<T>;

// ---- Serial ports ----
Result<records::DispenserPortEntity> save_dispenser_port(const station::CommandContext& ctx,
                                                         const records::DispenserPortDTO& dto,
                                                         const sync::ChangeStamp& stamp);
// The number of rows changed (0 for an unknown id); the reload is asked for either way.
Result<std::int64_t> delete_dispenser_port(const station::CommandContext& ctx, std::string_view id,
                                           const types::UtcTime& now);
Result<records::DispenserPortEntity> restore_dispenser_port(const station::CommandContext& ctx, std::string_view id,
                                                            const types::UtcTime& now);
Result<std::vector<records::DispenserPortEntity>> list_dispenser_ports(const database::DataStore& store,
                                                                       bool include_deleted);
// No reload: the running ports go on until the next one.
Result<std::int64_t> delete_dispenser_port_permanent(const station::CommandContext& ctx, std::string_view id);

// ---- Tanks ----
Result<records::TankEntity> save_tank(const database::DataStore& store, const records::TankDTO& dto,
                                      const sync::ChangeStamp& stamp);
Result<std::int64_t> delete_tank(const database::DataStore& store, std::string_view id, const types::UtcTime& now);
Result<records::TankEntity> restore_tank(const database::DataStore& store, std::string_view id,
                                         const types::UtcTime& now);
// `include_deleted` also prints its count line.
Result<std::vector<records::TankEntity>> list_tanks(const database::DataStore& store, bool include_deleted);
Result<std::int64_t> delete_tank_permanent(const database::DataStore& store, std::string_view id);

// ---- Cameras ----
Result<records::CameraEntity> save_camera(const database::DataStore& store, const records::CameraDTO& dto,
                                          const sync::ChangeStamp& stamp);
Result<std::int64_t> delete_camera(const database::DataStore& store, std::string_view id, const types::UtcTime& now);
Result<records::CameraEntity> restore_camera(const database::DataStore& store, std::string_view id,
                                             const types::UtcTime& now);
Result<std::vector<records::CameraEntity>> list_cameras(const database::DataStore& store, bool include_deleted);
Result<std::int64_t> delete_camera_permanent(const database::DataStore& store, std::string_view id);

}  // namespace dorvant::usecases
