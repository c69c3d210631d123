#pragma once
// The process log: every event the filter passes becomes one line, written by two writer
// threads to the day's file "app.log.YYYY-MM-DD" (UTC date) and to standard output.
// Targets are logger names: `logger("dorvant_lib::shared::ctx")->info(...)`.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

#include "shared/logging/log_filter.hpp"

namespace dorvant::logging {

struct LoggingOptions {
  std::filesystem::path dir;          // the log folder; created when missing
  std::optional<std::string> filter;  // value of the filter variable, none when unset
  bool color = true;                  // terminal colour sequences in both outputs
  bool to_stdout = true;
};

// Name of the log-filter environment variable.
inline constexpr const char* kLogFilterVariable = "DORVANT_LOG";

// Options from the environment: the known log folder, DORVANT_LOG, NO_COLOR.
LoggingOptions logging_options_from_env();

// Installs (or re-installs) the log and emits the debug event "Logging initialized".
void init_logging(const LoggingOptions& options);

// The logger of a target; events of a target the filter blocks cost one level test.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

// Waits until every line logged so far is written and flushed.
void flush_logs();

// A tap gets every message any logger passes, beside the log itself, on the thread that logs it
// (a test's capture of what a target logged filters by `msg.logger_name`). Taps are added and
// removed while other threads log: the loggers' own sink lists never change after they are
// made, since spdlog reads them without a lock.
void add_log_tap(std::shared_ptr<spdlog::sinks::sink> tap);
void remove_log_tap(const std::shared_ptr<spdlog::sinks::sink>& tap);

// The text with every control character written out: line feed, carriage return and tab as
// \n, \r, \t, other C0 controls and DEL as \xHH, C1 controls as \u{HH}. The sink applies it
// to every target and message, so a logged value (a user name, a peer's error text) can
// neither start a forged line nor send escape sequences to a terminal.
std::string escape_control(std::string_view text);

// One formatted line (without the line feed).
std::string format_log_line(std::chrono::system_clock::time_point time, LogLevel level, std::string_view target,
                            std::string_view message, bool color);

// "app.log.2026-03-01" for an instant of that UTC day.
std::string log_file_name(std::chrono::system_clock::time_point time);

}  // namespace dorvant::logging
