// dorvant-csms-session-fake: the fake charging service as a program, for the browser run of the
// EV card and the EV lists.
//
//   dorvant-csms-session-fake
//
// The first line on standard output is the service's base URL; after it, one line
// "REQUEST <method> <target> <body>" for every request the service receives. Each line read on
// standard input is an order:
//   push <event JSON>                          sent to every open event stream
//   answer <method> <path> <status> <body>     a route's fixed answer ("*" a path segment)
//   transactions <JSON array of transactions>  the transaction list
// The program ends when standard input closes.

#include <atomic>
#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes/csms_server.hpp"

namespace {

// The JSON array's elements as texts (top-level split; strings may hold brackets and commas).
std::vector<std::string> csms_fake_array_items(const std::string& array) {
  std::vector<std::string> items;
  int depth = 0;
  bool in_string = false;
  std::string current;
  for (std::size_t i = 0; i < array.size(); ++i) {
    const char c = array[i];
    if (in_string) {
      current += c;
      if (c == '\\' && i + 1 < array.size()) {
        current += array[++i];
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') in_string = true;
    if ((c == '[' || c == '{') && depth++ == 0 && c == '[') continue;
    if ((c == ']' || c == '}') && --depth == 0 && c == ']') break;
    if (c == ',' && depth == 1) {
      items.push_back(current);
      current.clear();
      continue;
    }
    if (depth >= 1) current += c;
  }
  if (!current.empty()) items.push_back(current);
  return items;
}

}  // namespace

int main() {
  dorvant::fakes::CsmsServer csms;
  std::cout << csms.base_url() << std::endl;
  std::atomic<bool> running{true};
  std::thread reporter([&] {
    std::size_t shown = 0;
    while (running) {
      const auto requests = csms.requests();
      for (; shown < requests.size(); ++shown) {
        const auto& r = requests[shown];
        std::cout << "REQUEST " << r.method << " " << r.target << " " << r.body << std::endl;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string order;
    in >> order;
    std::string rest;
    std::getline(in >> std::ws, rest);
    if (order == "push") {
      csms.push(rest);
    } else if (order == "answer") {
      std::istringstream parts(rest);
      std::string method;
      std::string path;
      int status = 200;
      parts >> method >> path >> status;
      std::string body;
      std::getline(parts >> std::ws, body);
      csms.answer(method, path, status, body);
    } else if (order == "transactions") {
      csms.set_transactions(csms_fake_array_items(rest));
    }
  }
  running = false;
  reporter.join();
  return 0;
}
