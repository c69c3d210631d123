#include "shared/logging/console.hpp"

#include "shared/logging/logging.hpp"

#include <cstdio>
#include <string>

namespace dorvant::logging {

void print_line(Console stream, std::string_view line) {
  std::FILE* out = stream == Console::Err ? stderr : stdout;
  // The text may carry names an operator typed: written out like the log's, never raw.
  std::string text = escape_control(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
}

void print_out(std::string_view line) { print_line(Console::Out, line); }

}  // namespace dorvant::logging
