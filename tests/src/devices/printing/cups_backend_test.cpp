#include <cups/cups.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fakes/cups_scheduler.hpp"
#include "devices/printing/print_backend.hpp"
#include "devices/printing/print_spool.hpp"

namespace dorvant::printing {
namespace {

namespace fs = std::filesystem;

// One scheduler for the whole suite: two raw queues, "receipts" the default.
class CupsBackendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scheduler_ = fakes::CupsScheduler::start(&why_not_).release();
    if (scheduler_ == nullptr) return;
    scheduler_->add_capture_queue("receipts", true);
    scheduler_->add_capture_queue("labels", false);
    cupsSetServer(nullptr);  // libcups keeps the server of an earlier test's scheduler per thread
  }
  static void TearDownTestSuite() {
    delete scheduler_;
    scheduler_ = nullptr;
  }
  void SetUp() override {
    if (scheduler_ == nullptr) GTEST_SKIP() << "no CUPS scheduler here: " << why_not_;
    backend_ = make_cups_backend();
    auto dir = print_spool_dir();
    ASSERT_TRUE(dir) << dir.error().text();
    spool_ = *dir;
  }

  fs::path job_file(const std::string& bytes) {
    auto file = write_spool_file(spool_, "test", bytes);
    EXPECT_TRUE(file) << file.error().text();
    files_.push_back(*file);
    return *file;
  }
  void TearDown() override {
    for (const auto& f : files_) fs::remove(f);
  }

  // Titles of the finished jobs of a queue, oldest first.
  // Titles of the queue's completed jobs, newest last; waits until at least one has completed
  // (a loaded machine may finish a job after its bytes arrived). Empty when none did in time.
  static std::vector<std::string> completed_titles(const char* queue) {
    std::vector<std::string> titles;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (titles.empty() && std::chrono::steady_clock::now() < deadline) {
      cups_job_t* jobs = nullptr;
      const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_COMPLETED);
      for (int i = 0; i < n; ++i) titles.emplace_back(jobs[i].title);
      cupsFreeJobs(n, jobs);
      if (titles.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::reverse(titles.begin(), titles.end());
    return titles;
  }

  static inline fakes::CupsScheduler* scheduler_ = nullptr;
  static inline std::string why_not_;
  std::unique_ptr<PrintBackend> backend_;
  fs::path spool_;
  std::vector<fs::path> files_;
};

TEST_F(CupsBackendTest, ListsQueuesAndTheDefault) {
  auto list = backend_->list_printers();
  ASSERT_TRUE(list) << list.error().text();
  auto names = list->names;
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"labels", "receipts"}));
  EXPECT_EQ(list->default_name, "receipts");
}

TEST_F(CupsBackendTest, RawJobsArriveByteForByteUnderTheirNames) {
  // Every byte value, NULs and ESC/POS commands included, and a job too large for a command line.
  std::string first("\x1B\x40\x1B\x74\x11\n", 6);
  for (int b = 0; b < 256; ++b) first += static_cast<char>(b);
  std::string large(200000, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 31 % 251);

  ASSERT_TRUE(backend_->print_raw_file("", "Receipt Text", job_file(first)));
  EXPECT_EQ(scheduler_->captured("receipts", first.size()), first);
  ASSERT_TRUE(backend_->print_raw_file("labels", "Label 58x30", job_file(large)));
  EXPECT_EQ(scheduler_->captured("labels", large.size()), large);

  const auto receipts = completed_titles("receipts");
  ASSERT_FALSE(receipts.empty());
  EXPECT_EQ(receipts.back(), "Receipt Text");
  const auto labels = completed_titles("labels");
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.back(), "Label 58x30");
}

TEST_F(CupsBackendTest, UnknownPrinterOrMissingFileFailsWithTheDocumentName) {
  auto unknown = backend_->print_raw_file("no-such-queue", "Receipt Text", job_file("x"));
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().text().starts_with("Failed to send Receipt Text: ")) << unknown.error().text();

  auto missing = backend_->print_raw_file("receipts", "QR Code Image", spool_ / "gone.bin");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().text().starts_with("Failed to send QR Code Image: ")) << missing.error().text();
}

TEST_F(CupsBackendTest, AStoppedQueueTakesJobsAndSaysSo) {
  const auto printed_before = scheduler_->captured("labels", 0).size();
  scheduler_->stop_queue("labels", "Cover open");
  auto stopped = backend_->queue_state("labels");
  ASSERT_TRUE(stopped) << stopped.error().text();
  EXPECT_EQ(stopped->printer, "labels");
  EXPECT_TRUE(stopped->stopped);
  EXPECT_EQ(stopped->reason, "Cover open");
  // The spooler takes the job and holds it; started again, the printer prints it.
  const std::string job("\x1B\x40held", 6);
  ASSERT_TRUE(backend_->print_raw_file("labels", "Label 58x30", job_file(job)));
  scheduler_->start_queue("labels");
  EXPECT_EQ(scheduler_->captured("labels", printed_before + job.size()).substr(printed_before), job);
  auto started = backend_->queue_state("labels");
  ASSERT_TRUE(started) << started.error().text();
  EXPECT_FALSE(started->stopped);

  // "" names the default queue.
  auto by_default = backend_->queue_state("");
  ASSERT_TRUE(by_default) << by_default.error().text();
  EXPECT_EQ(by_default->printer, "receipts");
  EXPECT_FALSE(by_default->stopped);

  auto unknown = backend_->queue_state("no-such-queue");
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().text().starts_with("Failed to read the state of no-such-queue: "))
      << unknown.error().text();
}

}  // namespace
}  // namespace dorvant::printing
