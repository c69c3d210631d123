/*
 * Runs one table of status codes through two lookups, the full phrase list and a narrower one of
 * common errors. An empty string is the answer for a code that a lookup does not hold.
 */
#include "shared/types/http_status.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dorvant::types {
namespace {

TEST(HttpReasonPhrase, StandardPhrasesAndTheCommonErrors) {
  struct HttpPhraseCase {
    long status;
    std::string standard;
    std::string common;  // empty: not one of the common errors
  };
  // 501 and 511 have a standard phrase yet are not common errors; 299 and 599 show that a valid
  // class alone yields no phrase, and -404 is not read as 404.
  const std::vector<HttpPhraseCase> cases{
      {200, "OK", ""},
      {308, "Permanent Redirect", ""},
      {401, "Unauthorized", "Unauthorized"},
      {405, "Method Not Allowed", "Method Not Allowed"},
      {418, "I'm a teapot", ""},
      {422, "Unprocessable Entity", "Unprocessable Entity"},
      {429, "Too Many Requests", "Too Many Requests"},
      {501, "Not Implemented", ""},
      {504, "Gateway Timeout", "Gateway Timeout"},
      {511, "Network Authentication Required", ""},
      {0, "", ""},
      {299, "", ""},
      {599, "", ""},
      {-404, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(http_reason_phrase(c.status), c.standard) << c.status;
    EXPECT_EQ(common_http_reason_phrase(c.status), c.common) << c.status;
  }
}

}  // namespace
}  // namespace dorvant::types
