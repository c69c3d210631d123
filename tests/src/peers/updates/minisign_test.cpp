/*
 * Exercises minisign public-key parsing and file verification against signatures made by the fake
 * signer. Each test gets its own temporary folder, and the package under test is written to disk
 * there because verification takes a path. One test pairs a single configured key with varied
 * contents and signatures, checking the refusal text as well as the result; the other feeds the
 * parser several spellings of one key.
 */
#include "peers/updates/minisign.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "fakes/update_host.hpp"
#include "shared/types/bytes.hpp"

namespace dorvant::updates {
namespace {

namespace fs = std::filesystem;

class MinisignFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps tests running in parallel processes out of each other's
    // folders.
    folder_ = fs::temp_directory_path() / ("dorvant-minisign-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path write(const std::string& content) {
    const auto path = folder_ / "package.bin";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a caller reads it. Opening truncates, so each call replaces the previous
    // content.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  fs::path folder_;
};

TEST_F(MinisignFiles, AcceptsOnlyAPrehashedSignatureOfTheSameBytesByTheConfiguredKey) {
  const auto signer = fakes::make_update_signing_key();
  const auto other = fakes::make_update_signing_key();
  const std::string package = "package bytes \x01\x02 and more";
  const auto key = parse_minisign_public_key(fakes::minisign_public_key(signer));
  ASSERT_TRUE(key) << key.error();
  const auto good = fakes::minisign_signature(signer, package);

  struct SignatureCase {
    const char* what;
    std::string content;  // the file on disk
    std::string signature;
    // Matched as a substring of the error, so a case refused for the wrong reason still fails.
    const char* refusal;  // empty: accepted
  };
  std::string bent_comment = good;
  // Both strings are 15 characters, so the signature text keeps its length and only the comment's
  // wording differs.
  bent_comment.replace(bent_comment.find("file:update.apk"), 15, "file:other.apk!");
  const SignatureCase cases[] = {
      {"the signed file", package, good, ""},
      {"the signature as base64 of its file", package, types::base64_encode(good), ""},
      {"a changed byte", package + "x", good, "does not match"},
      {"another key", package, fakes::minisign_signature(other, package), "another key"},
      {"the legacy form over the whole file", package, fakes::minisign_signature(signer, package, false), "legacy"},
      {"a changed trusted comment", package, bent_comment, "trusted comment"},
      {"no signature at all", package, "", "not a minisign signature"},
      {"a truncated signature", package, good.substr(0, good.size() / 2), "not a minisign signature"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto verified = verify_minisign_file(*key, c.signature, write(c.content));
    if (std::string_view(c.refusal).empty()) {
      EXPECT_TRUE(verified) << verified.error();
    } else {
      // Must stop here on an unexpected success, since the next line reads the error.
      ASSERT_FALSE(verified);
      EXPECT_NE(verified.error().find(c.refusal), std::string::npos) << verified.error();
    }
  }
}

TEST_F(MinisignFiles, ReadsThePublicKeyInEachFormTheSettingsMayHold) {
  const auto signer = fakes::make_update_signing_key();
  const auto encoded_file = fakes::minisign_public_key(signer);
  const auto file_bytes = types::base64_decode(encoded_file);
  ASSERT_TRUE(file_bytes);
  const std::string file_text(types::as_text(*file_bytes));
  // Takes what lies between the first and last newline: "comment\nKEY\n" gives "KEY".
  const std::string key_line =
      file_text.substr(file_text.find('\n') + 1, file_text.rfind('\n') - file_text.find('\n') - 1);
  const auto path = write("x");
  const auto signature = fakes::minisign_signature(signer, "x");
  for (const auto& text : {encoded_file, file_text, key_line}) {
    SCOPED_TRACE(text);
    const auto key = parse_minisign_public_key(text);
    ASSERT_TRUE(key) << key.error();
    EXPECT_TRUE(verify_minisign_file(*key, signature, path));
  }
  for (const std::string& bad :
       {std::string(), std::string("not a key"), types::base64_encode(std::string("untrusted comment: x\nAAAA\n"))}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_minisign_public_key(bad));
  }
}

}  // namespace
}  // namespace dorvant::updates
