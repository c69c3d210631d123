/*
 * Pins the pure rules behind updates, with no network: which version counts as newer, how the
 * check url is put together, which package a manifest offers, and how answers and percentages are
 * written. The tests are mostly tables of inputs and expected results, and SCOPED_TRACE names the
 * failing row.
 */
#include "usecases/updates/update_rules.hpp"

#include <gtest/gtest.h>

namespace dorvant::usecases {
namespace {

TEST(UpdateVersions, CompareByNumberedPartsAgainstTheCurrentVersion) {
  struct VersionCase {
    const char* candidate;
    bool newer;
  };
  // Parts compare as numbers, so 0.5.10 beats 0.5.6 though it sorts lower as text, and a missing
  // part equals zero, as in 0.5.6.0. A numeric suffix acts as a further part (0.5.6-1 is newer),
  // while "-beta" adds nothing. Malformed text is never newer; nor is a part too big for 64 bits,
  // whereas 18446744073709551615 still fits.
  const VersionCase cases[] = {
      {"0.5.6", false},
      {"v0.5.6", false},
      {"0.5.6.0", false},
      {"0.5.7", true},
      {"0.5.10", true},
      {"0.6", true},
      {"1.0.0", true},
      {"0.5.6-beta", false},
      {"0.5.6-1", true},
      {"0.5.7-beta", true},
      {"V1.0.0", false},
      {"0.5.5", false},
      {"vv0.5.7", true},
      {"0.5.6+1", true},
      {"", false},
      {"garbage", false},
      {"0.5.x", false},
      {"0..7", false},
      {"0.5.6.", false},
      {"99999999999999999999.0", false},
      {"18446744073709551615", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.candidate);
    EXPECT_EQ(is_newer_version(c.candidate, kAppVersion), c.newer);
  }
}

TEST(UpdateVersions, TargetsAndTheCheckPathFollowTheBuild) {
  EXPECT_EQ(app_version(), "0.5.6");
#if defined(__x86_64__)
  EXPECT_EQ(android_update_target(), "android-x86_64");
  EXPECT_EQ(desktop_update_target(), "linux-x86_64");
#endif
  // The "v" before the version is added by the function, so callers pass the bare number.
  EXPECT_EQ(update_check_url("https://u.example", "android-x86_64", "0.5.6"),
            "https://u.example/api/v1/public/site/applications/dorvant/updater/target/android-x86_64/version/v0.5.6");
}

TEST(UpdateManifests, OfferTheTopLevelUrlFirstThenTheTargetsEntry) {
  struct ManifestCase {
    const char* body;
    const char* offered;  // nullptr: none offered; "!" + text: the parser refuses with text inside
  };
  // A top-level url wins even when it is empty; a null one counts as absent and lets the target's
  // entry decide. An entry for another target offers nothing, which is not an error.
  const ManifestCase cases[] = {
      {R"({"version":"1.0","url":"https://a/top","platforms":{"android-x86_64":{"url":"https://a/p"}}})",
       "https://a/top"},
      {R"({"version":"1.0","url":"","platforms":{"android-x86_64":{"url":"https://a/p"}}})", ""},
      {R"({"version":"1.0","url":null,"platforms":{"android-x86_64":{"url":"https://a/p","x":1}}})", "https://a/p"},
      {R"({"version":"1.0","platforms":{"android-arm":{"url":"https://a/p"}}})", nullptr},
      {R"({"version":"1.0"})", nullptr},
      {R"({"version":"1.0","platforms":{"android-x86_64":{"signature":"s"}}})", "!missing field `url`"},
      {R"({"notes":"n"})", "!missing field `version`"},
      {R"({"version":1})", "!version"},
      {R"([1,2])", "!object"},
      {R"({"version":)", "!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto manifest = parse_update_manifest(c.body);
    if (c.offered != nullptr && c.offered[0] == '!') {
      ASSERT_FALSE(manifest);
      EXPECT_EQ(manifest.error().kind(), types::AppErrorKind::General);
      // Skips the "!" marker. For a bare "!" nothing remains to search for, so that row checks
      // just the failure and its kind.
      EXPECT_NE(manifest.error().text().find(c.offered + 1), std::string::npos) << manifest.error().text();
      continue;
    }
    ASSERT_TRUE(manifest) << manifest.error().text();
    auto package = offered_package(*manifest, "android-x86_64");
    // Tells no offer (nullptr) from an offer whose url is empty.
    ASSERT_EQ(package.has_value(), c.offered != nullptr);
    if (package) {
      EXPECT_EQ(package->url, c.offered);
    }
  }
}

TEST(UpdateManifests, AnswersAndProgressAreWrittenInTheirMemberOrder) {
  EXPECT_EQ(android_update_info_json({}), R"({"available":false,"version":"","notes":"","pub_date":"","url":""})");
  EXPECT_EQ(android_update_progress_json(1000, 100, 1000), R"({"downloaded":1000,"percent":100,"total":1000})");
  // Rounds down: 99.9 percent shows as 99, so 100 is not reported before the last byte.
  EXPECT_EQ(download_percent(999, 1000), 99u);
  EXPECT_EQ(download_percent(5, 0), 0u);
  // Multiplying this count by 100 in 64 bits would overflow, yet the result must be exact.
  EXPECT_EQ(download_percent(UINT64_MAX, UINT64_MAX), 100u);
  EXPECT_EQ(status_with_reason(500), "500 Internal Server Error");
}

}  // namespace
}  // namespace dorvant::usecases
