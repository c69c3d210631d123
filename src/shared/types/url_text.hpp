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

// Whether the URL shows a password masked as url_for_display masks it.
bool shows_masked_url_password(std::string_view url);

// The address to keep of one a form sent back: the stored one when `sent` is that address as it
// was shown (url_for_display), so its password stays for the same address; otherwise `sent` as
// it is (another address never takes the stored password).
std::string url_sent_back(std::string_view sent, std::string_view stored);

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
