#pragma once
// The printers of this computer, behind one interface: the list of queues with the default
// one, and raw jobs sent from a file. The station's own build uses the CUPS scheduler.
//
//   auto backend = make_cups_backend();
//   auto printers = backend->list_printers();            // names and the default
//   backend->print_raw_file("", "Receipt Text", path);   // "" = the default printer
//   backend->print_document_file("labels", "Label_58x30mm", png, {"image/png", "Custom.58x30mm", true});
//   auto state = backend->queue_state("");               // stopped? the job then waits there
//
// A raw job goes to the printer byte for byte (no filter touches it). A document job names its
// format, so the printing system converts it for the printer (a raw queue takes it as it is).
// Every job is read from its file, so its size is not limited by a command line or a message.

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

// What the printing system says of a queue. A stopped queue still takes jobs: they wait in it
// and print once the printer is started again.
struct QueueState {
  std::string printer;  // the queue's name (the default one's when none was named)
  bool stopped = false;
  std::string reason;  // the scheduler's words on the state, when it gives any
};

// A document for the printing system to convert: its MIME type, the paper ("Custom.58x30mm"
// and the like; none = the queue's own) and whether it is scaled to fill the page.
struct DocumentFormat {
  std::string mime_type;
  std::optional<std::string> media;
  bool fit_to_page = false;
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
  // The same for a document in `format`. Failures: "Failed to send {document}: {reason}".
  virtual types::Result<void> print_document_file(std::string_view printer, std::string_view document_name,
                                                  const std::filesystem::path& file, const DocumentFormat& format) = 0;
  // The state of `printer` ("" = the default). A backend that cannot tell answers the queue as
  // not stopped. Failures: "Failed to read the state of {printer}: {reason}".
  virtual types::Result<QueueState> queue_state(std::string_view printer) {
    return QueueState{.printer = std::string(printer), .stopped = false, .reason = {}};
  }
};

// The scheduler named by CUPS_SERVER (a host or a socket path), else the system's.
std::unique_ptr<PrintBackend> make_cups_backend();

}  // namespace dorvant::printing
