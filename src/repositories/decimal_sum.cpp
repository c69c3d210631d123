#include "repositories/decimal_sum.hpp"

#include <sqlite3.h>

#include <memory>
#include <new>
#include <optional>
#include <string>

#include "database/statement_value.hpp"
#include "shared/types/decimal.hpp"

namespace dorvant::repositories {

namespace {

// The running sum of one aggregate. SQLite's aggregate memory is only 8-byte aligned, too little
// for the decimal's 128-bit coefficient, so it holds a pointer to the state; SQLite calls `final`
// whenever `step` ran, and `final` frees it.
struct SumState {
  bool seen = false;
  bool failed = false;
  types::Decimal total;
};

std::optional<types::Decimal> decimal_of(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      return types::Decimal(static_cast<long long>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
      return database::decimal_from_real(sqlite3_value_double(v));
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
      auto parsed = types::Decimal::parse(std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(v))));
      if (!parsed) return std::nullopt;
      return *parsed;
    }
    default:
      return std::nullopt;
  }
}

void step(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto** slot = static_cast<SumState**>(sqlite3_aggregate_context(ctx, sizeof(SumState*)));
  if (slot == nullptr) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  if (*slot == nullptr) *slot = new (std::nothrow) SumState();
  SumState* state = *slot;
  if (state == nullptr) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || state->failed) return;
  auto value = decimal_of(argv[0]);
  auto sum = value ? state->total.checked_add(*value) : std::unexpected(types::DecimalError::invalid_text);
  if (!sum) {
    state->failed = true;
    return;
  }
  state->total = *sum;
  state->seen = true;
}

void final(sqlite3_context* ctx) {
  auto** slot = static_cast<SumState**>(sqlite3_aggregate_context(ctx, 0));
  std::unique_ptr<SumState> state(slot ? *slot : nullptr);
  if (!state || (!state->seen && !state->failed)) {
    sqlite3_result_null(ctx);
    return;
  }
  if (state->failed) {
    sqlite3_result_error(ctx, "dorvant_decimal_sum: a value is no decimal or the sum overflows", -1);
    return;
  }
  const std::string text = database::decimal_to_text(state->total);
  sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

types::Result<void> ensure_decimal_sum(const database::Conn& conn) {
  sqlite3_stmt* probe = nullptr;
  const int prepared = sqlite3_prepare_v2(conn.handle(), "SELECT dorvant_decimal_sum(0)", -1, &probe, nullptr);
  sqlite3_finalize(probe);
  if (prepared == SQLITE_OK) return {};
  const int made =
      sqlite3_create_function_v2(conn.handle(), "dorvant_decimal_sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                 nullptr, &step, &final, nullptr);
  if (made != SQLITE_OK)
    return std::unexpected(types::AppError::Database(std::string("cannot register dorvant_decimal_sum: ") +
                                                     sqlite3_errmsg(conn.handle())));
  return {};
}

}  // namespace dorvant::repositories
