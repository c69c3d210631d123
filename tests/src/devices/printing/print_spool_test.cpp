/*
 * Follows a print job from text to bytes, into a private spool file, through a backend and onto a
 * worker thread. The folder tests point TMPDIR at a folder of their own, so the spool folder is
 * created, opened up and replaced without touching the real one. A recording backend stands in for
 * the printer and keeps the bytes it was handed, which shows the order of jobs and where a failure
 * stops them. The last test checks that work leaves the calling thread and that a stuck printer
 * costs only the time limit.
 */
#include "devices/printing/print_spool.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devices/printing/print_backend.hpp"

namespace dorvant::printing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// A TMPDIR of the test's own, restored afterwards.
class TempBase {
 public:
  TempBase() {
    // The pattern must be a writable string because mkdtemp replaces the X characters in place.
    // The temporary folder is looked up before TMPDIR is changed, so the new folder lies in the
    // usual place.
    std::string pattern = (fs::temp_directory_path() / "spool-test-XXXXXX").string();
    base_ = ::mkdtemp(pattern.data());
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", base_.c_str(), 1);
  }
  ~TempBase() {
    if (old_.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", old_.c_str(), 1);
    }
    // The overload with an error code does not throw on a file system error, which would end the
    // program if it left a destructor.
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }
  const fs::path& base() const { return base_; }

 private:
  fs::path base_;
  std::string old_;
};

TEST(PrintSpool, TextJobHeaderLinesAndCodePage) {
  struct Case {
    std::string text;
    std::string want_after_header;
  };
  // A line feed is added after the text even if it already ends in one, so "A\r\nB\r\n" becomes
  // "A\nB\n\n". The last literal is split after \xFC because the digit 1 would otherwise be read
  // as part of the hex escape.
  const std::vector<Case> cases = {
      {"", "\n"},
      {"\r\nA", "\nA\n"},  // a receipt starting with an empty line: 1B 40 1B 74 11 0A
      {"A\r\nB\r\n", "A\nB\n\n"},
      {"A\rB", "A\rB\n"},  // a lone CR stays
      {"Чек №:1", "\x97\xA5\xAA \xFC:1\n"},
      {"Ёж №1\n═",
       "\xF0\xA6 \xFC"
       "1\n?\n"},
  };
  // ESC @ resets the printer, then ESC t 17 selects the code page the text is encoded in.
  const std::string header("\x1B\x40\x1B\x74\x11", 5);
  for (const auto& c : cases) {
    EXPECT_EQ(escpos_text_job(c.text), header + c.want_after_header) << c.text;
  }
}

