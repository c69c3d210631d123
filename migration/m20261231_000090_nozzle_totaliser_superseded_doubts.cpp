#include "migration/modules.hpp"

#include <cstddef>
#include <iterator>
#include <string>

namespace dorvant::migration {

namespace m20261231_000090 {

// The doubt a nozzle's kept doubt took the place of (a doubted answer that did not agree with it,
// such as one false answer after the counter was set), kept with it: its first reading, the
// newest that agreed with it, how many and when. A core started again takes both up, so the
// readings that go on from the earlier count still take it. None when no doubt was superseded.
constexpr const char* kColumns[] = {"superseded_first_volume", "superseded_volume", "superseded_readings",
                                    "superseded_first_seen", "superseded_last_seen"};
constexpr const char* kTypes[] = {"INTEGER", "INTEGER", "INTEGER", "TEXT", "TEXT"};

StepResult up(SchemaManager& schema) {
  for (std::size_t i = 0; i < std::size(kColumns); ++i) {
    DORVANT_MIGRATION_TRY(schema.execute(std::string("ALTER TABLE \"nozzle_totaliser_doubts\" ADD COLUMN \"") +
                                         kColumns[i] + "\" " + kTypes[i] + " NULL"));
  }
  return {};
}

StepResult down(SchemaManager& schema) {
  for (const auto* column : kColumns) {
    DORVANT_MIGRATION_TRY(
        schema.execute(std::string("ALTER TABLE \"nozzle_totaliser_doubts\" DROP COLUMN \"") + column + "\""));
  }
  return {};
}

}  // namespace m20261231_000090

Migration m20261231_000090_nozzle_totaliser_superseded_doubts() {
  return {"m20261231_000090_nozzle_totaliser_superseded_doubts", &m20261231_000090::up, &m20261231_000090::down};
}

}  // namespace dorvant::migration
