#pragma once
// DORVANT_TRY: the propagation of a failed std::expected (types::Result, database::DbResult,
// and the std::string-error results of the peers, parsers and platform calls alike). Light on
// purpose, so code below the AppError can use it.

#include <expected>
#include <type_traits>
#include <utility>

namespace dorvant::types::detail {
template <class T, class E>
T take_value(std::expected<T, E>&& r) {
  if constexpr (std::is_void_v<T>) {
    return;
  } else {
    return std::move(*r);
  }
}
}  // namespace dorvant::types::detail

// Evaluates an expected; on error returns its error from the enclosing function (whose result type
// takes a std::unexpected of that error), otherwise yields the value (nothing for a void result).
#define DORVANT_TRY(expr)                                                                     \
  __extension__({                                                                             \
    auto dorvant_try_result_ = (expr);                                                        \
    if (!dorvant_try_result_) return std::unexpected(std::move(dorvant_try_result_).error()); \
    ::dorvant::types::detail::take_value(std::move(dorvant_try_result_));                     \
  })
