#pragma once
// The desktop program's start: environment file, single instance, window "main", core.

namespace dorvant::desktop {

// Runs the program; the process exit code.
int run_program(int argc, char** argv);

}  // namespace dorvant::desktop
