#pragma once
// What one log target writes while a capture lives, as "<level> <message>" lines, oldest first:
//
//   dorvant::testing::LogLines log("dorvant_lib::domain::usecases");
//   ... run the code ...
//   EXPECT_EQ(log.lines().back(), "warning order o-1 released: ...");
//
// The capture is a tap of the process log (logging::add_log_tap), so it may begin and end while
// other threads log; it keeps the last `keep` lines and turns the target's level down to trace.

#include <spdlog/sinks/ringbuffer_sink.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shared/logging/logging.hpp"

namespace dorvant::testing {

class LogLines {
 public:
  explicit LogLines(std::string_view target, std::size_t keep = 200)
      : tap_(std::make_shared<TargetTap>(std::string(target), keep)) {
    logging::logger(target)->set_level(spdlog::level::trace);
    logging::add_log_tap(tap_);
  }
  ~LogLines() { logging::remove_log_tap(tap_); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  std::vector<std::string> lines() const {
    auto out = tap_->ring.last_formatted();
    for (auto& l : out) {
      while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    }
    return out;
  }

 private:
  // The target's messages into a ring of formatted lines.
  struct TargetTap final : spdlog::sinks::sink {
    TargetTap(std::string name, std::size_t keep) : target(std::move(name)), ring(keep) { ring.set_pattern("%l %v"); }
    void log(const spdlog::details::log_msg& msg) override {
      if (std::string_view(msg.logger_name.data(), msg.logger_name.size()) == target) ring.log(msg);
    }
    void flush() override {}
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

    std::string target;
    spdlog::sinks::ringbuffer_sink_mt ring;
  };
  std::shared_ptr<TargetTap> tap_;
};

}  // namespace dorvant::testing
