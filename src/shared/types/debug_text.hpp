#pragma once
// The diagnostic text form of values, for log, audit and console lines:
//   record  `Name { field: value, other: value }`      enum      `Variant`
//   text    `"a\"b\n"` (escaped, quoted)               optional  `None` / `Some(value)`
//   list    `[a, b]`                                   float     `1.0`, `1.5e-5`, `NaN`, `-inf`
//   secret  `***` (or `"***"`) in place of the text
// Every field kind writes its own form (FieldKind<T>::debug); debug_text() gives it for any value.

#include <cstdint>
#include <string>
#include <string_view>

namespace dorvant::types {

// Appends `text` in double quotes: \" \\ \t \r \n \0 escaped, other characters that are not
// printable as \u{hex}; Cyrillic and the single quote unchanged.
void append_debug_quoted(std::string& out, std::string_view text);

// The mask written in place of a secret text.
inline constexpr std::string_view kDebugSecret = "***";

// How a text shows in the diagnostic form: itself, or masked as *** bare or in double quotes;
// a URL quoted with the password of its user information masked (types::url_for_display).
enum class SecretMask : std::uint8_t { None, Bare, Quoted, UrlPassword };

// Appends `text` quoted and escaped, or the mask when `mask` is not None.
void append_debug_text(std::string& out, std::string_view text, SecretMask mask);

}  // namespace dorvant::types
