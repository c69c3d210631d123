#pragma once
// Error codes the serial link raises itself; the equipment area's use cases raise them too
// (repositories/equipment/equipment_errors.hpp holds the area's others). The reply shows the
// kind's prefix and the code; each code says the kind it is raised with.

namespace dorvant::error_codes {

// Validation: a largest single pour of zero or less.
inline constexpr char kMaxSingleVolumeNotPositive[] = "max_single_volume_not_positive";

}  // namespace dorvant::error_codes
