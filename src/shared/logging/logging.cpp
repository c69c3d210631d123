/*
 * Gives each target a cached spdlog logger and carries its messages to a daily file, to standard
 * output and to any taps. A message that passes its logger's level is escaped and formatted by
 * LineSink on the emitting thread, then queued to LineWriters whose own threads do the writing;
 * TapSink passes the raw message on synchronously. LogState holds the sinks, filter and loggers
 * for the whole process. Loggers may be taken before init_logging, but they stay silent until it
 * installs a filter and sets their levels.
 */
#include "shared/logging/logging.hpp"

#include <spdlog/sinks/sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <unistd.h>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "platform/known_folders.hpp"
#include "platform/private_file.hpp"

namespace dorvant::logging {

namespace {

using SysClock = std::chrono::system_clock;

std::tm utc_tm(SysClock::time_point time) {
  const std::time_t t = SysClock::to_time_t(time);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

LogLevel from_spdlog(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace:
      return LogLevel::Trace;
    case spdlog::level::debug:
      return LogLevel::Debug;
    case spdlog::level::info:
      return LogLevel::Info;
    case spdlog::level::warn:
      return LogLevel::Warn;
    // LogLevel has nothing above Error, so critical messages are shown and filtered as errors.
    case spdlog::level::err:
    case spdlog::level::critical:
      return LogLevel::Error;
    default:
      return LogLevel::Off;
  }
}

spdlog::level::level_enum to_spdlog(LogLevel level) {
  switch (level) {
    case LogLevel::Trace:
      return spdlog::level::trace;
    case LogLevel::Debug:
      return spdlog::level::debug;
    case LogLevel::Info:
      return spdlog::level::info;
    case LogLevel::Warn:
      return spdlog::level::warn;
    case LogLevel::Error:
      return spdlog::level::err;
    case LogLevel::Off:
      break;
  }
  return spdlog::level::off;
}

// A queue of lines with a thread that writes them; the emitting thread never waits.
class LineWriter {
 public:
  using Write = std::function<void(const std::string& day, const std::string& line)>;
  // The thread starts during construction and uses the other members at once, so thread_ must stay
  // declared last. Being detached, it is never joined: a LineWriter has to live as long as the
  // process.
  explicit LineWriter(Write write) : write_(std::move(write)), thread_([this] { loop(); }) { thread_.detach(); }

  void push(std::string day, std::string line) {
    {
      std::lock_guard lock(mutex_);
      queue_.emplace_back(std::move(day), std::move(line));
      ++pushed_;
    }
    cv_.notify_all();
  }

  // Waits only for what was pushed before the call: with 10 pushed and 7 written it returns once
  // 10 are written, even if lines keep arriving. It must not be called from the write function,
  // whose own batch is not counted until it ends.
  void drain() {
    std::unique_lock lock(mutex_);
    const auto target = pushed_;
    done_cv_.wait(lock, [&] { return written_ >= target; });
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      cv_.wait(lock, [&] { return !queue_.empty(); });
      // The whole queue is taken at once and written unlocked, so a slow disk or console does not
      // hold up push().
      auto batch = std::move(queue_);
      queue_.clear();
      lock.unlock();
      for (const auto& [day, line] : batch) write_(day, line);
      lock.lock();
      // Counted only after the writing, which is what lets drain() promise that the lines have
      // gone out.
      written_ += batch.size();
      done_cv_.notify_all();
    }
  }

  Write write_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::condition_variable done_cv_;
  std::deque<std::pair<std::string, std::string>> queue_;
  std::uint64_t pushed_ = 0;
  std::uint64_t written_ = 0;
  std::thread thread_;
};

// The daily file: opened for appending, switched when the UTC day of an event changes.
class DailyFile {
 public:
  void reset(std::filesystem::path dir, SysClock::time_point now) {
    std::lock_guard lock(mutex_);
    dir_ = std::move(dir);
    close();
    // Cuts the 8 characters of "app.log." and leaves the day alone, the same form that write()
    // compares.
    open(log_file_name(now).substr(8));
  }

  void write(const std::string& day, const std::string& line) {
    std::lock_guard lock(mutex_);
    // Any different day switches the file, an earlier one too: a late line from the previous day
    // reopens that day's file and appends to it.
    if (day != day_) {
      close();
      open(day);
    }
    if (file_) {
      std::fwrite(line.data(), 1, line.size(), file_);
      std::fflush(file_);
    }
  }

