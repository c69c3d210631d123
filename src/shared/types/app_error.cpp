#include "shared/types/app_error.hpp"

#include <array>

#include "shared/types/debug_text.hpp"

namespace dorvant::types {

namespace {

struct VariantInfo {
  std::string_view name;
  std::string_view code;  // for text variants: the prefix, ending in a full stop
  bool has_text;
};

constexpr std::array<VariantInfo, 18> kVariants{{
    {"Dispenser", "dispenser_error.", true},
    {"CtxFail", "ctx_fail", false},
    {"AppStarting", "app_starting", false},
    {"RecordNotFound", "record_not_found", false},
    {"StoreFailToCreate", "store_fail_to_create.", true},
    {"DBDataNotFound", "db_data_not_found.", true},
    {"DBConnection", "db_connection_error", false},
    {"Unknown", "unknown_error", false},
    {"ClosedShiftErrror", "closed_shift_errror", false},
    {"Authentication", "authentication", false},
    {"NotAuthorized", "not_authorized", false},
    {"NotLoggedIn", "not_logged_in", false},
    {"NotAdministrator", "not_administrator", false},
    {"DataAccess", "data_access_error", false},
    {"OpenedShiftErrror", "opened_shift_errror", false},
    {"Database", "database_error.", true},
    {"General", "general_error.", true},
    {"Validation", "validation_error.", true},
}};

const VariantInfo& info(AppErrorKind kind) { return kVariants[static_cast<std::size_t>(kind)]; }

}  // namespace

AppError::AppError(AppErrorKind kind, std::string text)
    : kind_(kind), text_(kind_has_text(kind) ? std::move(text) : std::string{}) {}

bool AppError::has_text() const { return kind_has_text(kind_); }

bool kind_has_text(AppErrorKind kind) { return info(kind).has_text; }

std::string_view variant_name(AppErrorKind kind) { return info(kind).name; }

std::string fmt_app_error(const AppError& error) {
  std::string out(info(error.kind()).code);
  out += error.text();
  return out;
}

std::string app_error_diagnostic(const AppError& error) {
  std::string out(variant_name(error.kind()));
  if (error.has_text()) {
    out += '(';
    append_debug_quoted(out, error.text());
    out += ')';
  }
  return out;
}

Json app_error_json_value(AppError error) {
  if (!error.has_text()) return Json(variant_name(error.kind()));
  Json out = Json::object();
  out.set(variant_name(error.kind()), Json(std::string(error.text())));
  return out;
}

std::string app_error_json_text(const AppError& error) { return to_json_text(app_error_json_value(error)); }

AppError err_client_not_found() { return AppError::DBDataNotFound("client_not_found"); }
AppError err_nozzle_not_found() { return AppError::DBDataNotFound("nozzle_not_found"); }
AppError err_contract_not_found() { return AppError::DBDataNotFound("contract_not_found"); }
AppError err_discount_not_found() { return AppError::DBDataNotFound("discount_not_found"); }
AppError err_dispenser_not_found() { return AppError::DBDataNotFound("dispenser_not_found"); }
AppError err_camera_not_found() { return AppError::DBDataNotFound("camera_not_found"); }
AppError err_product_not_found() { return AppError::DBDataNotFound("product_not_found"); }
AppError err_dispenser_port_not_found() { return AppError::DBDataNotFound("dispenser_port_not_found"); }
AppError err_contract_product_not_found() { return AppError::DBDataNotFound("contract_product_not_found"); }

}  // namespace dorvant::types
