#include "entity/crud.hpp"

#include <chrono>

namespace dorvant::entity {

std::string row_stamp_now() {
  return database::datetime_to_text(types::UtcTime::from_sys(
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now())));
}

}  // namespace dorvant::entity
