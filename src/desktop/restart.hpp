#pragma once
// Starting the program again after an update: the same executable path (the newly installed
// binary when the package replaced it), the same arguments, the same environment as at the
// start (so the same data folder), in this process's place.
//
//   static const auto start = ProgramStart::capture(argc, argv);   // first thing at the start
//   if (auto why = restart_refusal(start)) ...                     // before closing anything
//   restart_in_place(start);                                       // returns only on failure

#include <optional>
#include <string>
#include <vector>

namespace dorvant::desktop {

struct ProgramStart {
  std::string executable;  // the path the running executable was started from
  std::vector<std::string> args;
  std::vector<std::string> environment;  // NAME=value, as the process had them

  // The start as it is now: /proc/self/exe, the arguments and the environment.
  static ProgramStart capture(int argc, char** argv);
};

// Why the program cannot be started again from `start` (its executable gone or no longer
// executable); none when it can.
std::optional<std::string> restart_refusal(const ProgramStart& start);

// Replaces the process with a new start; no descriptor but standard input, output and error
// passes on. Returns only when that failed, with the system's text.
std::string restart_in_place(const ProgramStart& start);

}  // namespace dorvant::desktop
