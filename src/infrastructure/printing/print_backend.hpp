#pragma once
// The printers of this computer, behind one interface: the list of queues with the default
// one, and raw jobs sent from a file. The station's own build uses the CUPS scheduler.
//
//   auto backend = make_cups_backend();
//   auto printers = backend->list_printers();            // names and the default
//   backend->print_raw_file("", "Receipt Text", path);   // "" = the default printer
//
// A raw job goes to the printer byte for byte (no filter touches it). The job is read from
// the file, so its size is not limited by a command line or a message.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/types/app_error.hpp"

namespace dorvant::printing {

struct PrinterList {
  std::vector<std::string> names;           // every queue, in the scheduler's order
  std::optional<std::string> default_name;  // none when no default is set
};

class PrintBackend {
 public:
  virtual ~PrintBackend() = default;
  virtual types::Result<PrinterList> list_printers() = 0;
  // Sends the file as one raw job with the document name `document_name`. An empty printer
  // name means the default printer; without one the job fails with "No default printer".
  // Failures: "Failed to send {document}: {reason}".
  virtual types::Result<void> print_raw_file(std::string_view printer, std::string_view document_name,
                                             const std::filesystem::path& file) = 0;
};

// The scheduler named by CUPS_SERVER (a host or a socket path), else the system's.
std::unique_ptr<PrintBackend> make_cups_backend();

}  // namespace dorvant::printing
