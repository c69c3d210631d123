/*
 * Checks reading, writing, appending and folder creation for files that belong to the user alone.
 * The tests plant regular files, links, FIFOs and folders in a temporary folder, then compare
 * content, mode and the number of entries left. PendingFile splits a write in two: prepare puts
 * the text under a temporary name, and publish gives it the final one.
 */
#include "platform/private_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>

#include "support/file_text.hpp"
#include "support/scoped_env.hpp"

namespace dorvant::platform {
namespace {

namespace fs = std::filesystem;
using dorvant::testing::TempDir;

using dorvant::testing::file_text;

// lstat looks at a link itself rather than its target. The mask keeps the permission bits and
// drops the file type; 0xFFFF lies outside the mask, so a failed lstat cannot equal an expected
// mode.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
}

// Counts direct entries, temporary files included, without descending into subfolders.
std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(PrivateFile, WritesWholeOwnerOnlyFilesAndReplacesOnlyWhenAsked) {
  TempDir dir;
  const auto file = dir.path() / "session.json";
  ASSERT_TRUE(write_private_file(file, "first", WriteMode::Replace));
  EXPECT_EQ(file_text(file), "first");
  EXPECT_EQ(mode_of(file), 0600u);
  ASSERT_TRUE(write_private_file(file, "second", WriteMode::Replace));
  EXPECT_EQ(file_text(file), "second");

  const auto refused = write_private_file(file, "third", WriteMode::CreateNew);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().exists());
  EXPECT_EQ(file_text(file), "second");
  // session.json must be the sole entry after two finished writes and one refused write.
  EXPECT_EQ(entries(dir.path()), 1u) << "no temporary file is left behind";
}

// A link planted in the file's place is replaced by the file, never written through.
TEST(PrivateFile, ALinkInTheFilesPlaceIsReplacedNotFollowed) {
  TempDir dir;
  const auto victim = dir.path() / "victim";
  std::ofstream(victim) << "untouched";
  const auto file = dir.path() / "initial-passwords.txt";
  fs::create_symlink(victim, file);
  ASSERT_TRUE(write_private_file(file, "new", WriteMode::Replace));
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(file_text(file), "new");
  EXPECT_EQ(file_text(victim), "untouched");

  fs::remove(file);
  // fs::exists follows links and would report nothing here, so a check built on it would miss the
  // dangling link. CreateNew has to notice the link itself.
  fs::create_symlink(dir.path() / "nowhere", file);
  const auto refused = write_private_file(file, "new", WriteMode::CreateNew);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().exists()) << "a dangling link counts as a file that exists";
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
}

TEST(PrivateFile, ReadsOnlyBoundedRegularFilesAndNeverWaits) {
  TempDir dir;
  const auto regular = dir.path() / "regular";
  std::ofstream(regular) << "0123456789";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
    std::size_t limit;
    FileError::Refused refused;
    bool missing;
  };
  using R = FileError::Refused;
  // Both link rows expect R::No with missing false: a link fails neither as missing nor as
  // NotRegular, even when its target is a regular file. The last row is one byte over its limit,
  // 101 against 100.
  const Case cases[] = {
      {"missing", [](const fs::path&) {}, 100, R::No, true},
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, 100, R::NotRegular, false},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, 100, R::NotRegular, false},
      {"link to a file", [&](const fs::path& p) { fs::create_symlink(regular, p); }, 100, R::No, false},
      {"link to dev zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, 100, R::No, false},
      {"too large", [](const fs::path& p) { std::ofstream(p) << std::string(101, 'x'); }, 100, R::TooLarge, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = dir.path() / c.what;
    c.plant(path);
    // A plain open of a FIFO for reading waits for a writer and /dev/zero has no end, so a read
    // that blocks or runs on shows up as lost time.
    const auto started = std::chrono::steady_clock::now();
    const auto read = read_private_file(path, c.limit);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    ASSERT_FALSE(read) << *read;
    EXPECT_EQ(read.error().refused, c.refused);
    EXPECT_EQ(read.error().missing(), c.missing);
    EXPECT_FALSE(read.error().message.empty());
  }
  // The limit is inclusive: ten bytes fit a limit of 10 and are refused at 9.
  EXPECT_EQ(read_private_file(regular, 10).value(), "0123456789");
  EXPECT_EQ(read_private_file(regular, 9).error().refused, FileError::Refused::TooLarge);
}

TEST(PrivateFile, PendingFileAppearsOnlyWhenPublished) {
  TempDir dir;
  const auto file = dir.path() / "initial-passwords.txt";
  {
    // The inner block ends the life of pending without publish, which is what must remove the
    // temporary file.
    auto pending = PendingFile::prepare(file, "dropped");
    ASSERT_TRUE(pending);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(mode_of(pending->temp_path()), 0600u);
  }
  EXPECT_EQ(entries(dir.path()), 0u) << "an unpublished file leaves nothing";

  auto pending = PendingFile::prepare(file, "kept");
  ASSERT_TRUE(pending);
  ASSERT_TRUE(pending->publish(WriteMode::CreateNew));
  EXPECT_EQ(file_text(file), "kept");

  auto second = PendingFile::prepare(file, "late");
  ASSERT_TRUE(second);
  ASSERT_FALSE(second->publish(WriteMode::CreateNew));
  // After the failed publish the text exists under the temporary name alone; keep stops the
  // destructor from deleting it.
  second->keep();
  // Copied now, because the next assignment destroys the PendingFile that knows the path.
  const auto temp = second->temp_path();
  // Storing an error in the expected destroys the PendingFile it held, the moment at which a file
  // not kept would vanish.
  second = std::unexpected(FileError{});
  EXPECT_EQ(file_text(temp), "late") << "a kept file stays under its temporary name";
  EXPECT_EQ(file_text(file), "kept");
}

TEST(PrivateFile, FoldersAreCreatedOwnerOnly) {
  TempDir dir;
  // Sets a mode other than 0700, so the later check can tell an untouched folder from one that was
  // tightened.
  fs::permissions(dir.path(), fs::perms(0755));
  const auto deep = dir.path() / "a" / "b";
  ASSERT_TRUE(create_private_dirs(deep));
  EXPECT_EQ(mode_of(dir.path() / "a"), 0700u);
  EXPECT_EQ(mode_of(deep), 0700u);
  EXPECT_EQ(mode_of(dir.path()), 0755u) << "an existing folder keeps its mode";
  // A repeated call on existing folders succeeds, while a regular file at the path is an error.
  ASSERT_TRUE(create_private_dirs(deep));
  std::ofstream(dir.path() / "file") << "x";
  EXPECT_FALSE(create_private_dirs(dir.path() / "file"));
}

TEST(PrivateFile, AppendOpensOnlyRegularFiles) {
  TempDir dir;
  const auto log = dir.path() / "app.log";
  // The result is a plain descriptor that the caller closes; a negative value means refusal.
  int fd = open_private_append(log);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(mode_of(log), 0600u);
  // Opening a FIFO for writing can wait for a reader, so a log path that names one has to be
  // refused without blocking.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  EXPECT_LT(open_private_append(dir.path() / "fifo"), 0);
  // The target is the regular file that was opened above, so the refusal can come from the link
  // alone.
  fs::create_symlink(log, dir.path() / "link");
  EXPECT_LT(open_private_append(dir.path() / "link"), 0);
}

}  // namespace
}  // namespace dorvant::platform
