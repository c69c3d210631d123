/*
 * Turns filter text into directives and answers which level a target needs to pass.
 * parse_log_filter cuts the text at commas, parse_directive reads each piece, and LogFilter::add
 * keeps one directive per target. Lookups scan that list for the longest matching prefix, so the
 * order of the directives does not matter.
 */
#include "shared/logging/log_filter.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace dorvant::logging {

namespace {

// Case is ignored, and digits count towards verbosity: "5" is Trace and "1" is Error, the reverse
// of the enum's order.
std::optional<LogLevel> parse_level(std::string_view word) {
  std::string lower(word);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  static constexpr std::array<std::pair<std::string_view, LogLevel>, 12> kLevels{{
      {"trace", LogLevel::Trace},
      {"debug", LogLevel::Debug},
      {"info", LogLevel::Info},
      {"warn", LogLevel::Warn},
      {"error", LogLevel::Error},
      {"off", LogLevel::Off},
      {"5", LogLevel::Trace},
      {"4", LogLevel::Debug},
      {"3", LogLevel::Info},
      {"2", LogLevel::Warn},
      {"1", LogLevel::Error},
      {"0", LogLevel::Off},
  }};
  for (const auto& [name, level] : kLevels) {
    if (lower == name) return level;
  }
  return std::nullopt;
}

bool valid_target(std::string_view target) {
  return !target.empty() && std::none_of(target.begin(), target.end(), [](unsigned char c) {
    return std::isspace(c) || c == '[' || c == ']' || c == '{' || c == '}' || c == '=';
  });
}

std::optional<LogDirective> parse_directive(std::string_view piece) {
  const auto eq = piece.find('=');
  if (eq == std::string_view::npos) {
    // The level is tried first, so a bare "info" or "3" is never taken for a target; a bare target
    // such as "db" lets everything from Trace up pass.
    if (auto level = parse_level(piece)) return LogDirective{"", *level};
    if (valid_target(piece)) return LogDirective{std::string(piece), LogLevel::Trace};
    return std::nullopt;
  }
  const std::string_view target = piece.substr(0, eq);
  auto level = parse_level(piece.substr(eq + 1));
  if (!level || !valid_target(target)) return std::nullopt;
  return LogDirective{std::string(target), *level};
}

}  // namespace

void LogFilter::add(LogDirective directive) {
  auto same = std::find_if(directives_.begin(), directives_.end(),
                           [&](const LogDirective& d) { return d.target == directive.target; });
  if (same != directives_.end()) {
    *same = std::move(directive);
  } else {
    directives_.push_back(std::move(directive));
  }
}

LogLevel LogFilter::threshold(std::string_view target) const {
  const LogDirective* best = nullptr;
  for (const auto& d : directives_) {
    // A plain text prefix, with no regard to word boundaries: "dorvant" also matches
    // "dorvant_lib". An empty target matches everything but loses to any longer match.
    if (target.substr(0, d.target.size()) != d.target) continue;
    if (!best || d.target.size() > best->target.size()) best = &d;
  }
  return best ? best->level : LogLevel::Off;
}

bool LogFilter::enabled(std::string_view target, LogLevel level) const {
  const LogLevel t = threshold(target);
  // Off is tested on both sides because it is the highest enum value: without that, an event of
  // level Off would pass every threshold.
  return t != LogLevel::Off && level != LogLevel::Off && level >= t;
}

// One bad piece rejects the whole text, whereas text of commas alone gives a filter without
// directives, under which nothing passes.
std::optional<LogFilter> parse_log_filter(std::string_view text) {
  LogFilter filter;
  while (!text.empty()) {
    const auto comma = text.find(',');
    const std::string_view piece = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (piece.empty()) continue;
    auto directive = parse_directive(piece);
    if (!directive) return std::nullopt;
    filter.add(std::move(*directive));
  }
  return filter;
}

LogFilter default_log_filter(std::optional<std::string_view> value) {
  if (value) {
    if (auto parsed = parse_log_filter(*value)) return std::move(*parsed);
  }
  LogFilter filter;
  // The next call replaces this directive, as both have the empty target. What remains is Error
  // for everything and Debug for targets that begin with "dorvant".
  filter.add({"", LogLevel::Info});
  filter.add({"", LogLevel::Error});
  filter.add({"dorvant", LogLevel::Debug});
  return filter;
}

}  // namespace dorvant::logging
