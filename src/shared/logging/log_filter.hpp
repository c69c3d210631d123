#pragma once
// The log filter: directives "level", "target" or "target=level". For an event the most
// specific directive whose target begins the event's target decides.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvant::logging {

enum class LogLevel { Trace, Debug, Info, Warn, Error, Off };

struct LogDirective {
  std::string target;  // empty: every target
  LogLevel level = LogLevel::Trace;
  friend bool operator==(const LogDirective&, const LogDirective&) = default;
};

class LogFilter {
 public:
  // Adds a directive; one with the same target is replaced.
  void add(LogDirective directive);
  bool enabled(std::string_view target, LogLevel level) const;
  // The most verbose level that passes for the target; Off when none does.
  LogLevel threshold(std::string_view target) const;
  const std::vector<LogDirective>& directives() const { return directives_; }

 private:
  std::vector<LogDirective> directives_;
};

// Parses a comma-separated list of directives (empty pieces skipped); none when any piece
// is invalid.
std::optional<LogFilter> parse_log_filter(std::string_view text);
// The filter to install for the value of the filter variable: the parsed value when it is
// given and valid, else "info" with "error" and "dorvant=debug" added.
LogFilter default_log_filter(std::optional<std::string_view> value);

}  // namespace dorvant::logging
