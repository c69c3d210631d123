#include "tools/headless/lines_mode.hpp"

#include <chrono>
#include <condition_variable>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "commands/reply_room.hpp"
#include "shared/logging/logging.hpp"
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
  // Waits at most `limit`; the calls still waiting then (0: all answered).
  std::size_t wait_idle_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    idle_.wait_for(lock, limit, [this] { return count_ == 0; });
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t count_ = 0;
};

bool blank(std::string_view text) { return text.find_first_not_of(" \t\r") == std::string_view::npos; }

// The threads of lines mode. One at a time reads the next request and runs it itself, on the
// thread that read it, with no second thread on the way. While it runs, one other thread
// watches: when nobody has read for `patience` (a slow request, or one that waits for a later
// one), the watcher takes the reading, and another thread (an idle one, or a new one while fewer
// than kMaxThreads run) becomes the watcher. A request that ends before then finds the reading
// still its own and reads on. The watcher looks again every `patience` while requests come, and
// sleeps when none came for `quiet`; the first request after that wakes it.
class Readers {
 public:
  static constexpr std::size_t kMaxThreads = 16;
  using Clock = std::chrono::steady_clock;

  Readers(app::Core& core, std::istream& in, LineWriter& out, LinesTiming timing)
      : core_(core), in_(in), out_(out), timing_(timing) {}

  // Reads until the end of the input, then waits for every request read to be answered.
  void run() {
    std::vector<std::thread> threads;
    {
      std::unique_lock lock(mutex_);
      start_thread();
      ended_seen_.wait(lock, [this] { return ended_; });
      // No thread starts after the end: only a thread about to read starts one.
      threads.swap(threads_);
    }
    for (auto& thread : threads) thread.join();
    // A peer that hangs would hold the end for each of its queued calls' time-outs in turn: past
    // the bound, the core stops as the window's does, and the calls queued for a peer are
    // answered that it does not answer while those under way end at their peer's time-out.
    if (const auto unanswered = outstanding_.wait_idle_for(timing_.stop_wait); unanswered > 0) {
      logging::logger("dorvant_headless::lines")
          ->warn(
              "input ended: {} call(s) still unanswered after {} ms: the core stops (it names the calls it cuts, "
              "those queued for a peer; those under way end at their peer's time-out)",
              unanswered, timing_.stop_wait.count());
      core_.shutdown();
    }
    outstanding_.wait_idle();
  }

 private:
  // Called with mutex_ held. `called`: the thread is to watch.
  void start_thread(bool called = false) {
    threads_.emplace_back([this, called] { work(called); });
  }

  // Called with mutex_ held: someone to watch while this thread reads and runs, a spare thread
  // or a new one. With every thread busy, the next one to finish its request watches.
  void call_watcher() {
    if (spare_ > called_) {
      ++called_;
      watcher_coming_ = true;
      spare_wake_.notify_one();
      return;
    }
    if (threads_.size() < kMaxThreads) {
      try {
        start_thread(true);
        watcher_coming_ = true;
      } catch (const std::system_error&) {
      }
    }
  }

  void work(bool called) {
    std::unique_lock lock(mutex_);
    while (!ended_) {
      if (called) {
        called = false;
        watcher_coming_ = false;
        if (!watching_) {
          watch(lock);
          continue;
        }
      }
      if (!reading_) {
        read_and_run(lock);  // the first thread, or one back from its request with the reading free
      } else if (!watching_ && !watcher_coming_) {
        watch(lock);
      } else {
        ++spare_;
        spare_wake_.wait(lock, [this] { return ended_ || called_ > 0; });
        --spare_;
        if (called_ > 0) {
          --called_;
          called = true;
        }
      }
    }
  }

  // Called with mutex_ held; returns with it held.
  void read_and_run(std::unique_lock<std::mutex>& lock) {
    reading_ = true;
    if (!watching_ && !watcher_coming_) call_watcher();
    lock.unlock();
    std::string text;
    const bool read = static_cast<bool>(std::getline(in_, text));
    lock.lock();
    reading_ = false;
    if (!read) {
      ended_ = true;
      watch_wake_.notify_all();
      spare_wake_.notify_all();
      ended_seen_.notify_one();
      return;
    }
    vacant_since_ = Clock::now();
    if (watcher_asleep_) watch_wake_.notify_one();
    lock.unlock();
    answer(text);
    lock.lock();
  }

  // Called with mutex_ held; returns with it held, after taking the reading or at the end.
  void watch(std::unique_lock<std::mutex>& lock) {
    watching_ = true;
    while (!ended_) {
      const auto now = Clock::now();
      if (!reading_) {
        if (now - vacant_since_ >= timing_.patience) {
          watching_ = false;
          read_and_run(lock);
          return;
        }
        watch_wake_.wait_until(lock, vacant_since_ + timing_.patience);
      } else if (now - vacant_since_ >= timing_.quiet) {
        watcher_asleep_ = true;
        watch_wake_.wait(lock, [this] { return ended_ || !reading_; });
        watcher_asleep_ = false;
      } else {
        watch_wake_.wait_for(lock, timing_.patience);
      }
    }
    watching_ = false;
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
  const LinesTiming timing_;
  std::mutex mutex_;
  std::condition_variable watch_wake_;  // for the watcher: a request began, or the input ended
  std::condition_variable spare_wake_;  // for spare threads: a watcher is wanted, or the end
  std::condition_variable ended_seen_;  // for run(): the input has ended
  std::vector<std::thread> threads_;
  Clock::time_point vacant_since_;  // when the last request read began to run
  std::size_t spare_ = 0;           // threads with nothing to do
  std::size_t called_ = 0;          // of those, called to watch and not yet up
  bool reading_ = false;            // a thread reads the input
  bool watching_ = false;           // a thread watches the reading
  bool watcher_asleep_ = false;     // ... and sleeps until the next request
  bool watcher_coming_ = false;     // a thread was called or started to watch
  bool ended_ = false;
};

}  // namespace

void run_lines(app::Core& core, std::istream& in, LineWriter& out, LinesTiming timing) {
  Readers(core, in, out, timing).run();
}

}  // namespace dorvant::headless
