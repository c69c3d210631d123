#include "shared/types/password.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace dorvant::types {
namespace {

TEST(Password, HashHasTheFixedParametersAndFreshSalt) {
  const auto a = hash_password("s3cret");
  const auto b = hash_password("s3cret");
  ASSERT_TRUE(a && b);
  static const std::regex form(R"(\$argon2id\$v=19\$m=19456,t=2,p=1\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43})");
  EXPECT_TRUE(std::regex_match(*a, form)) << *a;
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(verify_password("s3cret", *a));
  EXPECT_TRUE(verify_password("s3cret", *b));
  EXPECT_EQ(verify_password("s3cret ", *a).error(), PasswordError::Mismatch);
  EXPECT_EQ(verify_password("", *a).error(), PasswordError::Mismatch);
}

TEST(Password, EmptyAndNonAsciiPasswords) {
  const auto empty = hash_password("");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(verify_password("", *empty));
  const auto cyr = hash_password("пароль");
  ASSERT_TRUE(cyr);
  EXPECT_TRUE(verify_password("пароль", *cyr));
  EXPECT_EQ(verify_password("Пароль", *cyr).error(), PasswordError::Mismatch);
}

TEST(Password, OlderHashesCheckWithTheirOwnParameters) {
  // Reference vectors of the Argon2 authors: argon2i, 64 MiB, 2 passes, "password" / "somesalt".
  EXPECT_TRUE(verify_password("password",
                              "$argon2i$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$wWKIMhR9lyDFvRz9YTZweHKfbftvj+qf+YFY4NeBbtA"));
  // Version 16, written with and without its version field.
  EXPECT_TRUE(
      verify_password("password", "$argon2i$m=65536,t=2,p=1$c29tZXNhbHQ$9sTbSlTio3Biev89thdrlKKiCaYsjjYVJxGAL3swxpQ"));
  EXPECT_TRUE(verify_password("password",
                              "$argon2i$v=16$m=65536,t=2,p=1$c29tZXNhbHQ$9sTbSlTio3Biev89thdrlKKiCaYsjjYVJxGAL3swxpQ"));
  EXPECT_EQ(verify_password("passwore",
                            "$argon2i$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$wWKIMhR9lyDFvRz9YTZweHKfbftvj+qf+YFY4NeBbtA")
                .error(),
            PasswordError::Mismatch);
}

TEST(Password, StoredTextsThatNeverVerify) {
  struct Case {
    const char* stored;
    PasswordError error;
  };
  const Case cases[] = {
      {"", PasswordError::Mismatch},
      {"hunter2", PasswordError::InvalidHash},
      {"$", PasswordError::InvalidHash},
      {"$argon2id$v=19$m=19456,t=2,p=1$c29tZXNhbHQ$!!", PasswordError::InvalidHash},
      {"$argon2id$v=x$m=19456,t=2,p=1$c29tZXNhbHQ$wWKIMhR9lyDFvRz9YTZweHKfbftvj+qf+YFY4NeBbtA",
       PasswordError::InvalidHash},
      {"$argon2id$v=19$m=19456,t=2,p=1$c29tZXNhbHQ$wWKIMhR9lyDFvRz9YTZweHKfbftvj+qf+YFY4NeBbtA$extra",
       PasswordError::InvalidHash},
      {"$ARGON2ID$v=19$m=19456,t=2,p=1$c29tZXNhbHQ$wWKIMhR9lyDFvRz9YTZweHKfbftvj+qf+YFY4NeBbtA",
       PasswordError::InvalidHash},
      // Readable, but not something the check can use.
      {"$scrypt$ln=16,r=8,p=1$c29tZXNhbHQ$wWKIMhR9lyDFvRz9YTZweHKfbftvj+qf+YFY4NeBbtA", PasswordError::Mismatch},
      {"$argon2id$v=18$m=19456,t=2,p=1$c29tZXNhbHQ$wWKIMhR9lyDFvRz9YTZweHKfbftvj+qf+YFY4NeBbtA",
       PasswordError::Mismatch},
      {"$argon2id$v=19$m=19456,t=0,p=1$c29tZXNhbHQ$wWKIMhR9lyDFvRz9YTZweHKfbftvj+qf+YFY4NeBbtA",
       PasswordError::Mismatch},
      {"$argon2id$v=19$m=19456,t=2,p=1,keyid=abcd$c29tZXNhbHQ$wWKIMhR9lyDFvRz9YTZweHKfbftvj+qf+YFY4NeBbtA",
       PasswordError::Mismatch},
      {"$argon2id$v=19$m=19456,t=2,p=1$c29tZXNhbHQ", PasswordError::Mismatch},
      {"$argon2id$v=19$m=19456,t=2,p=1$c2Fs$wWKIMhR9lyDFvRz9YTZweHKfbftvj+qf+YFY4NeBbtA", PasswordError::Mismatch},
  };
  for (const auto& c : cases) {
    const auto r = verify_password("password", c.stored);
    ASSERT_FALSE(r) << c.stored;
    EXPECT_EQ(r.error(), c.error) << c.stored;
  }
}

}  // namespace
}  // namespace dorvant::types
