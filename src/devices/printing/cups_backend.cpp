#include <cups/cups.h>

#include <fmt/format.h>

#include <array>
#include <optional>
#include <string>

#include "devices/printing/print_backend.hpp"

namespace dorvant::printing {

template <class T>
using Result = types::Result<T>;

namespace {

using types::AppError;

std::string last_cups_error() {
  const char* text = cupsLastErrorString();
  return text != nullptr && *text != '\0' ? std::string(text) : std::string("unknown scheduler error");
}

// libcups keeps the scheduler's address per thread; print workers live long, so every call
// takes it afresh from the environment and the client configuration.
void use_current_scheduler() { cupsSetServer(nullptr); }

// The queue `printer` names, or the default queue's name for ""; none without a default.
std::optional<std::string> queue_name(std::string_view printer) {
  if (!printer.empty()) return std::string(printer);
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (dest == nullptr) return std::nullopt;
  std::string name = dest->name;
  cupsFreeDests(1, dest);
  return name;
}

// One IPP Get-Printer-Attributes request for the queue's state and the scheduler's words on it.
Result<QueueState> ask_queue_state(const std::string& queue) {
  const auto failed = [&](const std::string& reason) {
    return std::unexpected(AppError::General(fmt::format("Failed to read the state of {}: {}", queue, reason)));
  };
  std::array<char, HTTP_MAX_URI> uri{};
  if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri.data(), static_cast<int>(uri.size()), "ipp", nullptr, "localhost",
                       ippPort(), "/printers/%s", queue.c_str()) != HTTP_URI_STATUS_OK)
    return failed("the queue's name makes no address");
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.data());
  static constexpr std::array<const char*, 2> kWanted{"printer-state", "printer-state-message"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", static_cast<int>(kWanted.size()),
                nullptr, kWanted.data());
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");  // frees the request
  if (response == nullptr || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
    ippDelete(response);
    return failed(last_cups_error());
  }
  QueueState state{.printer = queue, .stopped = false, .reason = {}};
  if (ipp_attribute_t* s = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM))
    state.stopped = ippGetInteger(s, 0) == IPP_PSTATE_STOPPED;
  if (ipp_attribute_t* m = ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT)) {
    if (const char* text = ippGetString(m, 0, nullptr); text != nullptr) state.reason = text;
  }
  ippDelete(response);
  return state;
}

class CupsBackend final : public PrintBackend {
 public:
  Result<PrinterList> list_printers() override {
    use_current_scheduler();
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE &&
        cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
      return std::unexpected(AppError::General(fmt::format("Failed to list printers: {}", last_cups_error())));
    }
    PrinterList list;
    for (int i = 0; i < count; ++i) {
      // Instances ("queue/instance") are option sets of one queue, not printers of their own.
      if (dests[i].instance != nullptr) continue;
      list.names.emplace_back(dests[i].name);
      if (dests[i].is_default != 0) list.default_name = dests[i].name;
    }
    cupsFreeDests(count, dests);
    return list;
  }

  Result<void> print_raw_file(std::string_view printer, std::string_view document_name,
                              const std::filesystem::path& file) override {
    cups_option_t* options = nullptr;
    int count = cupsAddOption("raw", "true", 0, &options);
    count = cupsAddOption("document-format", CUPS_FORMAT_RAW, count, &options);
    return print_file(printer, document_name, file, count, options);
  }

  Result<void> print_document_file(std::string_view printer, std::string_view document_name,
                                   const std::filesystem::path& file, const DocumentFormat& format) override {
    cups_option_t* options = nullptr;
    int count = cupsAddOption("document-format", format.mime_type.c_str(), 0, &options);
    if (format.media) count = cupsAddOption("media", format.media->c_str(), count, &options);
    if (format.fit_to_page) count = cupsAddOption("print-scaling", "fill", count, &options);
    return print_file(printer, document_name, file, count, options);
  }

  Result<QueueState> queue_state(std::string_view printer) override {
    use_current_scheduler();
    const auto queue = queue_name(printer);
    if (!queue) return std::unexpected(AppError::General("Failed to read the state of the default printer: none"));
    return ask_queue_state(*queue);
  }

 private:
  // Sends the file to `printer` ("" = the default) and frees `options`.
  static Result<void> print_file(std::string_view printer, std::string_view document_name,
                                 const std::filesystem::path& file, int count, cups_option_t* options) {
    use_current_scheduler();
    const auto queue = queue_name(printer);
    if (!queue) {
      cupsFreeOptions(count, options);
      return std::unexpected(AppError::General(fmt::format("Failed to send {}: No default printer", document_name)));
    }
    const std::string title(document_name);
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue->c_str(), file.c_str(), title.c_str(), count, options);
    cupsFreeOptions(count, options);
    if (job == 0) {
      return std::unexpected(AppError::General(fmt::format("Failed to send {}: {}", document_name, last_cups_error())));
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<PrintBackend> make_cups_backend() { return std::make_unique<CupsBackend>(); }

}  // namespace dorvant::printing