 private:
  // Owner-only, and never through a link or into a FIFO planted under the day's name.
  void open(const std::string& day) {
    // Set even if opening fails, so the open is not retried for each line; until the day changes
    // or reset() is called, lines are dropped.
    day_ = day;
    const int fd = platform::open_private_append(dir_ / ("app.log." + day));
    file_ = fd < 0 ? nullptr : ::fdopen(fd, "ab");
    // fdopen takes over the descriptor only when it succeeds; after a failure it is still ours to
    // close.
    if (fd >= 0 && !file_) ::close(fd);
  }
  void close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }

  std::mutex mutex_;
  std::filesystem::path dir_;
  std::string day_;
  std::FILE* file_ = nullptr;
};

// The one sink of every logger: formats on the emitting thread, queues to both writers.
class LineSink final : public spdlog::sinks::sink {
 public:
  // The file writer's thread calls into file_, which is therefore declared before the writer.
  LineSink()
      : file_writer_([this](const std::string& day, const std::string& line) { file_.write(day, line); }),
        stdout_writer_([](const std::string&, const std::string& line) {
          std::fwrite(line.data(), 1, line.size(), stdout);
          std::fflush(stdout);
        }) {}

  void configure(const LoggingOptions& options) {
    file_.reset(options.dir, SysClock::now());
    color_ = options.color;
    to_stdout_ = options.to_stdout;
  }

  // Runs on several emitting threads at once without a lock of its own; the settings it reads are
  // atomic and each queue has its own mutex. Name and payload are escaped before formatting, so
  // one message stays one line and the colour codes added later survive.
  void log(const spdlog::details::log_msg& msg) override {
    std::string line =
        format_log_line(msg.time, from_spdlog(msg.level),
                        escape_control(std::string_view(msg.logger_name.data(), msg.logger_name.size())),
                        escape_control(std::string_view(msg.payload.data(), msg.payload.size())), color_);
    line += '\n';
    // The day comes from the message's time, not the time of writing, so a line queued just before
    // midnight UTC still lands in its own day's file.
    std::string day = log_file_name(msg.time).substr(8);
    // This push copies the line; the file's push moves it and has to come last.
    if (to_stdout_) stdout_writer_.push(day, line);
    file_writer_.push(std::move(day), std::move(line));
  }

  void flush() override {
    file_writer_.drain();
    stdout_writer_.drain();
  }
  // The layout is fixed by format_log_line, so patterns set through spdlog have no effect.
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

 private:
  DailyFile file_;
  LineWriter file_writer_;
  LineWriter stdout_writer_;
  std::atomic<bool> color_{true};
  std::atomic<bool> to_stdout_{true};
};

// The second sink of every logger: hands each message to the taps added while it lives.
class TapSink final : public spdlog::sinks::sink {
 public:
  void add(std::shared_ptr<spdlog::sinks::sink> tap) {
    std::lock_guard lock(mutex_);
    taps_.push_back(std::move(tap));
    any_.store(true, std::memory_order_release);
  }
  // log() holds the same mutex while it calls a tap, so once this returns the removed tap is not
  // being called and will not be again.
  void remove(const std::shared_ptr<spdlog::sinks::sink>& tap) {
    std::lock_guard lock(mutex_);
    std::erase(taps_, tap);
    any_.store(!taps_.empty(), std::memory_order_release);
  }

  // Taps run under the mutex, on the emitting thread. A tap must therefore not log through these
  // loggers, nor add or remove taps, from its own log(): the mutex is not recursive. A slow tap
  // delays every thread that logs.
  void log(const spdlog::details::log_msg& msg) override {
    if (!any_.load(std::memory_order_acquire)) return;  // no tap: no lock on the logging path
    std::lock_guard lock(mutex_);
    for (const auto& tap : taps_) {
      if (tap->should_log(msg.level)) tap->log(msg);
    }
  }
  void flush() override {
    std::lock_guard lock(mutex_);
    for (const auto& tap : taps_) tap->flush();
  }
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<spdlog::sinks::sink>> taps_;
  std::atomic<bool> any_{false};
};

struct LogState {
  std::mutex mutex;
  std::shared_ptr<LineSink> sink = std::make_shared<LineSink>();
  std::shared_ptr<TapSink> taps = std::make_shared<TapSink>();
  LogFilter filter = [] {
    LogFilter f;
    return f;  // nothing passes before the log is installed
  }();
  std::unordered_map<std::string, std::shared_ptr<spdlog::logger>> loggers;
};

