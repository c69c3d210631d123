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

// The text a money column written through REAL arithmetic had for an exact value: plain digits
// and at least one after the point, no trailing zero past it ("150.0", "0.4", "-10.0"), so the
// texts already stored and those written now read alike, and only the artefacts are gone.
std::string real_like_text(const types::Decimal& d) {
  if (d == types::Decimal()) return "0.0";
  std::string text = d.to_string();
  if (text.find('.') == std::string::npos) return text + ".0";
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text += '0';
  return text;
}

// dorvant_decimal_add(x, ...): the exact sum of its arguments, each read as the decimal it was
// written from; NULL when one is NULL, an error when one is no decimal or the sum overflows.
void add(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  types::Decimal total;
  for (int i = 0; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
      sqlite3_result_null(ctx);
      return;
    }
    const auto value = decimal_of(argv[i]);
    const auto sum = value ? total.checked_add(*value) : std::unexpected(types::DecimalError::invalid_text);
    if (!sum) {
      sqlite3_result_error(ctx, "dorvant_decimal_add: a value is no decimal or the sum overflows", -1);
      return;
    }
    total = *sum;
  }
  const std::string text = real_like_text(total);
  sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// dorvant_decimal_cmp(a, b): -1, 0 or 1 as a is below, at or above b, exactly; NULL when either
// is NULL, an error when either is no decimal.
void cmp(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const auto a = decimal_of(argv[0]);
  const auto b = decimal_of(argv[1]);
  if (!a || !b) {
    sqlite3_result_error(ctx, "dorvant_decimal_cmp: a value is no decimal", -1);
    return;
  }
  sqlite3_result_int(ctx, *a < *b ? -1 : (*b < *a ? 1 : 0));
}

bool knows(const database::Conn& conn, const char* probe_sql) {
  sqlite3_stmt* probe = nullptr;
  const int prepared = sqlite3_prepare_v2(conn.handle(), probe_sql, -1, &probe, nullptr);
  sqlite3_finalize(probe);
  return prepared == SQLITE_OK;
}

types::Result<void> registered(const database::Conn& conn, const char* name, int made) {
  if (made == SQLITE_OK) return {};
  return std::unexpected(
      types::AppError::Database(std::string("cannot register ") + name + ": " + sqlite3_errmsg(conn.handle())));
}

}  // namespace

types::Result<void> ensure_decimal_arithmetic(const database::Conn& conn) {
  if (knows(conn, "SELECT dorvant_decimal_add(0, 0), dorvant_decimal_cmp(0, 0)")) return {};
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  DORVANT_TRY(registered(conn, "dorvant_decimal_add",
                         sqlite3_create_function_v2(conn.handle(), "dorvant_decimal_add", -1, kFlags, nullptr, &add,
                                                    nullptr, nullptr, nullptr)));
  return registered(conn, "dorvant_decimal_cmp",
                    sqlite3_create_function_v2(conn.handle(), "dorvant_decimal_cmp", 2, kFlags, nullptr, &cmp, nullptr,
                                               nullptr, nullptr));
}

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
