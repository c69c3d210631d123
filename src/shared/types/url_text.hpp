#pragma once
// A URL as it may be shown or logged: a password written into it ("https://user:secret@host/")
// is replaced by a mask; everything else stays as written.
//
//   log->info("Connecting to {}", types::url_for_display(url));   // https://user:***@host/

#include <string>
#include <string_view>

namespace dorvant::types {

inline constexpr std::string_view kUrlPasswordMask = "***";

// The URL with the password of its user information masked; a URL without one is unchanged.
std::string url_for_display(std::string_view url);

}  // namespace dorvant::types
