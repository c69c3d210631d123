/*
 * Checks how the key file is created, read and refused, and how texts are sealed and opened with
 * its key. The fixture gives every test a folder of its own, and the key file appears there only
 * once a test loads the key or plants something at that path. The file tests look at what is on
 * disk after a load; the sealing tests take a key from the same loader and then work on strings
 * alone.
 */
#include "shared/keystore/keystore.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <iterator>

#include "shared/types/bytes.hpp"

namespace dorvant::keystore {
namespace {

class KeystoreTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so the counter gives each its own folder; the
  // process id keeps parallel test programs apart.
  KeystoreTest() {
    static int counter = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("dorvant-keystore-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir_);
  }
  ~KeystoreTest() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path path() const { return dir_ / kKeystoreFileName; }
  std::string contents() const {
    std::ifstream in(path(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The first call in a test creates the file and later calls read it. On failure it records the
  // error and returns a zero key rather than reading a missing value.
  KeystoreKey key() {
    auto k = load_or_create_keystore(path());
    EXPECT_TRUE(k);
    return k.value_or(KeystoreKey{});
  }

  std::filesystem::path dir_;
};

TEST_F(KeystoreTest, CreatesAPrivateKeyFileOnceAndReadsItBack) {
  const auto first = key();
  struct stat st {};
  ASSERT_EQ(::stat(path().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 32);
  // The mask drops the file type bits, leaving only the permissions to compare.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(contents(), std::string(first.begin(), first.end()));
  EXPECT_EQ(key(), first);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

TEST_F(KeystoreTest, AKeyFileOfAnyOtherSizeIsCorruptAndKept) {
  for (const std::size_t size : {0u, 31u, 33u}) {
    const std::string bytes(size, '\x5a');
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the load. Truncation clears what the previous round left.
    std::ofstream(path(), std::ios::binary | std::ios::trunc) << bytes;
    const auto loaded = load_or_create_keystore(path());
    ASSERT_FALSE(loaded) << size;
    EXPECT_EQ(loaded.error().kind, KeystoreIoError::Kind::InvalidData) << size;
    EXPECT_EQ(loaded.error().message, "DRVT keystore is corrupt (expected 32 bytes)") << size;
    // The refused file must keep its bytes: a new key in its place could not open values sealed
    // under the old one.
    EXPECT_EQ(contents(), bytes) << size;
  }
}

TEST_F(KeystoreTest, SealedValuesOpenAndHaveTheRuleLength) {
  const auto k = key();
  for (const std::string& text : std::vector<std::string>{"", "abc", "токен-Ключ ✓", std::string(100, 'x')}) {
    const auto a = keystore_encrypt(k, text);
    const auto b = keystore_encrypt(k, text);
    EXPECT_NE(a, b) << "a fresh nonce each time";
    // A 12-byte nonce is 16 characters of Base64, and the colon makes 17. Then come the text and
    // its 16-byte tag, rounded up to groups of three bytes: "abc" gives 19 bytes, 7 groups, 28
    // characters, 45 in total. The size counts bytes, not letters, which matters for the Cyrillic
    // row.
    EXPECT_EQ(a.size(), 17 + 4 * ((text.size() + 16 + 2) / 3)) << text;
    EXPECT_EQ(a.find(':'), 16u);
    EXPECT_EQ(keystore_decrypt(k, a), text);
    EXPECT_EQ(keystore_decrypt(k, b), text);
  }
  EXPECT_EQ(keystore_encrypt(k, "").size(), 41u);
  EXPECT_EQ(keystore_encrypt(k, "abc").size(), 45u);
}

TEST_F(KeystoreTest, TextsThatDoNotOpenComeBackAsTheyAre) {
  const auto k = key();
  auto other = k;
  other[0] ^= 1;
  auto damaged = keystore_encrypt(k, "secret");
  // Index 20 is the fourth character after the colon, inside the sealed part. The choice between A
  // and B guarantees that the character really changes.
  damaged[20] = damaged[20] == 'A' ? 'B' : 'A';
  const auto twelve = types::base64_encode(std::string(12, 'n'));
  // Eleven bytes also encode to 16 characters, so in that row the colon stands in the usual place
  // and only the decoded length shows that it is no nonce.
  const std::vector<std::string> cases = {
      "plain-token-in-clear",
      "https://server.example/api",                               // the scheme before the first colon is no nonce
      damaged,                                                    // one character of the ciphertext changed
      keystore_encrypt(other, "secret"),                          // sealed under another key
      twelve + ":" + types::base64_encode(std::string(20, 'c')),  // a nonce, but no valid tag
      types::base64_encode(std::string(11, 'n')) + ":" + types::base64_encode(std::string(20, 'c')),
      twelve + ":not base64!",
      ":",
      "",
  };
  for (const auto& text : cases) EXPECT_EQ(keystore_decrypt(k, text), text) << text;
}

// For use, a value with the sealed form that does not open under the key (sealed under a key
// since lost) is no secret at all; a value never sealed is used as it is.
TEST_F(KeystoreTest, StoredSecretsForUse) {
  const auto k = key();
  auto lost = k;
  lost[7] ^= 0x10;
  const auto twelve = types::base64_encode(std::string(12, 'n'));
  struct Case {
    std::string stored;
    std::optional<std::string> used;
  };
  // Sixteen bytes after the nonce, the size of the tag, draw the line: 20 bytes have the sealed
  // form and yield nothing, 15 are too short to be sealed and come back unchanged. A sealed empty
  // text yields an empty string, which is distinct from no value.
  const Case cases[] = {
      {keystore_encrypt(k, "token"), "token"},
      {keystore_encrypt(k, ""), ""},
      {keystore_encrypt(lost, "token"), std::nullopt},
      {twelve + ":" + types::base64_encode(std::string(20, 'c')), std::nullopt},
      {"plain-token-in-clear", "plain-token-in-clear"},
      {"https://server.example/api", "https://server.example/api"},
      {twelve + ":not base64!", twelve + ":not base64!"},
      {twelve + ":" + types::base64_encode(std::string(15, 'c')),
       twelve + ":" + types::base64_encode(std::string(15, 'c'))},
      {":", ":"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(open_stored_secret(k, c.stored), c.used) << c.stored;
}

// A FIFO in the key file's place hung the start; a link was followed to whatever it named.
TEST_F(KeystoreTest, OnlyARegularFileIsAKeyFile) {
  // Holds exactly 32 bytes, so the link to it can be refused only for being a link, not for the
  // size of its target.
  const auto elsewhere = dir_ / "elsewhere";
  std::ofstream(elsewhere, std::ios::binary) << std::string(32, 'k');
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> plant;
  };
  const Case cases[] = {
      {"fifo", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"link to a key", [&](const auto& p) { std::filesystem::create_symlink(elsewhere, p); }},
      {"link to /dev/zero", [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); }},
      {"dangling link", [&](const auto& p) { std::filesystem::create_symlink(dir_ / "nowhere", p); }},
      {"folder", [](const auto& p) { std::filesystem::create_directory(p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous round's entry. For a link this removes the link and not its target, so
    // the file it names survives.
    std::filesystem::remove_all(path());
    c.plant(path());
    const auto loaded = load_or_create_keystore(path());
    EXPECT_FALSE(loaded);
    // Looks at the entry itself without following it, so a dangling link still counts as present.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path()))) << "left in place";
  }
  // The last round left a folder at this path, and a file cannot be written until it is gone.
  std::filesystem::remove_all(path());
  std::ofstream(path(), std::ios::binary) << std::string(1 << 20, 'z');
  const auto large = load_or_create_keystore(path());
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error().kind, KeystoreIoError::Kind::InvalidData);
}

}  // namespace
}  // namespace dorvant::keystore
