// dorvant-pump-sim: one pump simulator on a pseudo-terminal, as a program, for the browser runs.
//
//   dorvant-pump-sim [--protocol Sanki] [--nozzles 2] [--price 12500] [--rate 100]
//
// The first line on standard output is the line's path (open it as the dispenser port). The
// pump has nozzles 1..N at the price (in the protocol's price unit) and pours `rate` hundredths
// of a litre a second. Lines on standard input play the customer and ask the pump:
//
//   lift 1      the customer takes nozzle 1 out of its holder
//   hang 1      and hangs it up again (a running pour ends)
//   nozzle 1    prints {"address":1,"lifted":true,"fueling":false,"volume":1000,...} on one line
//
// The program ends when standard input closes.

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "fakes/pump_simulator.hpp"

namespace {

using dorvant::fakes::PumpSimulator;

struct PumpSimOptions {
  std::string protocol = "Sanki";
  std::uint32_t nozzles = 2;
  std::uint32_t price = 12500;
  std::uint32_t rate = 100;  // hundredths of a litre a second: ten litres take ten seconds
};

std::optional<std::uint32_t> pump_sim_number(std::string_view text, std::uint32_t max) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value == 0 || value > max) return std::nullopt;
  return value;
}

// Reads the options; prints the reason and answers none when they do not make sense.
std::optional<PumpSimOptions> read_pump_sim_options(int argc, char** argv) {
  PumpSimOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc) {
      std::cerr << "dorvant-pump-sim: " << name << " needs a value\n";
      return std::nullopt;
    }
    const std::string_view value = argv[++i];
    std::optional<std::uint32_t> number;
    if (name == "--protocol") {
      options.protocol = value;
      continue;
    }
    if (name == "--nozzles") {
      number = pump_sim_number(value, 9);
      if (number) options.nozzles = *number;
    } else if (name == "--price") {
      number = pump_sim_number(value, 999999);
      if (number) options.price = *number;
    } else if (name == "--rate") {
      number = pump_sim_number(value, 100000);
      if (number) options.rate = *number;
    } else {
      std::cerr << "dorvant-pump-sim: unknown option " << name << '\n';
      return std::nullopt;
    }
    if (!number) {
      std::cerr << "dorvant-pump-sim: " << name << " takes a positive whole number, not " << value << '\n';
      return std::nullopt;
    }
  }
  return options;
}

void print_pump_nozzle(const PumpSimulator& pump, std::uint8_t address) {
  const auto n = pump.nozzle(address);
  std::cout << R"({"address":)" << unsigned{n.address} << R"(,"lifted":)" << (n.lifted ? "true" : "false")
            << R"(,"fueling":)" << (n.fueling ? "true" : "false") << R"(,"volume":)" << n.done_volume
            << R"(,"total_volume":)" << n.total_volume << R"(,"total_amount":)" << n.total_amount
            << R"(,"transaction":)" << n.transaction << "}\n"
            << std::flush;
}

// One line of standard input; false for a line the program does not understand.
bool run_pump_sim_line(PumpSimulator& pump, const std::string& line, std::uint32_t nozzles) {
  std::istringstream words(line);
  std::string verb;
  std::string address_text;
  words >> verb >> address_text;
  const auto address = pump_sim_number(address_text, nozzles);
  if (!address) return false;
  const auto nozzle = static_cast<std::uint8_t>(*address);
  if (verb == "lift") {
    pump.lift(nozzle);
  } else if (verb == "hang") {
    pump.hang_up(nozzle);
  } else if (verb == "nozzle") {
    print_pump_nozzle(pump, nozzle);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = read_pump_sim_options(argc, argv);
  if (!options) return 2;
  PumpSimulator::NozzleList nozzles;
  for (std::uint32_t a = 1; a <= options->nozzles; ++a)
    nozzles.emplace_back(static_cast<std::uint8_t>(a), options->price);
  const auto pump = dorvant::fakes::make_pump_simulator(options->protocol, nozzles, options->rate);
  if (!pump) {
    std::cerr << "dorvant-pump-sim: no simulator for the protocol " << options->protocol << '\n';
    return 2;
  }
  std::cout << pump->port_path() << '\n' << std::flush;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    if (!run_pump_sim_line(*pump, line, options->nozzles))
      std::cerr << "dorvant-pump-sim: not understood: " << line << '\n';
  }
  return 0;
}
