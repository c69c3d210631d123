#include "entity/crud.hpp"

#include "shared/types/clock.hpp"

namespace dorvant::entity {

std::string row_stamp_now() { return database::datetime_to_text(types::SystemClock::instance().now_utc()); }

}  // namespace dorvant::entity
