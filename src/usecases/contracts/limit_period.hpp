#pragma once
// Where the current period of a limit begins, on the UTC calendar:
//
//   Total   the limit's `d_begin`, time of day and fraction included
//   Day     00:00:00 of now's date
//   Week    00:00:00 of the Monday of now's week (on a Sunday, six days earlier)
//   Month   00:00:00 of the first day of now's month
//
// The period always ends at now. The fuelling start and the consumption command both use it.

#include "records/enums.hpp"
#include "shared/types/time.hpp"

namespace dorvant::usecases {

types::UtcTime limit_period_start(records::LimitPeriodType period, const types::UtcTime& now,
                                  const types::UtcTime& d_begin);

}  // namespace dorvant::usecases
