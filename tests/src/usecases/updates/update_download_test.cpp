/*
 * Exercises the Android and desktop update checks and downloads end to end, over real HTTPS
 * requests to a fake host run by the fixture. A test first scripts the host's answer for a path,
 * then calls the check or download with `source_`, which carries the host's address and the public
 * half of `key_`. Failures are compared by the start or a fragment of their text, so the Russian
 * wording is part of what is pinned. The fixture changes the process-wide SSL_CERT_FILE variable,
 * so these tests cannot run side by side in threads of one process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "fakes/update_host.hpp"
#include "shared/types/json.hpp"
#include "usecases/updates/android_update.hpp"
#include "support/file_text.hpp"

namespace dorvant::usecases {
namespace {

namespace fs = std::filesystem;

// One call of the Android progress callback. The member order matches the callback's arguments,
// because the fixture fills it positionally as {d, p, t}.
struct SeenProgress {
  std::uint64_t downloaded;
  std::uint64_t percent;
  std::uint64_t total;
  friend bool operator==(const SeenProgress&, const SeenProgress&) = default;
};

using testing::file_text;

// A loopback update server over TLS with its test CA trusted, a signing key whose public half is
// the configured one, and a cache folder.
class UpdateServerRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep apart the folders of test processes running at the
    // same time.
    folder_ = fs::temp_directory_path() / ("dorvant-updates-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can be reused, so leftovers of an earlier run are cleared first; a folder that
    // doesn't exist is no error here.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // The host is handed the folder, so the folder must exist by now, and the host must exist
    // before its CA file and base URL are asked for below.
    host_ = std::make_unique<fakes::UpdateHost>(folder_);
    const char* ca = std::getenv("SSL_CERT_FILE");
    // Copied into a string because the pointer from getenv may stop being valid once setenv
    // changes the variable.
    if (ca != nullptr) saved_ca_ = ca;
    ::setenv("SSL_CERT_FILE", host_->ca_file().c_str(), 1);
    source_ = {host_->base_url(), fakes::minisign_public_key(key_)};
  }
  void TearDown() override {
    // An unset variable is restored as unset, not as an empty value, so later tests in the process
    // see the environment they would have had.
    if (saved_ca_) {
      ::setenv("SSL_CERT_FILE", saved_ca_->c_str(), 1);
    } else {
      ::unsetenv("SSL_CERT_FILE");
    }
    // The host goes before the folder it was given.
    host_.reset();
    fs::remove_all(folder_);
  }

  // The trailing version is the one the build reports as its own. When the app version changes,
  // this path and the desktop one must change with it, or the scripted answers sit where the check
  // no longer asks.
  std::string android_path() const {
    return "/api/v1/public/site/applications/dorvant/updater/target/" + android_update_target() + "/version/v0.5.6";
  }
  std::string desktop_path() const {
    return "/api/v1/public/site/applications/dorvant/updater/target/" + desktop_update_target() + "/version/v0.5.6";
  }
  // Publishes a package and its signature at `path`.
  std::string publish(const std::string& path, const std::string& bytes, fakes::UpdateHostAnswer answer = {}) {
    // Overwrites any body the caller set, so `answer` serves here to vary how the package is sent,
    // such as leaving out its length.
    answer.body = bytes;
    host_->answer(path, answer);
    // The signature is made over the same bytes with the configured key, so a package published
    // this way verifies. Tests that need a mismatch script the two answers themselves.
    host_->answer(path + ".sig", {.body = fakes::minisign_signature(key_, bytes)});
    return host_->base_url() + path;
  }
  fs::path cache() const { return folder_ / "cache"; }
  // `seen` may be null when a test doesn't care about progress; otherwise it must outlive the
  // call, since the callback appends through the pointer.
  types::Result<fs::path> download(const std::string& url, std::vector<SeenProgress>* seen = nullptr,
                                   UpdateLimits limits = {}) {
    return download_android_update(source_, limits, url, cache(),
                                   [seen](std::uint64_t d, std::uint64_t p, std::uint64_t t) {
                                     if (seen != nullptr) seen->push_back({d, p, t});
                                   });
  }

  fs::path folder_;
  std::unique_ptr<fakes::UpdateHost> host_;
  fakes::UpdateSigningKey key_ = fakes::make_update_signing_key();
  UpdateSource source_;
  // Empty when the variable was not set before the test, which is what TearDown distinguishes.
  std::optional<std::string> saved_ca_;
};

TEST_F(UpdateServerRuns, TheCheckOffersOnlyANewerPackageAndNamesEachFailure) {
  struct CheckCase {
    const char* what;
    fakes::UpdateHostAnswer answer;
    bool available;
    // Compared as a prefix, since some messages go on with details of the parse error.
    const char* failure;  // empty: no failure
  };
  const std::string url = host_->base_url() + "/p.apk";
  // `pub_date` is null on purpose: an available update must report it as an empty string.
  const auto manifest = [&](const std::string& version) {
    return R"({"version":")" + version + R"(","notes":"N","pub_date":null,"url":")" + url + R"("})";
  };
  const CheckCase cases[] = {
      {"a newer version", {.body = manifest("0.5.7")}, true, ""},
      {"a newer version with a leading v", {.body = manifest("v1.0.0")}, true, ""},
      {"the same version", {.body = manifest("0.5.6")}, false, ""},
      {"a pre-release of the same version", {.body = manifest("0.5.6-beta")}, false, ""},
      {"an older version", {.body = manifest("0.5.5")}, false, ""},
      {"a malformed version", {.body = manifest("V9")}, false, ""},
      {"no content", {.status = 204}, false, ""},
      {"a blank body", {.body = " \n\t "}, false, ""},
      {"not published", {.status = 404}, false, "для Android обновления на сервере не публикуются"},
      {"a server error", {.status = 500, .body = "x"}, false, "сервер обновлений ответил 500 Internal Server Error"},
      {"an unknown status", {.status = 599, .body = "x"}, false, "сервер обновлений ответил 599 <unknown status code>"},
      {"no manifest", {.body = "<html>"}, false, "непонятный ответ сервера: "},
      {"an entry without url",
       {.body = R"({"version":"9","platforms":{"android-x86_64":{}}})"},
       false,
       "непонятный ответ сервера: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case answers at the same path, replacing the previous case's answer.
    host_->answer(android_path(), c.answer);
    auto info = check_android_update(source_, {});
    if (std::string_view(c.failure).empty()) {
      ASSERT_TRUE(info) << info.error().text();
      EXPECT_EQ(info->available, c.available);
      if (c.available) {
        EXPECT_EQ(info->url, url);
        EXPECT_EQ(info->notes, "N");
        EXPECT_EQ(info->pub_date, "");
      } else {
        // Comparing with the JSON of a default-constructed info covers every member at once: for
        // version 0.5.5 the manifest still carries notes and a url, and none of it may leak into
        // the result.
        EXPECT_EQ(android_update_info_json(*info), android_update_info_json({}));
      }
    } else {
      ASSERT_FALSE(info);
      EXPECT_TRUE(info.error().text().starts_with(c.failure)) << info.error().text();
    }
  }
}

TEST_F(UpdateServerRuns, TheCheckFailsAsUnreachableWithoutTheTrustedCaOrPastItsTimeLimit) {
  // A 204 would count as a successful check with nothing to offer, so the failure below can come
  // only from the certificate not being accepted.
  host_->answer(android_path(), {.status = 204});
  ::setenv("SSL_CERT_FILE", (folder_ / "no-such-ca.pem").c_str(), 1);
  auto untrusted = check_android_update(source_, {});
  ASSERT_FALSE(untrusted);
  EXPECT_TRUE(untrusted.error().text().starts_with("сервер обновлений недоступен: ")) << untrusted.error().text();

  ::setenv("SSL_CERT_FILE", host_->ca_file().c_str(), 1);
  // The host sends three bytes of the manifest and then goes quiet without closing, so the check's
  // own limit of 500 ms has to end the wait.
  host_->answer(android_path(), {.body = R"({"version":"9","url":"x"})", .break_after = 3, .stall = true});
  auto stalled = check_android_update(source_, {.check = std::chrono::milliseconds(500)});
  ASSERT_FALSE(stalled);
  // The wording of a timeout is left open; it just has to say something.
  EXPECT_FALSE(stalled.error().text().empty());

  // Relies on nothing listening on port 1 of the loopback address, so the connection itself fails.
  auto elsewhere = check_android_update({"https://127.0.0.1:1", source_.pubkey}, {});
  ASSERT_FALSE(elsewhere);
  EXPECT_TRUE(elsewhere.error().text().starts_with("сервер обновлений недоступен: ")) << elsewhere.error().text();
}

TEST_F(UpdateServerRuns, ASignedPackageIsSavedWithProgressAsThePercentMoves) {
  const std::string bytes(1000, 'a');
  std::vector<SeenProgress> seen;
  auto path = download(publish("/p.apk", bytes), &seen);
  ASSERT_TRUE(path) << path.error().text();
  EXPECT_EQ(*path, cache() / "update.apk");
  EXPECT_EQ(file_text(*path), bytes);
  ASSERT_FALSE(seen.empty());
  // With the length known the last report is complete: 1000 of 1000 bytes is 100 percent.
  EXPECT_EQ(seen.back(), (SeenProgress{1000, 100, 1000}));
  // Strictly greater, so a chunk that leaves the whole percent unchanged must not produce another
  // report. How many reports arrive depends on how the data is split, and is not pinned.
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i].percent, seen[i - 1].percent);

  std::vector<SeenProgress> unknown_length;
  auto again = download(publish("/q.apk", bytes, {.send_length = false}), &unknown_length);
  ASSERT_TRUE(again) << again.error().text();
  // Without a length the total is 0 and the percent stays 0, so after the first report nothing
  // moves and no second one follows.
  ASSERT_EQ(unknown_length.size(), 1u);
  EXPECT_EQ(unknown_length[0].percent, 0u);
  EXPECT_EQ(unknown_length[0].total, 0u);
  // The size of the first chunk is up to the network, hence no exact number.
  EXPECT_GT(unknown_length[0].downloaded, 0u);
}

TEST_F(UpdateServerRuns, ARefusedPackageIsDeletedAndTheRefusalSaysWhy) {
  struct RefusalCase {
    const char* what;
    // Run inside the loop, just before the download. The lambdas capture by reference, so they
    // must not outlive this test's locals.
    std::function<std::string()> publish;
    const char* refusal;
  };
  const auto other_key = fakes::make_update_signing_key();
  const RefusalCase cases[] = {
      {"a tampered package",
       [&] {
         host_->answer("/t.apk", {.body = "tampered bytes"});
         // A valid signature by the right key, but over different bytes from those served.
         host_->answer("/t.apk.sig", {.body = fakes::minisign_signature(key_, "original bytes")});
         return host_->base_url() + "/t.apk";
       },
       "does not match"},
      {"another key",
       [&] {
         host_->answer("/k.apk", {.body = "bytes"});
         // The bytes match here; just the signing key differs from the configured one.
         host_->answer("/k.apk.sig", {.body = fakes::minisign_signature(other_key, "bytes")});
         return host_->base_url() + "/k.apk";
       },
       "another key"},
      {"the legacy form",
       [&] {
         host_->answer("/l.apk", {.body = "bytes"});
         // The last argument asks for the legacy signature form, which is refused even though key
         // and bytes are both right.
         host_->answer("/l.apk.sig", {.body = fakes::minisign_signature(key_, "bytes", false)});
         return host_->base_url() + "/l.apk";
       },
       "legacy"},
      {"no signature",
       [&] {
         // No answer is scripted for "/n.apk.sig", so the package arrives but its signature can't
         // be fetched.
         host_->answer("/n.apk", {.body = "bytes"});
         return host_->base_url() + "/n.apk";
       },
       "нет подписи пакета"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto path = download(c.publish());
    ASSERT_FALSE(path);
    EXPECT_TRUE(path.error().text().starts_with(kPackageRefused)) << path.error().text();
    // The reason may stand anywhere after the common prefix, so it is searched for rather than
    // compared.
    EXPECT_NE(path.error().text().find(c.refusal), std::string::npos) << path.error().text();
    // This is the path a successful download returns, so a refused package left here could be
    // taken for a verified one.
    EXPECT_FALSE(fs::exists(cache() / "update.apk"));
  }
}

TEST_F(UpdateServerRuns, ADownloadNamesEachFailure) {
  const std::string bytes(5000, 'b');
  struct DownloadFailureCase {
    const char* what;
    std::string url;
    const char* failure;
    // True where some bytes arrived before the failure, so the caller had already been told of
    // progress.
    bool progress_seen;
  };
  host_->answer("/empty.apk", {.status = 204});
  host_->answer("/missing.apk", {.status = 500, .body = "x"});
  // The announced length is 5000, so the 100 bytes that get through make 2 percent, enough for a
  // report before the cut.
  host_->answer("/cut.apk", {.body = bytes, .break_after = 100});
  const DownloadFailureCase cases[] = {
      {"no content", host_->base_url() + "/empty.apk", "сервер отдал пустой файл", false},
      {"a server error", host_->base_url() + "/missing.apk", "сервер отдал 500 Internal Server Error", false},
      {"a cut connection, short of the announced length", host_->base_url() + "/cut.apk", "обрыв загрузки: ", true},
      {"another host", "https://example.com/p.apk", "не удалось скачать обновление: ", false},
      {"plain http", "http://localhost:1/p.apk", "не удалось скачать обновление: ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SeenProgress> seen;
    auto path = download(c.url, &seen);
    ASSERT_FALSE(path);
    EXPECT_TRUE(path.error().text().starts_with(c.failure)) << path.error().text();
    EXPECT_FALSE(fs::exists(cache() / "update.apk")) << "the next attempt downloads the package again";
    EXPECT_EQ(!seen.empty(), c.progress_seen);
  }

  // The cache folder is passed as a result that may hold an error. That error ends the download
  // with its text kept after the prefix, and the null progress callback is never needed.
  auto no_cache = download_android_update(source_, {}, host_->base_url() + "/cut.apk",
                                          std::unexpected(std::string("no folder")), nullptr);
  ASSERT_FALSE(no_cache);
  EXPECT_EQ(no_cache.error().text(), "нет каталога кэша: no folder");
}

TEST_F(UpdateServerRuns, APackageLongerThanTheBoundIsRefusedOrCutOffAndDeleted) {
  const std::string bytes(5000, 'd');
  // The package is 5000 bytes, 904 over this bound.
  const UpdateLimits bound{.longest_package = 4096};
  struct BoundCase {
    const char* what;
    fakes::UpdateHostAnswer answer;
    const char* refusal;
  };
  // With an announced length the refusal comes before anything is written. Without one the excess
  // shows only while bytes arrive, so the download is cut off midway and the partial file removed.
  const BoundCase cases[] = {
      {"announced",
       {},
       "обновление отклонено: сервер объявил пакет в 5000 байт, допустимо не более 4096; ничего не записано"},
      {"not announced", {.send_length = false}, "обновление отклонено: пакет длиннее допустимых 4096 байт"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SeenProgress> seen;
    auto path = download(publish("/big.apk", bytes, c.answer), &seen, bound);
    ASSERT_FALSE(path);
    EXPECT_TRUE(path.error().text().starts_with(c.refusal)) << path.error().text();
    EXPECT_FALSE(fs::exists(cache() / "update.apk"));
    // Progress must not report bytes past the bound either. When the package is refused up front
    // there may be no reports, and the loop then checks nothing.
    for (const auto& s : seen) EXPECT_LE(s.downloaded, 4096u);
  }
  // Within the bound the same package arrives whole.
  auto fits = download(publish("/fits.apk", bytes), nullptr, {.longest_package = 5000});
  // The bound is inclusive: 5000 bytes pass a limit of 5000.
  ASSERT_TRUE(fits) << fits.error().text();
  EXPECT_EQ(file_text(*fits), bytes);
}

TEST_F(UpdateServerRuns, AStalledDownloadEndsAtItsTimeLimit) {
  const std::string bytes(5000, 'c');
  // Ten bytes arrive and the connection then stays open and silent, so the limit alone can end the
  // download; the test therefore takes about five seconds.
  host_->answer("/slow.apk", {.body = bytes, .break_after = 10, .stall = true});
  auto path = download(host_->base_url() + "/slow.apk", nullptr, {.download = std::chrono::seconds(5)});
  ASSERT_FALSE(path);
  EXPECT_TRUE(path.error().text().starts_with("обрыв загрузки: ")) << path.error().text();
}

TEST_F(UpdateServerRuns, TheDesktopUpdateNeedsASignedEntryForItsTarget) {
  const std::string bytes = "desktop package";
  const std::string url = publish("/dorvant_0.5.7_amd64.deb", bytes);
  const auto signature = fakes::minisign_signature(key_, bytes);
  host_->answer(desktop_path(),
                {.body = R"({"version":"0.5.7","platforms":{")" + desktop_update_target() + R"(":{"url":")" + url +
                         R"(","signature":")" + signature.substr(0, 0) + R"("}}})"});
  auto unsigned_offer = check_desktop_update(source_, {});
  ASSERT_FALSE(unsigned_offer);
  EXPECT_NE(unsigned_offer.error().text().find("signature"), std::string::npos);

  // Built as Json instead of spliced text, so that serializing escapes whatever characters the
  // signature contains.
  types::Json manifest = types::Json::object();
  manifest.set("version", "0.5.7");
  manifest.set("notes", "Fixes");
  types::Json entry = types::Json::object();
  entry.set("url", url);
  entry.set("signature", signature);
  types::Json platforms = types::Json::object();
  platforms.set(desktop_update_target(), entry);
  manifest.set("platforms", platforms);
  host_->answer(desktop_path(), {.body = types::to_json_text(manifest)});
  auto offer = check_desktop_update(source_, {});
  ASSERT_TRUE(offer) << offer.error().text();
  // Two layers: the outer result tells whether the check worked, the inner optional whether there
  // is an update to offer.
  ASSERT_TRUE(offer->has_value());
  EXPECT_EQ((*offer)->version, "0.5.7");
  EXPECT_EQ((*offer)->body, "Fixes");

  // Starts empty, so a length that was never announced can't pass for one of zero.
  std::optional<std::uint64_t> announced;
  std::uint64_t received = 0;
  // Unlike the Android callback, the second function here receives the size of each chunk, not a
  // running total, so the test adds them up to the package's 15 bytes.
  auto path = download_desktop_update(
      source_, {}, **offer, cache(),
      {[&](std::optional<std::uint64_t> n) { announced = n; }, [&](std::uint64_t n) { received += n; }});
  ASSERT_TRUE(path) << path.error().text();
  // The saved file keeps the last part of the url as its name, where Android uses a fixed one.
  EXPECT_EQ(path->filename(), "dorvant_0.5.7_amd64.deb");
  EXPECT_EQ(announced, bytes.size());
  EXPECT_EQ(received, bytes.size());

  auto bent = **offer;
  // Right key, wrong bytes: the url still serves the original package, so the signature carried by
  // the offer is what decides.
  bent.signature = fakes::minisign_signature(key_, "other bytes");
  auto refused = download_desktop_update(source_, {}, bent, cache(), {});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().text().starts_with(kPackageRefused)) << refused.error().text();
  // The successful download above had left a file at this very path, so the refused attempt must
  // leave neither its own copy nor the earlier one.
  EXPECT_FALSE(fs::exists(cache() / "dorvant_0.5.7_amd64.deb"));
}

}  // namespace
}  // namespace dorvant::usecases
