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

// A URL cut into the URL without its user information and that information ("user:secret" of
// "https://user:secret@host/"; empty when it has none), so the two may be kept apart: the
// stored URL without it, the user information sealed.
struct UrlCredentials {
  std::string url;
  std::string credentials;
};
UrlCredentials split_url_credentials(std::string_view url);

// `url` with `credentials` written back as its user information; an empty one leaves it as it
// is. with_url_credentials(split.url, split.credentials) is the URL that was split.
std::string with_url_credentials(std::string_view url, std::string_view credentials);

}  // namespace dorvant::types
