#pragma once
// The loggers of the use cases, by target.

#include <memory>
#include <string_view>

#include "shared/logging/logging.hpp"

namespace dorvant::usecases {

inline constexpr std::string_view kUsecasesTarget = "dorvant_lib::domain::usecases";
// The start-up's own lines (stored-URL normalisation) keep the library's target.
inline constexpr std::string_view kLibraryTarget = "dorvant_lib";

inline std::shared_ptr<spdlog::logger> usecases_logger(std::string_view target = kUsecasesTarget) {
  return logging::logger(target);
}

}  // namespace dorvant::usecases
