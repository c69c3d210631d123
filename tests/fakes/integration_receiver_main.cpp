// dorvant-integration-receiver: the fake Integration API receiver as a program, for the browser
// run of the integration tab.
//
//   dorvant-integration-receiver [--username acc] [--password pw]
//
// The first line on standard output is the receiver's base URL. Its behaviour is told, and what
// it received is read, through POST /_control/... and GET /_control/events (see
// integration_receiver.hpp). The program ends when standard input closes.

#include <iostream>
#include <string>
#include <string_view>

#include "fakes/integration_receiver.hpp"

int main(int argc, char** argv) {
  std::string username = "acc";
  std::string password = "pw";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    if (name == "--username") {
      username = argv[i + 1];
    } else if (name == "--password") {
      password = argv[i + 1];
    } else {
      std::cerr << "dorvant-integration-receiver: unknown option " << name << "\n";
      return 2;
    }
  }
  dorvant::fakes::IntegrationReceiver receiver(username, password);
  std::cout << receiver.base_url() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
