// dorvant: the station's desktop program.
#include "desktop/program.hpp"

int main(int argc, char** argv) { return dorvant::desktop::run_program(argc, argv); }
