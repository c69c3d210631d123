#pragma once
// A CUPS scheduler of the test's own: cupsd started in a private folder, listening on a local
// socket, with raw queues whose jobs land in files. Starting it points this process's CUPS
// clients at it (CUPS_SERVER), so the code under test prints to it like to the system's.
//
//   std::string why;
//   auto cups = CupsScheduler::start(&why);
//   if (!cups) GTEST_SKIP() << why;                   // no cupsd on this machine
//   cups->add_capture_queue("receipts", true);        // raw queue, the default printer
//   ... print ...
//   auto bytes = cups->captured("receipts", expected.size());
//   cups->stop_queue("receipts", "Out of paper");     // jobs wait until start_queue
//
// A capture queue's device is a small backend that appends each job, byte for byte, to
// "{name}.out" in the scheduler's folder. Destruction stops cupsd and removes the folder.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace dorvant::fakes {

class CupsScheduler {
 public:
  // Null (with the reason in `why_not`) when cupsd is missing or does not come up.
  static std::unique_ptr<CupsScheduler> start(std::string* why_not);
  ~CupsScheduler();
  CupsScheduler(const CupsScheduler&) = delete;
  CupsScheduler& operator=(const CupsScheduler&) = delete;

  // Adds an enabled raw queue; throws when lpadmin refuses.
  void add_capture_queue(const std::string& name, bool make_default);
  // Stops the queue as `cupsdisable [-r reason]` does (it takes jobs and holds them), or starts it
  // again (`cupsenable`): its held jobs print. Throws when the command fails.
  void stop_queue(const std::string& name, const std::string& reason);
  void start_queue(const std::string& name);
  // The queue refuses new jobs (`cupsreject`). Throws when the command fails.
  void refuse_jobs(const std::string& name);
  // What the queue has printed once it holds at least `bytes` bytes or `wait` passed.
  std::string captured(const std::string& name, std::size_t bytes,
                       std::chrono::milliseconds wait = std::chrono::seconds(10)) const;
  const std::filesystem::path& socket() const { return socket_; }

 private:
  CupsScheduler() = default;
  std::filesystem::path dir_;
  std::filesystem::path socket_;
  int pid_ = -1;
};

}  // namespace dorvant::fakes
