#pragma once
// Lines printed straight to the console, beside the log: start-up progress ("[SETUP] ...",
// "[DATABASE] ...") on standard output and fatal start-up errors on standard error.
//
//   logging::print_line(logging::Console::Err, "[ERROR] Failed to create app data directory: " + why);
//
// Each line is written whole with its line feed and flushed at once; control characters in
// it are written out as the log writes them (`escape_control`).

#include <string_view>

namespace dorvant::logging {

enum class Console { Out, Err };

void print_line(Console stream, std::string_view line);

// print_line(Console::Out, line): the start-up and operation lines of the console.
void print_out(std::string_view line);

}  // namespace dorvant::logging
