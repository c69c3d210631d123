/*
 * Formats seed ids with zero padding: User number 7 gives 00000000-0000-0000-0001-000000000007.
 */
#include "migration/seed_ids.hpp"

#include <cstdio>

namespace dorvant::migration {

std::string seed_id(SeedKind kind, int number) {
  char text[40];
  std::snprintf(text, sizeof text, "00000000-0000-0000-%04d-%012d", static_cast<int>(kind), number);
  return text;
}

}  // namespace dorvant::migration
