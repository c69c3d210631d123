#include "shared/types/app_error.hpp"

#include <array>
#include <cstdio>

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

// Decodes one UTF-8 sequence at `i`; invalid bytes decode as themselves (U+FFFD is not
// invented, the byte is escaped instead).
char32_t next_code_point(std::string_view s, std::size_t& i, bool& valid) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  valid = true;
  int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
    valid = false;
    ++i;
    return b0;
  }
  char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) {
      valid = false;
      ++i;
      return b0;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += static_cast<std::size_t>(len);
  return cp;
}

// Characters that have no visible form: controls, format characters, separators other
// than the blank, non-characters and the private-use planes' edges we can name cheaply.
bool is_printable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  if (c == 0xAD || c == 0x34F || c == 0x61C || c == 0x180E) return false;
  if ((c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F)) return false;
  if (c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFB) || c == 0xFFFE || c == 0xFFFF) return false;
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
  if ((c >= 0xE0000 && c <= 0xE0FFF) || (c & 0xFFFE) == 0xFFFE) return false;
  return true;
}

void append_unicode_escape(std::string& out, char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
  out += buf;
}

void append_diagnostic_quoted(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    bool valid = true;
    const char32_t c = next_code_point(text, i, valid);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    if (!valid || !is_printable(c)) {
      append_unicode_escape(out, c);
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  out += '"';
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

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
    append_diagnostic_quoted(out, error.text());
    out += ')';
  }
  return out;
}

std::string app_error_json_text(const AppError& error) {
  std::string out;
  if (!error.has_text()) {
    append_json_string(out, variant_name(error.kind()));
    return out;
  }
  out += '{';
  append_json_string(out, variant_name(error.kind()));
  out += ':';
  append_json_string(out, error.text());
  out += '}';
  return out;
}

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
