#include "shared/types/url_text.hpp"

namespace dorvant::types {

namespace {

std::size_t authority_start_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  return scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
}

std::string_view authority_of(std::string_view url, std::size_t authority_start) {
  const auto authority_end = url.find_first_of("/?#", authority_start);
  return url.substr(authority_start,
                    authority_end == std::string_view::npos ? std::string_view::npos : authority_end - authority_start);
}

}  // namespace

std::string url_for_display(std::string_view url) {
  const std::size_t authority_start = authority_start_of(url);
  const std::string_view authority = authority_of(url, authority_start);
  // The user information ends at the last "@" of the authority; its password follows the first ":".
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  const auto colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, authority_start + colon + 1));
  out += kUrlPasswordMask;
  out += url.substr(authority_start + at);
  return out;
}

bool shows_masked_url_password(std::string_view url) {
  const auto credentials = split_url_credentials(url).credentials;
  const auto colon = credentials.find(':');
  return colon != std::string::npos && std::string_view(credentials).substr(colon + 1) == kUrlPasswordMask;
}

std::string url_sent_back(std::string_view sent, std::string_view stored) {
  if (sent != stored && sent == url_for_display(stored)) return std::string(stored);
  return std::string(sent);
}

UrlCredentials split_url_credentials(std::string_view url) {
  const std::size_t authority_start = authority_start_of(url);
  const auto at = authority_of(url, authority_start).rfind('@');
  if (at == std::string_view::npos) return {std::string(url), {}};
  return {std::string(url.substr(0, authority_start)) + std::string(url.substr(authority_start + at + 1)),
          std::string(url.substr(authority_start, at))};
}

std::string with_url_credentials(std::string_view url, std::string_view credentials) {
  if (credentials.empty()) return std::string(url);
  const std::size_t authority_start = authority_start_of(url);
  return std::string(url.substr(0, authority_start)) + std::string(credentials) + "@" +
         std::string(url.substr(authority_start));
}

}  // namespace dorvant::types
