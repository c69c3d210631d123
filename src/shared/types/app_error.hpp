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
#include "shared/types/try.hpp"

namespace dorvant::types {

// The failure classes. Each has a fixed reply code (fmt_app_error) and JSON form that the front end
// and the central server read, so the names and the order stay as they are, misspellings included.
// The text of a text variant is a code from the areas' error-code headers (error_codes::k…) or, for
// the free-text variants, a message the front end shows or recognises.
enum class AppErrorKind : std::uint8_t {
  // A pump or order-flow refusal ("dispenser_error.<code>"): the pump is busy, settling or not
  // known, the order or its line is not the one the till holds, a payment does not match its
  // order. Many order codes were filed here first and replies keep them here.
  Dispenser,
  // The command context could not be built ("ctx_fail"). Not raised today; kept for its reply code.
  CtxFail,
  // A command arrived before start-up finished ("app_starting"): no store or context yet.
  AppStarting,
  // A lookup by key found no row where the caller needs no name for it ("record_not_found").
  RecordNotFound,
  // A store could not be created ("store_fail_to_create.<text>"). Not raised today; kept for its
  // reply code.
  StoreFailToCreate,
  // A row named by the caller does not exist ("db_data_not_found.<what>_not_found"); the err_…
  // constructors below give the shared ones.
  DBDataNotFound,
  // The data store has no database open ("db_connection_error").
  DBConnection,
  // Anything unexpected a command handler threw ("unknown_error"), or a failure with nothing to say.
  Unknown,
  // The command needs an open shift and none is open ("closed_shift_errror"). Not raised today;
  // kept for its reply code.
  ClosedShiftErrror,
  // A login's name or password did not match ("authentication"). Not raised today (a failed login
  // answers NotLoggedIn); kept for its reply code.
  Authentication,
  // The session's user lacks the right the command needs ("not_authorized").
  NotAuthorized,
  // No user is logged in, the session's user is gone, or a login's password did not match
  // ("not_logged_in").
  NotLoggedIn,
  // The command needs an administrator ("not_administrator"). Not raised today (guards answer
  // NotAuthorized); kept for its reply code.
  NotAdministrator,
  // Data could not be read or written for a reason outside SQL ("data_access_error"). Not raised
  // today; kept for its reply code.
  DataAccess,
  // A shift is already open where the command would open one ("opened_shift_errror").
  OpenedShiftErrror,
  // SQL or transaction failures, and rule breaks found in stored data ("database_error.<text>",
  // usually SQLite's own message).
  Database,
  // Failures of the machinery around the data: files, pictures, keystore, hashing, peers, printers
  // ("general_error.<text>").
  General,
  // The caller's input breaks a rule ("validation_error.<code>"): amounts, dates, limits, states a
  // rule forbids, decimal overflow.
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

// The result of everything that can fail in the core: a value or the AppError. It is a
// std::expected (every member, comparison and conversion of it works) marked [[nodiscard]], so a
// call whose failure is dropped does not compile; a caller that drops one on purpose writes
// `(void)` with a comment that says why.
template <class T>
class [[nodiscard]] Result : public std::expected<T, AppError> {
 public:
  using Base = std::expected<T, AppError>;
  using Base::Base;
  Result() = default;
  Result(const Base& other) : Base(other) {}        // NOLINT(google-explicit-constructor)
  Result(Base&& other) : Base(std::move(other)) {}  // NOLINT(google-explicit-constructor)

  // Two results are equal when both hold equal values or equal errors (std::expected's own
  // comparison; its value comparison template would otherwise take the other result as a value).
  friend bool operator==(const Result& a, const Result& b) {
    return static_cast<const Base&>(a) == static_cast<const Base&>(b);
  }
  // A result against a value or a std::unexpected: std::expected's own comparisons.
  template <class U>
  requires(!std::is_base_of_v<Base, U>) friend bool operator==(const Result& a, const U& other) {
    return static_cast<const Base&>(a) == other;
  }
};

}  // namespace dorvant::types

// Error codes used by every area (each area's own are in its <area>_errors.hpp beside its
// repositories).
namespace dorvant::error_codes {
// A decimal result left the representable range (Validation).
inline constexpr char kDecimalOverflow[] = "decimal_overflow";
// General: a password could not be hashed (a user's save, the reseed of the default users).
inline constexpr char kHashingFailed[] = "hashing_failed";
}  // namespace dorvant::error_codes

namespace dorvant::types {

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

// Shared "not found" constructors (DBDataNotFound with a fixed text), used by several areas; an
// area's other codes are the error_codes::k… names of its <area>_errors.hpp.
AppError err_client_not_found();
AppError err_nozzle_not_found();
AppError err_contract_not_found();
AppError err_discount_not_found();
AppError err_dispenser_not_found();
AppError err_camera_not_found();
AppError err_product_not_found();
AppError err_dispenser_port_not_found();
AppError err_contract_product_not_found();

}  // namespace dorvant::types
