#pragma once
// Period bounds that arrive as texts (report filters pass the caller's texts on unparsed).
// Time columns hold the row form ("2025-03-01T08:15:00.250+00:00", see types::format_row_time),
// and the queries compare them with their bounds as text so the column's index stays usable; a
// bound written another way ("...00.000Z") would sort wrongly against the rows of its own second.

#include <string_view>

#include "database/statement_value.hpp"

namespace dorvant::repositories {

// A bound that reads as an RFC 3339 date-time is bound in the row form; any other text is bound
// as it stands.
database::Value time_bound(std::string_view text);

}  // namespace dorvant::repositories
