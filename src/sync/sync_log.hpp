#pragma once
// Log targets of the sync module.

#include <string_view>

#include "shared/logging/logging.hpp"

namespace dorvant::sync {

inline constexpr std::string_view kQueueTarget = "dorvant_lib::sync::queue";
inline constexpr std::string_view kCursorTarget = "dorvant_lib::sync::cursor";
inline constexpr std::string_view kMapperTarget = "dorvant_lib::sync::entity_mapper";
inline constexpr std::string_view kRemapTarget = "dorvant_lib::sync::remap";
inline constexpr std::string_view kEngineTarget = "dorvant_lib::sync::engine";
inline constexpr std::string_view kPairingTarget = "dorvant_lib::usecases::sync_usecases";

}  // namespace dorvant::sync
