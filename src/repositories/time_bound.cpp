#include "repositories/time_bound.hpp"

#include "shared/types/time_parse.hpp"

namespace dorvant::repositories {

database::Value time_bound(std::string_view text) {
  if (auto t = types::parse_rfc3339(text)) return database::Value(*t);
  return database::Value(text);
}

}  // namespace dorvant::repositories
