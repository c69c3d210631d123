#include "tools/headless/lines_mode.hpp"

#include <condition_variable>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "commands/reply_room.hpp"
#include "tools/headless/wire.hpp"

namespace dorvant::headless {

void LineWriter::line(Pieces pieces) {
  std::lock_guard lock(mutex_);
  if (write_pieces_) {
    write_pieces_(pieces);
    return;
  }
  if (pieces.size() == 1) {
    write_(pieces.front());
    return;
  }
  std::string joined;
  for (const auto piece : pieces) joined += piece;
  write_(joined);
}

namespace {

// Counts the calls still waiting for their answer.
class Outstanding {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void done() {
    std::lock_guard lock(mutex_);
    if (--count_ == 0) idle_.notify_all();
  }
  void wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t count_ = 0;
};

bool blank(std::string_view text) { return text.find_first_not_of(" \t\r") == std::string_view::npos; }

// The threads of lines mode. One at a time reads the next request; before it runs what it read,
// it hands the reading on to an idle thread, or to a new one while fewer than kMaxThreads run.
// So a request runs on the thread that read it, with no wait for a second thread on its way,
// and a slow request never holds up the reading of the next one.
class Readers {
 public:
  static constexpr std::size_t kMaxThreads = 16;

  Readers(app::Core& core, std::istream& in, LineWriter& out) : core_(core), in_(in), out_(out) {}

  // Reads until the end of the input, then waits for every request read to be answered.
  void run() {
    std::vector<std::thread> threads;
    {
      std::unique_lock lock(mutex_);
      start_thread();
      ended_seen_.wait(lock, [this] { return ended_; });
      // No thread starts after the end: only a thread that has just read a line starts one.
      threads.swap(threads_);
    }
    for (auto& thread : threads) thread.join();
    outstanding_.wait_idle();
  }

 private:
  // Called with mutex_ held.
  void start_thread() {
    threads_.emplace_back([this] { work(); });
  }

  // Called with mutex_ held. Without a thread to take the reading, this one reads on when its
  // request is answered.
  void hand_on_reading() {
    if (idle_ == 0 && threads_.size() < kMaxThreads) {
      try {
        start_thread();
        return;
      } catch (const std::system_error&) {
      }
    }
    changed_.notify_one();
  }

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      changed_.wait(lock, [this] { return ended_ || !reading_; });
      --idle_;
      if (ended_) return;
      reading_ = true;
      lock.unlock();
      std::string text;
      const bool read = static_cast<bool>(std::getline(in_, text));
      lock.lock();
      reading_ = false;
      if (!read) {
        ended_ = true;
        changed_.notify_all();
        ended_seen_.notify_one();
        return;
      }
      hand_on_reading();
      lock.unlock();
      answer(text);
      lock.lock();
    }
  }

  void answer(const std::string& text) {
    if (blank(text)) return;
    auto request = parse_request(text);
    if (!request) {
      out_.line(invalid_request_text(request.error()));
      return;
    }
    outstanding_.add();
    core_.invoke_here(std::move(request->cmd), std::move(request->args_json),
                      [this, id = std::move(request->id_json)](commands::Reply reply) {
                        const std::string head = answer_head(reply, id);
                        const std::string_view pieces[] = {head, answer_body(reply), kAnswerTail};
                        out_.line(pieces);
                        commands::give_back_reply_room(std::move(reply.json));
                        outstanding_.done();
                      });
  }

  app::Core& core_;
  std::istream& in_;
  LineWriter& out_;
  Outstanding outstanding_;  // answers still to come from a core that answers later
  std::mutex mutex_;
  std::condition_variable changed_;     // the reading is free, or the input has ended
  std::condition_variable ended_seen_;  // for run(): the input has ended
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;  // threads waiting for their turn to read
  bool reading_ = false;
  bool ended_ = false;
};

}  // namespace

void run_lines(app::Core& core, std::istream& in, LineWriter& out) { Readers(core, in, out).run(); }

}  // namespace dorvant::headless
