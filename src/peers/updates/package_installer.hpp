#pragma once
// Runs the system's package tool on a verified update package and waits for it:
//
//   auto ran = run_package_installer({"pkexec", "apt-get", "install", "-y"}, "/home/op/.cache/…/x.deb");
//
// The command is started directly (no shell reads it), with the package's path as its last
// argument, standard input from /dev/null, no descriptor of this process but its standard
// output and error (a pipe this call reads), and the process's environment. The call returns
// once the command has ended, however long the operator takes at the authorisation prompt.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace dorvant::updates {

struct InstallerRun {
  int exit_code = 0;   // the command's exit status; -1 when a signal ended it
  int signal = 0;      // the signal that ended it, else 0
  std::string output;  // the end of what it wrote to its output and error (at most 16 KiB)
};

// The run of `command` + `package`, or why it could not be started (the system's text).
std::expected<InstallerRun, std::string> run_package_installer(const std::vector<std::string>& command,
                                                               const std::filesystem::path& package);

}  // namespace dorvant::updates
