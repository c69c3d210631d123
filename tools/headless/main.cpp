// dorvant-headless: the core without a window, for tests, benchmarks and browser runs.
// Answers and events go to standard output; everything else the process prints (log copy,
// start-up lines) is moved to standard error so that the output stays one JSON object a line.

#include <climits>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <vector>

#include "app/core_api.hpp"
#include "tools/headless/bridge_server.hpp"
#include "tools/headless/headless_desktop.hpp"
#include "tools/headless/lines_mode.hpp"
#include "tools/headless/options.hpp"
#include "tools/headless/wire.hpp"

namespace {

using namespace dorvant;

// Writes the pieces and a line feed with as few system calls as the descriptor allows, without
// joining them first.
void write_line_fd(int fd, headless::LineWriter::Pieces pieces) {
  static constexpr char kLineFeed = '\n';
  std::vector<iovec> parts;
  parts.reserve(pieces.size() + 1);
  for (const auto piece : pieces) {
    if (!piece.empty()) parts.push_back({const_cast<char*>(piece.data()), piece.size()});
  }
  parts.push_back({const_cast<char*>(&kLineFeed), 1});
  std::size_t first = 0;
  while (first < parts.size()) {
    const auto count = static_cast<int>(std::min<std::size_t>(parts.size() - first, IOV_MAX));
    ssize_t n = ::writev(fd, parts.data() + first, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    auto written = static_cast<std::size_t>(n);
    while (first < parts.size() && written >= parts[first].iov_len) written -= parts[first++].iov_len;
    if (first < parts.size()) {
      parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + written;
      parts[first].iov_len -= written;
    }
  }
}

// Keeps the real standard output for the protocol and points descriptor 1 at standard error.
int take_protocol_output() {
  int fd = ::dup(STDOUT_FILENO);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  return fd;
}

// Standard input read a block at a time: std::cin, kept in step with C's stdio, takes one
// character per call.
class BlockInput : public std::streambuf {
 public:
  explicit BlockInput(int fd) : fd_(fd) {}

 protected:
  int_type underflow() override {
    ssize_t n = 0;
    do {
      n = ::read(fd_, block_.data(), block_.size());
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return traits_type::eof();
    setg(block_.data(), block_.data(), block_.data() + n);
    return traits_type::to_int_type(block_.front());
  }

 private:
  int fd_;
  std::array<char, 1 << 16> block_{};
};

int run_lines_mode(const headless::RunnerOptions& options, headless::LineWriter& out) {
  headless::HeadlessDesktop desktop(
      [&out](std::string_view event, std::string_view payload) { out.line(headless::event_text(event, payload)); });
  auto core = app::start_core({options.data_dir, &desktop, options.executor_threads});
  BlockInput block_input(STDIN_FILENO);
  std::istream input(&block_input);
  headless::run_lines(*core, input, out);
  core->shutdown();
  return 0;
}

int run_bridge_mode(const headless::RunnerOptions& options, headless::LineWriter& out) {
  headless::BridgeServer server(*options.bridge);
  auto port = server.listen();
  if (!port) {
    std::cerr << "dorvant-headless: " << port.error() << "\n";
    return 2;
  }
  headless::HeadlessDesktop desktop(
      [&server](std::string_view event, std::string_view payload) { server.emit(event, payload); });
  auto core = app::start_core({options.data_dir, &desktop, options.executor_threads});
  server.set_core(core.get());
  out.line("{\"listening\":\"" + options.bridge->host + ":" + std::to_string(*port) + "\"}");
  server.run();
  core->shutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = headless::parse_runner_options(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) {
    std::cerr << "dorvant-headless: " << options.error() << "\n" << headless::kUsage;
    return 2;
  }
  int protocol_fd = take_protocol_output();
  headless::LineWriter out(std::function<void(headless::LineWriter::Pieces)>(
      [protocol_fd](headless::LineWriter::Pieces pieces) { write_line_fd(protocol_fd, pieces); }));
  return options->bridge ? run_bridge_mode(*options, out) : run_lines_mode(*options, out);
}