TEST(PrintSpool, FolderIsPrivateAndRefusedWhenNotOurs) {
  TempBase tmp;
  auto dir = print_spool_dir();
  ASSERT_TRUE(dir) << dir.error().text();
  EXPECT_EQ(dir->parent_path(), tmp.base());
  struct stat st {};
  // lstat looks at the entry itself, so a link in its place would not pass for the folder it
  // points to.
  ASSERT_EQ(::lstat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(print_spool_dir()) << "an existing private folder is used again";

  // Opened up to others, or replaced by a link to another folder: refused.
  fs::permissions(*dir, fs::perms::owner_all | fs::perms::others_all);
  EXPECT_FALSE(print_spool_dir());
  fs::remove(*dir);
  fs::create_directory(tmp.base() / "elsewhere");
  // The target gets owner-only rights, so the link itself is the only thing left to refuse.
  fs::permissions(tmp.base() / "elsewhere", fs::perms::owner_all);
  fs::create_directory_symlink(tmp.base() / "elsewhere", *dir);
  auto linked = print_spool_dir();
  ASSERT_FALSE(linked);
  EXPECT_NE(linked.error().text().find("Unsafe print folder"), std::string::npos);
}

TEST(PrintSpool, FilesAreNewPrivateAndHoldTheBytes) {
  TempBase tmp;
  const auto dir = *print_spool_dir();
  // The length is given because the literal holds a zero byte. That byte and 0xFF show that the
  // file is written as binary, not as text.
  const std::string bytes("\x1B\x40\x00\xFF", 4);
  auto a = write_spool_file(dir, "job", bytes);
  auto b = write_spool_file(dir, "job", bytes);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(read_all(*a), bytes);
  struct stat st {};
  ASSERT_EQ(::stat(a->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A missing folder is an error; it is not created on the way.
  EXPECT_FALSE(write_spool_file(tmp.base() / "missing", "job", bytes));
}

// Records what reaches the printer; fails the jobs it is told to.
class RecordingBackend final : public PrintBackend {
 public:
  std::vector<std::string> fail_labels;
  std::vector<std::pair<std::string, std::string>> sent;  // label, bytes
  std::vector<fs::path> files;

  types::Result<PrinterList> list_printers() override { return PrinterList{}; }
  types::Result<void> print_raw_file(std::string_view, std::string_view label, const fs::path& file) override {
    // The path is noted before the failure check, so the test can also look for files left by
    // failed jobs.
    files.push_back(file);
    if (std::find(fail_labels.begin(), fail_labels.end(), label) != fail_labels.end()) {
      return std::unexpected(types::AppError::General("Failed to send " + std::string(label) + ": offline"));
    }
    // The contents are read during the call, because the spool file is expected to be gone once
    // sending has finished.
    sent.emplace_back(std::string(label), read_all(file));
    return {};
  }
  types::Result<void> print_document_file(std::string_view printer, std::string_view label, const fs::path& file,
                                          const DocumentFormat&) override {
    return print_raw_file(printer, label, file);
  }
};

TEST(PrintSpool, JobsGoInOrderAndOnlyRequiredFailuresStop) {
  TempBase tmp;
  const auto dir = *print_spool_dir();
  // The last field says whether the job is required; here only the receipt text is.
  const std::vector<PrintJob> jobs = {{"Logo Image", "L", false},
                                      {"Receipt Text", "T", true},
                                      {"QR Code Image", "Q", false},
                                      {"Paper Cut", "C", false}};
  struct Case {
    std::vector<std::string> fail;
    bool ok;
    std::vector<std::string> sent;
  };
  // When the logo and the QR code fail, the other two jobs still go out and the whole counts as a
  // success. When the text fails, only the logo has been sent, and neither the QR code nor the cut
  // follows.
  const std::vector<Case> cases = {
      {{}, true, {"Logo Image", "Receipt Text", "QR Code Image", "Paper Cut"}},
      {{"Logo Image", "QR Code Image"}, true, {"Receipt Text", "Paper Cut"}},
      {{"Receipt Text"}, false, {"Logo Image"}},
  };
  for (const auto& c : cases) {
    RecordingBackend backend;
    backend.fail_labels = c.fail;
    auto result = send_print_jobs(backend, "", jobs, dir);
    EXPECT_EQ(result.has_value(), c.ok);
    std::vector<std::string> labels;
    for (const auto& [label, bytes] : backend.sent) labels.push_back(label);
    EXPECT_EQ(labels, c.sent);
    for (const auto& file : backend.files) EXPECT_FALSE(fs::exists(file)) << "spool file left behind";
  }
}

TEST(PrintSpool, WorkRunsOffTheCallerAndStuckWorkTimesOut) {
  const auto caller = std::this_thread::get_id();
  std::thread::id worker;
  auto ok = run_print_work(
      [&]() -> types::Result<void> {
        worker = std::this_thread::get_id();
        return {};
      },
      5s);
  EXPECT_TRUE(ok);
  EXPECT_NE(worker, caller);

  auto failed = run_print_work([] { return types::Result<void>(std::unexpected(types::AppError::General("x"))); }, 5s);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "x");

  // The flag is shared and captured by value, since the work is still running after the caller has
  // given up waiting. It must be set at the end, or the worker would loop for ever.
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto stuck = run_print_work(
      [release]() -> types::Result<void> {
        while (!*release) std::this_thread::sleep_for(5ms);
        return {};
      },
      100ms);
  ASSERT_FALSE(stuck);
  EXPECT_EQ(stuck.error().text(), "Printer did not answer within 100 ms");
  // One stuck printer leaves the other worker free.
  EXPECT_TRUE(run_print_work([]() -> types::Result<void> { return {}; }, 5s));
  *release = true;

  // An exception thrown by the work comes back to the caller as an error holding its message.
  auto thrown = run_print_work([]() -> types::Result<void> { throw std::runtime_error("boom"); }, 5s);
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error().text(), "boom");
}

}  // namespace
}  // namespace dorvant::printing
