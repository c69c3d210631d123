#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "migration/schema_manager.hpp"

namespace dorvant::migration {

// A stateless migration: its fixed name (recorded letter for letter in the
// bookkeeping table), its up step and its down step.
struct Migration {
  using Step = StepResult (*)(SchemaManager&);

  std::string_view name;
  Step up;
  Step down;
};

// Returns the error of a failed step from the enclosing step.
#define DORVANT_MIGRATION_TRY(expr)                                                                         \
  do {                                                                                                      \
    if (auto step_result_ = (expr); !step_result_) return std::unexpected(std::move(step_result_.error())); \
  } while (0)

// A step that changes nothing.
inline StepResult no_change(SchemaManager&) { return {}; }

// Runs raw statements in order and stops at the first failure.
template <class Range>
StepResult execute_all(SchemaManager& schema, const Range& statements) {
  for (const auto& sql : statements) {
    if (auto done = schema.execute(sql); !done) return done;
  }
  return {};
}

// DROP TABLE of each name in order, without IF EXISTS.
StepResult drop_tables(SchemaManager& schema, std::initializer_list<std::string_view> tables);
// One ALTER TABLE ... ADD COLUMN per column, in order.
StepResult add_columns(SchemaManager& schema, std::string_view table, std::vector<ColumnDef> columns);
// One ALTER TABLE ... DROP COLUMN per name, in the order given.
StepResult drop_columns(SchemaManager& schema, std::string_view table, std::initializer_list<std::string_view> columns);

}  // namespace dorvant::migration
