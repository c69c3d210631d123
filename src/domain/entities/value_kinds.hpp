#pragma once
// Field kinds of the domain records beside the shared ones (Decimal, UtcTime, CalendarDate):
//
//   ContractDate   an RFC 3339 date-time, or failing that a bare "%Y-%m-%d" date at 00:00 UTC
//   DateRange      a two-element array of date-times (the paged-table filters)
//   SecretText     a text read as usual, never written (null) and masked in diagnostics
//   Boxed<T>       an optional record held on the heap, for records that nest each other

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shared/types/decimal.hpp"
#include "shared/types/json_decimal.hpp"
#include "shared/types/json_kinds.hpp"
#include "shared/types/json_time.hpp"
#include "shared/types/time.hpp"

namespace dorvant::entities {

using types::CalendarDate;
using types::Decimal;
using types::UtcTime;

// A date-time read by the contract date rule (see the header comment).
struct ContractDate {
  UtcTime value;
  friend bool operator==(const ContractDate&, const ContractDate&) = default;
};

// A pair of instants, start first; the two are not compared with each other.
struct DateRange {
  UtcTime from;
  UtcTime to;
  friend bool operator==(const DateRange&, const DateRange&) = default;
};

// A text that never leaves the core: read as a string, written as null, shown as "***".
struct SecretText : std::string {
  using std::string::string;
  SecretText() = default;
  SecretText(std::string s) : std::string(std::move(s)) {}
  const std::string& text() const { return *this; }
};

// An optional value kept on the heap, so that a record may hold a record that holds it.
template <class T>
class Boxed {
 public:
  Boxed() = default;
  Boxed(T value) : p_(std::make_unique<T>(std::move(value))) {}
  Boxed(std::nullopt_t) {}
  Boxed(const Boxed& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  ~Boxed() = default;

  explicit operator bool() const { return p_ != nullptr; }
  bool has_value() const { return p_ != nullptr; }
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  T& emplace() {
    p_ = std::make_unique<T>();
    return *p_;
  }
  void reset() { p_.reset(); }

 private:
  std::unique_ptr<T> p_;
};

// Expectations named by the kinds above.
inline constexpr std::string_view kDateTimeExpected = "an RFC 3339 formatted date and time string";
inline constexpr std::string_view kDateRangeExpected = "a tuple of size 2";
inline constexpr std::string_view kContractDateError = "Unable to parse date";


}  // namespace dorvant::entities

namespace dorvant::types {

template <>
struct FieldKind<entities::ContractDate> {
  static JsonStatus read(JsonReader& r, entities::ContractDate& out, FieldOpts);
  static void write(JsonWriter& w, const entities::ContractDate& v, FieldOpts o) {
    FieldKind<UtcTime>::write(w, v.value, o);
  }
  static Json to_value(const entities::ContractDate& v, FieldOpts o) { return FieldKind<UtcTime>::to_value(v.value, o); }
  static void debug(std::string& out, const entities::ContractDate& v, FieldOpts) {
    FieldKind<UtcTime>::debug(out, v.value, {});
  }
};

template <>
struct FieldKind<entities::DateRange> {
  static JsonStatus read(JsonReader& r, entities::DateRange& out, FieldOpts);
  static void write(JsonWriter& w, const entities::DateRange& v, FieldOpts);
  static Json to_value(const entities::DateRange& v, FieldOpts);
  static void debug(std::string& out, const entities::DateRange& v, FieldOpts);
};

template <>
struct FieldKind<entities::SecretText> {
  static JsonStatus read(JsonReader& r, entities::SecretText& out, FieldOpts o) {
    return FieldKind<std::string>::read(r, out, o);
  }
  static void write(JsonWriter& w, const entities::SecretText&, FieldOpts) { w.null(); }
  static Json to_value(const entities::SecretText&, FieldOpts) { return Json(); }
  static void debug(std::string& out, const entities::SecretText&, FieldOpts) {
    append_debug_quoted(out, kDebugSecret);
  }
};

template <class T>
struct FieldKind<entities::Boxed<T>> {
  static constexpr bool kOptional = true;
  static JsonStatus read(JsonReader& r, entities::Boxed<T>& out, FieldOpts opts) {
    auto token = r.peek();
    if (!token) return std::unexpected(std::move(token.error()));
    if (*token == JsonToken::Null) {
      out.reset();
      return r.read_null();
    }
    return FieldKind<T>::read(r, out.emplace(), opts);
  }
  static void write(JsonWriter& w, const entities::Boxed<T>& v, FieldOpts opts) {
    if (v) {
      FieldKind<T>::write(w, *v, opts);
    } else {
      w.null();
    }
  }
  static Json to_value(const entities::Boxed<T>& v, FieldOpts opts) {
    return v ? FieldKind<T>::to_value(*v, opts) : Json();
  }
  static void debug(std::string& out, const entities::Boxed<T>& v, FieldOpts opts) {
    if (!v) {
      out += "None";
      return;
    }
    out += "Some(";
    FieldKind<T>::debug(out, *v, opts);
    out += ')';
  }
};

}  // namespace dorvant::types