LogState& state() {
  // Never deleted, because the detached writer threads go on using the sinks, and code that runs
  // during exit may still log.
  static auto* s = new LogState();  // lives for the whole process
  return *s;
}

}  // namespace

std::string escape_control(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080..U+009F: C1 controls, among them the single-character CSI of some terminals.
      const auto code = static_cast<unsigned char>(text[++i]);
      out += "\\u{";
      out += kHex[code >> 4];
      out += kHex[code & 0xF];
      out += '}';
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string log_file_name(SysClock::time_point time) {
  const std::tm tm = utc_tm(time);
  return fmt::format("app.log.{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::string format_log_line(SysClock::time_point time, LogLevel level, std::string_view target,
                            std::string_view message, bool color) {
  // Both tables are indexed by the LogLevel value and must follow the enum's order; the names are
  // padded to five characters to keep the columns aligned.
  static constexpr std::string_view kNames[] = {"TRACE", "DEBUG", " INFO", " WARN", "ERROR", "  OFF"};
  static constexpr std::string_view kColors[] = {"\x1b[35m", "\x1b[34m", "\x1b[32m", "\x1b[33m", "\x1b[31m", ""};
  const std::tm tm = utc_tm(time);
  // The remainder is negative for times before the epoch; -1 is printed as 999999, which keeps the
  // field at six digits without a sign.
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count() % 1'000'000;
  const auto idx = static_cast<std::size_t>(level);
  const std::string stamp =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, micros < 0 ? micros + 1'000'000 : micros);
  if (!color) return fmt::format("{} {} {}: {}", stamp, kNames[idx], target, message);
  return fmt::format("\x1b[2m{}\x1b[0m {}{}\x1b[0m \x1b[2m{}:\x1b[0m {}", stamp, kColors[idx], kNames[idx], target,
                     message);
}

LoggingOptions logging_options_from_env() {
  LoggingOptions options;
  options.dir = platform::log_dir();
  if (const char* f = std::getenv(kLogFilterVariable)) options.filter = std::string(f);
  // NO_COLOR turns colour off only when it is set to something; an empty value leaves it on.
  const char* no_color = std::getenv("NO_COLOR");
  options.color = !(no_color && *no_color);
  return options;
}

void init_logging(const LoggingOptions& options) {
  // The directory has to exist before configure() opens the day's file in it. A failure is
  // reported only further down, when the filter is installed and the mutex released, since
  // logger() locks it too.
  auto made = platform::create_private_dirs(options.dir);
  auto& s = state();
  {
    std::lock_guard lock(s.mutex);
    // Lines queued under earlier options are written out before the file and the output settings
    // change.
    s.sink->flush();
    s.sink->configure(options);
    s.filter = default_log_filter(options.filter ? std::optional<std::string_view>(*options.filter) : std::nullopt);
    // Loggers handed out earlier are shared objects, so setting their levels here takes effect for
    // callers that already hold them.
    for (auto& [target, l] : s.loggers) l->set_level(to_spdlog(s.filter.threshold(target)));
  }
  // Code that logs without a target of its own logs under the program's root target.
  spdlog::set_default_logger(logger("dorvant_lib"));
  if (!made) logger("dorvant_lib")->error("Failed to create log directory: {}", made.error().message);
  logger("dorvant_lib")->debug("Logging initialized");
}

// The same target gives the same logger, created on first use with the shared sinks. Its level
// comes from the current filter, which is Off for every target before init_logging.
std::shared_ptr<spdlog::logger> logger(std::string_view target) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  const std::string key(target);
  if (auto it = s.loggers.find(key); it != s.loggers.end()) return it->second;
  auto l = std::make_shared<spdlog::logger>(key, spdlog::sinks_init_list{s.sink, s.taps});
  l->set_level(to_spdlog(s.filter.threshold(key)));
  s.loggers.emplace(key, l);
  return l;
}

// Returns when the lines queued before the call have been written to the file and to standard
// output; the taps are not flushed.
void flush_logs() { state().sink->flush(); }

void add_log_tap(std::shared_ptr<spdlog::sinks::sink> tap) { state().taps->add(std::move(tap)); }

void remove_log_tap(const std::shared_ptr<spdlog::sinks::sink>& tap) { state().taps->remove(tap); }

}  // namespace dorvant::logging
