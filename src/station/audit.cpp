#include "station/audit.hpp"

#include <algorithm>

#include "station/station_log.hpp"
#include "station/session.hpp"

namespace dorvant::station {

namespace {

// The length of the unit (one escape, one UTF-8 character, one byte) at `at` of a quoted text.
std::size_t quoted_unit(std::string_view text, std::size_t at) {
  if (text[at] == '\\') {
    if (at + 1 >= text.size()) return 1;
    if (text[at + 1] == 'u' && at + 2 < text.size() && text[at + 2] == '{') {
      const auto close = text.find('}', at + 3);
      return close == std::string_view::npos ? text.size() - at : close - at + 1;
    }
    return 2;
  }
  std::size_t n = 1;
  while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) ++n;
  return n;
}

std::string cut_marker(std::size_t left_out) { return " [+" + std::to_string(left_out) + " bytes]"; }

}  // namespace

std::string cut_long_values(std::string_view debug, std::size_t text_max, std::size_t data_max) {
  std::string out;
  out.reserve(std::min(debug.size(), data_max + 64));
  std::size_t i = 0;
  while (i < debug.size()) {
    if (debug[i] != '"') {
      out += debug[i++];
      continue;
    }
    // A quoted text: copied unit by unit up to `text_max` bytes, the rest counted.
    out += '"';
    ++i;
    std::size_t kept = 0;
    std::size_t left_out = 0;
    while (i < debug.size() && debug[i] != '"') {
      const auto unit = quoted_unit(debug, i);
      if (left_out == 0 && kept + unit <= text_max) {
        out.append(debug, i, unit);
        kept += unit;
      } else {
        left_out += unit;
      }
      i += unit;
    }
    if (left_out > 0) out += "…";
    if (i < debug.size()) {
      out += '"';
      ++i;
    }
    if (left_out > 0) out += cut_marker(left_out);
  }
  if (out.size() > data_max) {
    // Back to a character's start, so the line stays UTF-8.
    std::size_t end = data_max;
    while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80) --end;
    const auto left_out = out.size() - end;
    out.resize(end);
    out += "…" + cut_marker(left_out);
  }
  return out;
}

std::string action_line(const CommandContext& ctx, std::string_view action) {
  std::string out = "[ACTION] ";
  out += action;
  out += " | ";
  out += describe_current_user(ctx);
  return out;
}

std::string action_line_with_data(const CommandContext& ctx, std::string_view action, std::string_view data_debug) {
  std::string out = action_line(ctx, action);
  out += " | data: ";
  out += cut_long_values(data_debug);
  return out;
}

bool audit_lines_written() { return station_logger()->should_log(spdlog::level::info); }

void log_action(const CommandContext& ctx, std::string_view action) {
  const auto logger = station_logger();
  if (logger->should_log(spdlog::level::info)) logger->info("{}", action_line(ctx, action));
}

void log_action_debug(const CommandContext& ctx, std::string_view action, std::string_view data_debug) {
  const auto logger = station_logger();
  if (logger->should_log(spdlog::level::info)) logger->info("{}", action_line_with_data(ctx, action, data_debug));
}

}  // namespace dorvant::station
