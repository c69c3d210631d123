#pragma once
// The application error: one variant per failure class, with its three outward forms
// (code text for the reply envelope and logs, JSON value form, diagnostic form).

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "shared/types/json.hpp"

namespace dorvant::types {

enum class AppErrorKind : std::uint8_t {
  Dispenser,
  CtxFail,
  AppStarting,
  RecordNotFound,
  StoreFailToCreate,
  DBDataNotFound,
  DBConnection,
  Unknown,
  ClosedShiftErrror,
  Authentication,
  NotAuthorized,
  NotLoggedIn,
  NotAdministrator,
  DataAccess,
  OpenedShiftErrror,
  Database,
  General,
  Validation,
};

class AppError {
 public:
  // Unit variants take no text; a text given to them is ignored.
  explicit AppError(AppErrorKind kind, std::string text = {});

  static AppError Dispenser(std::string text) { return AppError(AppErrorKind::Dispenser, std::move(text)); }
  static AppError CtxFail() { return AppError(AppErrorKind::CtxFail); }
  static AppError AppStarting() { return AppError(AppErrorKind::AppStarting); }
  static AppError RecordNotFound() { return AppError(AppErrorKind::RecordNotFound); }
  static AppError StoreFailToCreate(std::string text) {
    return AppError(AppErrorKind::StoreFailToCreate, std::move(text));
  }
  static AppError DBDataNotFound(std::string text) { return AppError(AppErrorKind::DBDataNotFound, std::move(text)); }
  static AppError DBConnection() { return AppError(AppErrorKind::DBConnection); }
  static AppError Unknown() { return AppError(AppErrorKind::Unknown); }
  static AppError ClosedShiftErrror() { return AppError(AppErrorKind::ClosedShiftErrror); }
  static AppError Authentication() { return AppError(AppErrorKind::Authentication); }
  static AppError NotAuthorized() { return AppError(AppErrorKind::NotAuthorized); }
  static AppError NotLoggedIn() { return AppError(AppErrorKind::NotLoggedIn); }
  static AppError NotAdministrator() { return AppError(AppErrorKind::NotAdministrator); }
  static AppError DataAccess() { return AppError(AppErrorKind::DataAccess); }
  static AppError OpenedShiftErrror() { return AppError(AppErrorKind::OpenedShiftErrror); }
  static AppError Database(std::string text) { return AppError(AppErrorKind::Database, std::move(text)); }
  static AppError General(std::string text) { return AppError(AppErrorKind::General, std::move(text)); }
  static AppError Validation(std::string text) { return AppError(AppErrorKind::Validation, std::move(text)); }

  AppErrorKind kind() const { return kind_; }
  // The variant's text; empty for unit variants.
  const std::string& text() const { return text_; }
  bool has_text() const;

  friend bool operator==(const AppError&, const AppError&) = default;

 private:
  AppErrorKind kind_;
  std::string text_;
};

template <class T>
using Result = std::expected<T, AppError>;

// True for the six variants that carry a text.
bool kind_has_text(AppErrorKind kind);
// The variant name as declared ("ClosedShiftErrror", "DBDataNotFound", ...).
std::string_view variant_name(AppErrorKind kind);

// Code text: "not_logged_in", "validation_error.<text>", ...
std::string fmt_app_error(const AppError& error);
// Diagnostic form: AppStarting, Validation("income_date_in_future").
std::string app_error_diagnostic(const AppError& error);
// The JSON value form: the string "NotLoggedIn", or the object {"Validation":"x"}.
Json app_error_json_value(AppError error);
// The JSON value form as compact JSON text: "NotLoggedIn" or {"Validation":"x"}.
std::string app_error_json_text(const AppError& error);

// Shared "not found" constructors (DBDataNotFound with a fixed text).
AppError err_client_not_found();
AppError err_nozzle_not_found();
AppError err_contract_not_found();
AppError err_discount_not_found();
AppError err_dispenser_not_found();
AppError err_camera_not_found();
AppError err_product_not_found();
AppError err_dispenser_port_not_found();
AppError err_contract_product_not_found();

namespace detail {
template <class T, class E>
T take_value(std::expected<T, E>&& r) {
  if constexpr (std::is_void_v<T>) {
    return;
  } else {
    return std::move(*r);
  }
}
}  // namespace detail

}  // namespace dorvant::types

// Evaluates a Result; on error returns it from the enclosing function (whose result type is
// a Result), otherwise yields the value (nothing for Result<void>).
#define DORVANT_TRY(expr)                                                                     \
  __extension__({                                                                             \
    auto dorvant_try_result_ = (expr);                                                        \
    if (!dorvant_try_result_) return std::unexpected(std::move(dorvant_try_result_).error()); \
    ::dorvant::types::detail::take_value(std::move(dorvant_try_result_));                     \
  })
