#pragma once

#include <string>
#include <string_view>

namespace dorvant::migration {

// The identity of the seeded device, carried by every seeded row.
inline constexpr std::string_view kSeedDeviceUuid = "dev-00000000-0000-0000-0000-000000000001";
inline constexpr std::string_view kSeedDeviceId = "device-default-001";

// Kinds of seeded rows, the fourth group of a seed id.
enum class SeedKind { Role = 0, User = 1, Unit = 2, Camera = 4, Mark = 5, Group = 6, Product = 8 };

// "00000000-0000-0000-" + four digits of the kind + "-" + twelve digits of the number.
std::string seed_id(SeedKind kind, int number);

}  // namespace dorvant::migration
