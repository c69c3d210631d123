#pragma once
// Print jobs on their way to a printer: the private folder their files are written to, the
// ESC/POS text job of a receipt, the ordered jobs of one receipt, and the worker threads that
// run print work with a time limit so that a stuck printer never holds a command task.
//
//   auto dir = print_spool_dir();                        // 0700, ours, never a link
//   auto file = write_spool_file(*dir, "receipt", bytes);  // unique name, created exclusively
//   auto ok = run_print_work([&] { return backend.print_raw_file("", "Receipt Text", *file); },
//                            std::chrono::seconds(30));

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/types/app_error.hpp"

namespace dorvant::printing {

class PrintBackend;

// "dorvant-print-{uid}" in the system temporary folder (TMPDIR, else /tmp), created with mode
// 0700. An existing one is used only when it is a real folder (not a link) of this user with
// no access for others; anything else fails with "Unsafe print folder: {path}".
types::Result<std::filesystem::path> print_spool_dir();

// A new file "{stem}_{random}.bin" in `dir` holding `bytes`, created exclusively with mode
// 0600 (an existing name is never reused or followed). The caller removes it.
types::Result<std::filesystem::path> write_spool_file(const std::filesystem::path& dir, std::string_view stem,
                                                      std::string_view bytes);

// The text job of a receipt: ESC @ (1B 40), ESC t 17 (1B 74 11: code page 866), then the text
// with CR LF as LF, every line (the last one too, even when empty) in code page 866 and ended
// by 0A. A lone CR stays 0D.
std::string escpos_text_job(std::string_view receipt_text);

struct PrintJob {
  std::string label;  // the job's document name: "Logo Image", "Receipt Text", ...
  std::string bytes;
  bool required = false;  // a failed required job fails the receipt and stops the rest
};

// Sends the jobs in order to `printer` ("" = default), each from its own spool file that is
// removed afterwards. An optional job that fails is skipped; a required one ends the run with
// its error.
types::Result<void> send_print_jobs(PrintBackend& backend, std::string_view printer, const std::vector<PrintJob>& jobs,
                                    const std::filesystem::path& spool_dir);

// Runs `work` on the print workers and waits at most `limit` for it. Past the limit the command
// fails with "Printer did not answer within {n} ms" while the work finishes (or stays stuck)
// on its worker; the caller's thread is free again.
types::Result<void> run_print_work(std::function<types::Result<void>()> work, std::chrono::milliseconds limit);

}  // namespace dorvant::printing
