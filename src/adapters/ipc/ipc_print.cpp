#include "adapters/ipc/ipc_print.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "adapters/ipc/command.hpp"
#include "infrastructure/printing/print_backend.hpp"
#include "infrastructure/printing/print_spool.hpp"

namespace dorvant::ipc {

namespace {

using types::Result;

// How long a printer call may take before the command gives up on it.
constexpr std::chrono::seconds kPrinterTimeLimit{30};

// The queue names, in the scheduler's order, listed on a print worker. The worker owns its
// result holder too: past the time limit it may still finish after the command has answered.
Result<std::vector<std::string>> get_printers(const ctx::CommandContext&) {
  auto names = std::make_shared<std::vector<std::string>>();
  auto listed = printing::run_print_work(
      [names]() -> Result<void> {
        auto list = printing::make_cups_backend()->list_printers();
        if (!list) return std::unexpected(list.error());
        *names = std::move(list->names);
        return {};
      },
      kPrinterTimeLimit);
  if (!listed) return std::unexpected(listed.error());
  return std::move(*names);
}

}  // namespace

void register_print_commands(app::Router& router) {
  command(router, {"get_printers", ctx::kLoggedIn, kAuditAction}, get_printers);
}

}  // namespace dorvant::ipc
