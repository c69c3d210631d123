/*
 * Calls the print commands through the router and reads back the bytes that reached a CUPS capture
 * queue or the far end of a pseudo-terminal. The expected bytes mostly come from the same printing
 * functions the station uses, fed with the order and configuration read from the store, so the
 * tests check which document is sent, where and how completely; literal fragments pin the parts a
 * shared mistake could hide. Login and configuration have to come before the call and before the
 * expected document is built. Tests that need a scheduler are skipped where none can be started.
 */
#include "commands/printing/print_commands.hpp"

#include <cups/cups.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commands/catalogue/product_image_commands.hpp"
#include "commands/router.hpp"
#include "usecases/printing/print_usecases.hpp"
#include "fakes/cups_scheduler.hpp"
#include "fakes/pty_pair.hpp"
#include "devices/printing/escpos_raster.hpp"
#include "devices/printing/print_backend.hpp"
#include "devices/printing/print_helpers.hpp"
#include "devices/printing/qr_image.hpp"
#include "devices/printing/receipt_image.hpp"
#include "devices/printing/receipt_jobs.hpp"
#include "devices/printing/test_documents.hpp"
#include "repositories/orders/order_repository.hpp"
#include "station/session.hpp"
#include "src/commands/command_fixture.hpp"
#include "src/station/station_fixture.hpp"
#include "tests/src/commands/station_core.hpp"

namespace dorvant::commands {
namespace {

using namespace std::chrono_literals;
using testing::kAdminPassword;

// Uses the station core, where a user logs in with a password, instead of the fixture further down
// that puts a user straight into the session.
class PrintCommands : public testing::StationCore {};

TEST_F(PrintCommands, PrintersOfTheSchedulerForALoggedInUser) {
  std::string why;
  auto cups = fakes::CupsScheduler::start(&why);
  if (!cups) GTEST_SKIP() << "no CUPS scheduler here: " << why;
  // The flag makes the queue the scheduler's default printer; both kinds have to appear in the
  // list.
  cups->add_capture_queue("receipts", true);
  cups->add_capture_queue("labels", false);

  EXPECT_EQ(outcome("get_printers"), "not_logged_in");
  ASSERT_EQ(login("admin", kAdminPassword), "ok");
  auto reply = call("get_printers");
  ASSERT_EQ(outcome(reply), "ok") << reply.json;
  std::vector<std::string> names;
  const auto list = data(reply);
  for (const auto& name : *list.as_array()) names.push_back(*name.as_string());
  // Sorted because the order in which the scheduler names its queues is not part of the check.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"labels", "receipts"}));
}

// Messages to the cashier name this order by its last eight characters, #4c3b2a10, while others
// carry the whole id.
constexpr const char* kPrintOrderId = "7c1e0d2a-5b3f-4a69-8e21-0f9d4c3b2a10";
constexpr const char* kPrintedProduct = "prod-a92";

// The print commands on a station of their own: a stored order of one line and one payment, a
// logged-in cashier, and (per test) a CUPS scheduler with raw queues that print to files.
class PrintStation : public testing::CommandTest {
 protected:
  PrintStation() {
    register_print_commands(router_);
    register_product_image_commands(router_);
    // The product goes in before the order whose line names it. The amounts agree with each other:
    // 10 × 12500 = 125000, paid in full by one payment.
    add_fuel_product(kPrintedProduct);
    namespace rows = dorvant::testing::rows;
    rows::order(kPrintOrderId)
        .created_on("2026-03-01T09:30:00+00:00")
        .summ("125000")
        .stamped("")
        .line(
            rows::line("line-1", kPrintOrderId, kPrintedProduct).count("10").price("12500").cost("125000").stamped(""))
        .payment(rows::payment("pay-1", kPrintOrderId).summ("125000"))
        .insert(*station_.store());
  }

  // The error message of the reply, or "ok".
  std::string outcome(const commands::Reply& reply) {
    auto json = types::parse_json(reply.json);
    // An `error` member that is null counts as success, just like one that is absent.
    const auto* error = json->find("error");
    if (error && !error->is_null()) return *error->find("message")->as_string();
    return "ok";
  }
  // Puts the user into the session without a password check and keeps a copy, so that source()
  // yields the same cashier the commands see. Tests that dereference the cashier must call this
  // first.
  void log_in() {
    records::UserEntity u;
    u.id = "u-1";
    u.username = "cashier";
    // A Cyrillic name, so a receipt shows whether its text was converted to the printer's code
    // page.
    u.full_name = "Иванов И.";
    u.roles = {records::RoleType::Seller};
    cashier_ = u;
    station_.context().session().set(u);
  }
  // `assignments` is the SET list of an UPDATE, in SQL. The row is changed behind the cache's
  // back, so the cache has to be dropped afterwards; otherwise the commands and source() could go
  // on using the earlier configuration.
  void configure(const std::string& assignments) {
    station_.exec("UPDATE device_config SET " + assignments);
    station::invalidate_device_config_cache(station_.context());
  }
  // The stored order and configuration as the commands read them.
  usecases::ReceiptSource source() {
    // The result is a snapshot: call this after configure(), or the expected document is built
    // from old settings.
    auto order = repositories::find_order_by_id(*station_.store(), kPrintOrderId, station_.clock().now_utc());
    EXPECT_TRUE(order);
    auto config = station::cached_device_config(station_.context());
    EXPECT_TRUE(config);
    return {*order, *config, cashier_};
  }
  // The scheduler is kept in the fixture so that it lives as long as the test. On false,
  // `why_not_` holds the reason shown in the skip message.
  bool start_scheduler() {
    cups_ = fakes::CupsScheduler::start(&why_not_);
    return cups_ != nullptr;
  }
  std::filesystem::path write_picture(const std::string& name, std::uint32_t width, std::uint32_t height) {
    printing::PixelImage picture{.width = width, .height = height, .channels = 1, .pixels = {}};
    // Alternating runs of three black and three white pixels. The count runs on from row to row,
    // so at width 100, which leaves 4 when divided by 6, the stripes shift from one row to the
    // next.
    for (std::uint32_t i = 0; i < width * height; ++i) picture.pixels.push_back((i / 3) % 2 == 0 ? 0 : 255);
    const auto path = station_.dir() / name;
    // The stream is a temporary: it is closed at the end of this statement, so the file is
    // complete when the path is returned.
    std::ofstream(path, std::ios::binary) << dorvant::barcode::encode_png(picture).value();
    return path;
  }

  std::optional<records::UserEntity> cashier_;
  std::unique_ptr<fakes::CupsScheduler> cups_;
  std::string why_not_;
};

// A receipt may go out as several jobs, and the capture file holds them one after the other, so
// the expected bytes are joined in the same order.
std::string joined_job_bytes(const std::vector<printing::PrintJob>& jobs) {
  std::string all;
  for (const auto& job : jobs) all += job.bytes;
  return all;
}

TEST_F(PrintStation, EveryPrintCommandNeedsALoggedInUser) {
  // The arguments are well formed, so a refusal comes from the login check and not from parsing.
  // Rows 0, 4, 6 and 9 are used again by index below; a new command belongs at the end of the
  // table.
  const std::vector<std::pair<std::string, std::string>> commands = {
      {"print_receipt_by_order", R"({"params":{"order_id":"x","printer_width":"80mm"}})"},
      {"print_escpos_to_system_printer", R"({"params":{"printer_name":"p","order_id":"x","printer_width":"80mm"}})"},
      {"print_to_named_printer", R"({"params":{"printer_name":"p","order_id":"x","printer_width":"80mm"}})"},
      {"print_pdf_receipt", R"({"params":{"order_id":"x","printer_width":"80mm"}})"},
      {"print_to_xprinter", R"({"params":{"port_name":"/dev/null","order_id":"x","printer_width":"80mm"}})"},
      {"print_receipt", R"({"params":{"html_content":"<p>x</p>"}})"},
      {"print_thermal_receipt", R"({"printerName":"p","htmlContent":"x"})"},
      {"test_image_print", R"({"params":{"port_name":"p","image_path":"i.png","printer_width":"58mm"}})"},
      {"test_usb_image_print", R"({"params":{"printer_name":"p","image_path":"i.png","printer_width":"58mm"}})"},
      {"test_pattern_print", R"({"printerName":"p"})"},
  };
  for (const auto& [name, args] : commands) {
    EXPECT_EQ(outcome(call(name, args)), "not_logged_in") << name;
  }
  log_in();
  EXPECT_EQ(outcome(call("print_thermal_receipt", commands[6].second)),
            "general_error.Direct thermal printing not yet implemented. Use print_receipt instead.");
  EXPECT_EQ(outcome(call("test_pattern_print", commands[9].second)),
            "general_error.Pattern test only supported on macOS currently");
  // Order "x" is not stored, and the lookup fails before any printer is needed, so this test runs
  // without a scheduler.
  EXPECT_EQ(outcome(call("print_receipt_by_order", commands[0].second)), "general_error.Order not found");
  EXPECT_EQ(outcome(call("print_to_xprinter", commands[4].second)), "general_error.Order not found");
}

TEST_F(PrintStation, ReceiptByOrderLeavesItsJobsOnTheDefaultQueue) {
  if (!start_scheduler()) GTEST_SKIP() << "no CUPS scheduler here: " << why_not_;
  cups_->add_capture_queue("receipts", true);
  log_in();
  // The {{order_id}} in the address is a placeholder filled in for each receipt; having an address
  // at all is what adds the QR job.
  configure("qr_code_url = 'https://station.example/r/{{order_id}}', company_name = 'АЗС Дорвант'");

  const auto reply = call("print_receipt_by_order",
                          std::string(R"({"params":{"order_id":")") + kPrintOrderId + R"(","printer_width":"80mm"}})");
  ASSERT_EQ(outcome(reply), "ok") << reply.json;
  EXPECT_NE(reply.json.find(std::string("Receipt printed successfully for order ") + kPrintOrderId), std::string::npos);

  const auto s = source();
  const auto jobs = printing::receipt_jobs(s.order, s.config, &*s.cashier, kPrintOrderId, "80mm");
  ASSERT_EQ(jobs.size(), 3u);  // text, QR, cut: no logo is configured
  const auto expected = joined_job_bytes(jobs);
  const auto printed = cups_->captured("receipts", expected.size());
  EXPECT_EQ(printed, expected);
  // ESC @ resets the printer, ESC t with 0x11 selects the character table, and a line feed
  // follows.
  EXPECT_TRUE(printed.starts_with(std::string("\x1B\x40\x1B\x74\x11\x0A", 6)));
  // The line must have been read together with its product, or the product name looked for next
  // would have no source.
  ASSERT_TRUE(s.order.items.size() == 1 && s.order.items[0].product);
  // The literals here are UTF-8 while the receipt is sent in CP866, so the text has to be
  // converted before it can be found.
  EXPECT_NE(printed.find(printing::encode_cp866("Аи-92")), std::string::npos);
  EXPECT_NE(printed.find(printing::encode_cp866("Иванов И.")), std::string::npos);
  // The length is given because the last byte is zero; built from the plain literal, the string
  // would lose it and check only two bytes.
  EXPECT_TRUE(printed.ends_with(std::string("\x1D\x56\x00", 3)));
}

// Jobs the queue holds (pending, held or processing), read from the scheduler.
int held_cups_jobs(const char* queue) {
  cupsSetServer(nullptr);  // libcups keeps an earlier scheduler's address per thread
  cups_job_t* jobs = nullptr;
  // 0 asks for the jobs of all users, not just the caller's. The call allocates the array, which
  // has to be freed with the same count; a failed query gives -1, which none of the tests accepts.
  const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ACTIVE);
  cupsFreeJobs(n, jobs);
  return n;
}

// Before, a stopped queue (cupsdisable) took the receipt and the till answered "Receipt printed
// successfully…" while the receipt waited in the queue. The job still counts as given to the
// printing system and stays queued, but the answer now says the printer is stopped.
TEST_F(PrintStation, AStoppedPrinterKeepsTheReceiptQueuedAndTheAnswerSaysSo) {
  if (!start_scheduler()) GTEST_SKIP() << "no CUPS scheduler here: " << why_not_;
  cups_->add_capture_queue("receipts", true);
  cups_->add_capture_queue("office", false);
  cups_->add_capture_queue("closed", false);
  log_in();
  // A stopped queue still accepts jobs and holds them, whereas one that refuses jobs, as "closed"
  // does later, turns them away. The first case is a success with a warning, the second an error.
  cups_->stop_queue("receipts", "Нет бумаги");
  cups_->stop_queue("office", "");

  const auto reply = call("print_receipt_by_order",
                          std::string(R"({"params":{"order_id":")") + kPrintOrderId + R"(","printer_width":"80mm"}})");
  ASSERT_EQ(outcome(reply), "ok") << reply.json;
  // The order is named as every screen names it: "#" and the id's last 8 characters.
  EXPECT_NE(reply.json.find("\"success\":true,\"message\":\"Принтер «receipts» остановлен (Нет бумаги): "
                            "чек заказа #4c3b2a10 ждёт в очереди и напечатается, когда принтер снова включат"),
            std::string::npos)
      << reply.json;
  EXPECT_EQ(reply.json.find("printed successfully"), std::string::npos) << reply.json;
  // At least one, because this receipt consists of several jobs; the picture receipt on "office"
  // below is exactly one.
  EXPECT_GE(held_cups_jobs("receipts"), 1);

  // A named printer stopped without a reason (the scheduler gives its own word); the picture job
  // waits there too.
  const auto named = call("print_to_named_printer", std::string(R"({"params":{"printer_name":"office","order_id":")") +
                                                        kPrintOrderId + R"(","printer_width":"58mm"}})");
  ASSERT_EQ(outcome(named), "ok") << named.json;
  // Checked in two pieces because the text between them is the scheduler's own wording for a stop
  // without a reason.
  EXPECT_NE(named.json.find("Принтер «office» остановлен"), std::string::npos) << named.json;
  EXPECT_NE(named.json.find(": чек заказа #4c3b2a10 ждёт в очереди"), std::string::npos) << named.json;
  EXPECT_EQ(held_cups_jobs("office"), 1);

  // Started again, the printer prints what waited, byte for byte.
  cups_->start_queue("receipts");
  const auto s = source();
  // Built only now, yet it must match what was queued earlier: order and configuration have not
  // changed since the call.
  const auto expected = joined_job_bytes(printing::receipt_jobs(s.order, s.config, &*s.cashier, kPrintOrderId, "80mm"));
  EXPECT_EQ(cups_->captured("receipts", expected.size()), expected);

  // A queue that refuses jobs still fails the command, as one that is not there does.
  cups_->refuse_jobs("closed");
  const auto refused =
      call("print_to_named_printer", std::string(R"({"params":{"printer_name":"closed","order_id":")") + kPrintOrderId +
                                         R"(","printer_width":"58mm"}})");
  // Only the start is compared; what follows comes from the printing system.
  EXPECT_TRUE(outcome(refused).starts_with("general_error.Failed to send Receipt (PNG): ")) << refused.json;
}

TEST_F(PrintStation, SystemPrinterAndHtmlReceiptsReachTheirQueues) {
  if (!start_scheduler()) GTEST_SKIP() << "no CUPS scheduler here: " << why_not_;
  cups_->add_capture_queue("receipts", true);
  cups_->add_capture_queue("office", false);
  log_in();
  const std::string system_args = std::string(R"({"params":{"printer_name":"office","order_id":")") + kPrintOrderId +
                                  R"(","printer_width":"58mm"}})";

  // No template of its own for the paper: nothing is sent.
  EXPECT_EQ(outcome(call("print_escpos_to_system_printer", system_args)), "general_error.Receipt template not found");

  // The \n are real line breaks inside the SQL text, so the template has three lines. Setting it
  // for 58mm is what makes the same call succeed.
  configure("receipt_template58mm = '{{company_name}}\n{{items}}\nИтого: {{total}}', company_name = 'АЗС'");
  const auto reply = call("print_escpos_to_system_printer", system_args);
  ASSERT_EQ(outcome(reply), "ok") << reply.json;
  EXPECT_NE(reply.json.find(std::string("Receipt with logo printed to 'office' for order ") + kPrintOrderId),
            std::string::npos);
  const auto s = source();
  const auto expected = printing::system_printer_receipt(s.order, s.config, &*s.cashier, kPrintOrderId, "58mm");
  ASSERT_TRUE(expected);
  EXPECT_EQ(cups_->captured("office", expected->size()), *expected);
  EXPECT_NE(expected->find("Итого: 125000"), std::string::npos);  // UTF-8, no code page

  // The receipt as one picture on a named printer.
  cups_->add_capture_queue("pictures", false);
  // A queue of its own keeps the picture's bytes apart from the text receipt already captured on
  // "office".
  const auto named =
      call("print_to_named_printer", std::string(R"({"params":{"printer_name":"pictures","order_id":")") +
                                         kPrintOrderId + R"(","printer_width":"58mm"}})");
  ASSERT_EQ(outcome(named), "ok") << named.json;
  EXPECT_NE(named.json.find(std::string("Receipt printed to 'pictures' for order ") + kPrintOrderId),
            std::string::npos);
  const auto picture_job = printing::receipt_picture_job(s.order, s.config, &*s.cashier, kPrintOrderId, "58mm");
  ASSERT_TRUE(picture_job);
  EXPECT_EQ(cups_->captured("pictures", picture_job->size()), *picture_job);

  // HTML: text before the first tag kept, an apostrophe once, an escaped tag stays text.
  const auto html =
      call("print_receipt", R"({"params":{"html_content":"Shop<br><p>Total &amp; it's</p><div>&lt;b&gt;</div>"}})");
  ASSERT_EQ(outcome(html), "ok") << html.json;
  // The tags become line breaks or vanish before the entities are decoded: in the other order
  // &lt;b&gt; would turn into a tag and be lost. The command names no printer, so the text goes to
  // the default queue.
  const std::string text_job = "Shop\nTotal & it's\n<b>\n\n\n" + printing::escpos_full_cut();
  EXPECT_EQ(cups_->captured("receipts", text_job.size()), text_job);
}

TEST_F(PrintStation, PdfReceiptReachesTheQueueOrFailsTheCommand) {
  if (!start_scheduler()) GTEST_SKIP() << "no CUPS scheduler here: " << why_not_;
  cups_->add_capture_queue("receipts", true);
  cups_->add_capture_queue("office", false);
  log_in();
  configure("receipt_template80mm = '{{items}}\nИтого: {{total}}'");
  // `printer` is raw JSON, quotes included, so that null can be passed as well as a name.
  auto args = [](const std::string& printer) {
    return std::string(R"({"params":{"order_id":")") + kPrintOrderId + R"(","printer_width":"80mm","printer_name":)" +
           printer + "}}";
  };
  // The spaces around the name are trimmed before the queue is looked up.
  const auto reply = call("print_pdf_receipt", args(R"("  office ")"));
  ASSERT_EQ(outcome(reply), "ok") << reply.json;
  EXPECT_NE(reply.json.find("PDF receipt printed successfully for order #4c3b2a10"), std::string::npos) << reply.json;
  const std::string pdf_end = "%%EOF\n";
  std::string pdf;
  // The length of the PDF is not known beforehand, so each round asks for one byte more than it
  // has until the end marker arrives. 500 waits of 20 ms limit this to about ten seconds.
  for (int i = 0; i < 500 && !pdf.ends_with(pdf_end); ++i) pdf = cups_->captured("office", pdf.size() + 1, 20ms);
  EXPECT_TRUE(pdf.starts_with("%PDF-") && pdf.ends_with(pdf_end)) << pdf.size();

  // No name: the default printer. A printer that does not exist: the command fails.
  EXPECT_EQ(outcome(call("print_pdf_receipt", args("null"))), "ok");
  // Five bytes are enough to tell that a PDF, and not a text receipt, reached the default queue.
  EXPECT_TRUE(cups_->captured("receipts", 5).starts_with("%PDF-"));
  EXPECT_TRUE(
      outcome(call("print_pdf_receipt", args(R"("gone")"))).starts_with("general_error.Failed to send Receipt: "));
}

TEST_F(PrintStation, UsbImageTestPrintsItsDocumentAndFailsWhenNothingWasSent) {
  if (!start_scheduler()) GTEST_SKIP() << "no CUPS scheduler here: " << why_not_;
  cups_->add_capture_queue("usb", true);
  log_in();
  const auto picture = write_picture("test.png", 100, 40);
  auto args = [&](const std::string& printer, const std::string& path) {
    return R"({"params":{"printer_name":")" + printer + R"(","image_path":")" + path + R"(","printer_width":"58mm"}})";
  };
  const auto reply = call("test_usb_image_print", args("usb", picture.string()));
  ASSERT_EQ(outcome(reply), "ok") << reply.json;
  EXPECT_NE(reply.json.find("Test image sent to USB printer 'usb' - Check for output!"), std::string::npos);
  // 58mm paper is 384 dots wide here; the 80mm test over the serial line uses 576.
  const auto raster = printing::image_to_escpos_raster(*printing::load_image_file(picture), 384);
  const auto document = printing::usb_image_test_document(*raster, "usb");
  // Pins the size of what surrounds the raster. Comparing captured bytes with the same builder's
  // output could not notice a change there.
  EXPECT_EQ(document.size(), raster->size() + 125 + 3);
  EXPECT_EQ(cups_->captured("usb", document.size()), document);

  EXPECT_TRUE(outcome(call("test_usb_image_print", args("no-such-queue", picture.string())))
                  .starts_with("general_error.Failed to send USB Test Print: "));
  // The path lies in the station's directory but the file was never written, so the error must
  // name the picture and not the printer.
  const auto missing = (station_.dir() / "missing.png").string();
  EXPECT_EQ(outcome(call("test_usb_image_print", args("usb", missing))),
            "general_error.Image file not found: " + missing);
}

TEST_F(PrintStation, SerialReceiptAndImageTestOverAPseudoTerminal) {
  log_in();
  configure(
      "company_name = 'АЗС №1', company_phone = '+998 71 000', receipt_footer = 'Спасибо!', "
      "qr_code_url = 'https://q.example/{{order_id}}'");
  const auto picture = write_picture("serial.png", 64, 16);
  const auto s = source();
  // Unlike the receipts for a queue, this one is built without the cashier.
  const auto receipt = printing::serial_printer_receipt(s.order, s.config, kPrintOrderId, "80mm");
  const auto raster = printing::image_to_escpos_raster(*printing::load_image_file(picture), 576);
  const auto image_test = printing::image_test_document(*raster);
  EXPECT_EQ(image_test.size(), raster->size() + 111);

  struct SerialPrint {
    std::string command, args, message, bytes;
  };
  fakes::PtyPair line;
  const std::vector<SerialPrint> prints = {
      {"print_to_xprinter",
       R"({"params":{"port_name":")" + line.port_path() + R"(","order_id":")" + kPrintOrderId +
           R"(","printer_width":"80mm"}})",
       "Receipt printed to Xprinter on " + line.port_path() + " for order " + kPrintOrderId, receipt},
      {"test_image_print",
       R"({"params":{"port_name":")" + line.port_path() + R"(","image_path":")" + picture.string() +
           R"(","printer_width":"80mm"}})",
       "Test print sent to " + line.port_path() + " - Check printer for output", image_test},
  };
  for (const auto& p : prints) {
    SCOPED_TRACE(p.command);
    std::vector<std::uint8_t> got;
    // The reader has to run while the command writes: a pseudo-terminal buffers only a limited
    // amount, and a long document could block the writer if nobody read.
    std::thread reader([&] { got = line.read_for(300ms, 10s); });
    const auto reply = call(p.command, p.args);
    // Joined before the first ASSERT, which returns from the test on failure; destroying a thread
    // that is still joinable would end the whole program.
    reader.join();
    ASSERT_EQ(outcome(reply), "ok") << reply.json;
    EXPECT_NE(reply.json.find(p.message), std::string::npos);
    EXPECT_EQ(std::string(got.begin(), got.end()), p.bytes);
  }
  // Literal checks on the document itself, which the byte comparison above takes as given.
  EXPECT_NE(receipt.find(printing::encode_cp866("АЗС №1")), std::string::npos);
  EXPECT_NE(receipt.find(std::string("https://q.example/") + kPrintOrderId), std::string::npos);

  const auto missing = (station_.dir() / "none.png").string();
  EXPECT_EQ(outcome(call("test_image_print", R"({"params":{"port_name":")" + line.port_path() + R"(","image_path":")" +
                                                 missing + R"(","printer_width":"58mm"}})")),
            "general_error.Image file not found at: " + missing);
}

// Pictures that held a print worker (the open of a FIFO waited for a writer) or its memory (a
// link to /dev/zero was read without end) are refused at once, as test pictures and as the logo,
// more often than there are print workers; the receipt still prints without its logo.
TEST_F(PrintStation, HostilePicturesAreRefusedAtOnceAndLeaveTheWorkersFree) {
  log_in();
  fakes::PtyPair line;
  const auto fifo = station_.dir() / "pipe.png";
  // A named pipe without a writer: a plain open for reading would wait here for good.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto zero = station_.dir() / "zero.png";
  std::filesystem::create_symlink("/dev/zero", zero);
  auto image_test = [&](const std::filesystem::path& picture) {
    return outcome(call("test_image_print", R"({"params":{"port_name":")" + line.port_path() + R"(","image_path":")" +
                                                picture.string() + R"(","printer_width":"58mm"}})"));
  };
  for (int round = 0; round < 3; ++round) {
    // The two messages differ, which shows that each picture was refused for what it is: the pipe
    // for its file type, the link for being a link.
    EXPECT_EQ(image_test(fifo), "general_error.Failed to open image: " + fifo.string() + " is not a regular file");
    EXPECT_EQ(image_test(zero), "general_error.Failed to open image: " + zero.string() + " is a symbolic link");
  }
  for (const auto& logo : {fifo, zero}) {
    SCOPED_TRACE(logo.string());
    configure("logo_path = '" + logo.string() + "'");
    // Read after configure(), so the expected receipt is built with the same unusable logo path
    // and must come out without a logo too.
    const auto s = source();
    const auto expected = printing::serial_printer_receipt(s.order, s.config, kPrintOrderId, "58mm");
    std::string got;
    std::thread reader([&] {
      const auto deadline = std::chrono::steady_clock::now() + 60s;
      // Stops at the expected length or after 60 seconds, so a receipt that falls short fails the
      // comparison instead of hanging the test. `got` is written only by this thread and read only
      // after the join, so it needs no lock.
      while (got.size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
        const auto chunk = line.read_for(50ms, 50ms);
        got.append(chunk.begin(), chunk.end());
      }
    });
    const auto reply =
        call("print_to_xprinter", R"({"params":{"port_name":")" + line.port_path() + R"(","order_id":")" +
                                      kPrintOrderId + R"(","printer_width":"58mm"}})");
    reader.join();
    ASSERT_EQ(outcome(reply), "ok") << reply.json;
    EXPECT_EQ(got, expected);
    // GS v 0 is the command that starts a raster picture; with no QR address configured, a logo
    // would be the only reason for one.
    EXPECT_EQ(expected.find("\x1D\x76\x30"), std::string::npos) << "no logo raster";
  }
}

TEST_F(PrintStation, ProductLabelPrintsOnTheLabelQueueAsAPicture) {
  if (!start_scheduler()) GTEST_SKIP() << "no CUPS scheduler here: " << why_not_;
  cups_->add_capture_queue("labels", false);
  // The label command uses this printer from the application state, so it has to be put there
  // before the first call.
  station_.app().state.manage(usecases::make_label_printer(printing::make_cups_backend()));
  auto args = [](const std::string& printer) {
    // As an EAN-13 code the number has a valid check digit: 20 + 3 × 23 = 89, and 1 more makes 90.
    return R"({"params":{"printer_name":")" + printer +
           R"(","product_name":"Масло","barcode":"4006381333931","price":1500,"quantity":null,"sku":null,)"
           R"("unit":"шт","label_width":"58","label_height":"30"}})";
  };
  log_in();
  // No printer named and no default one: refused before a picture is drawn.
  EXPECT_EQ(outcome(call("print_product_label", args(""))), "general_error.No label printer is set up");

  const auto reply = call("print_product_label", args("labels"));
  ASSERT_EQ(outcome(reply), "ok") << reply.json;
  // The queue receives the PNG file as it is; wait for its last chunk.
  const std::string png_end("IEND\xAE\x42\x60\x82", 8);
  std::string png;
  // The size of the picture is unknown here, so the capture is polled until that ending arrives,
  // for about ten seconds at most.
  for (int i = 0; i < 500 && !png.ends_with(png_end); ++i) png = cups_->captured("labels", png.size() + 1, 20ms);
  ASSERT_TRUE(png.starts_with("\x89PNG") && png.ends_with(png_end)) << png.size();
  const auto file = station_.dir() / "printed-label.png";
  std::ofstream(file, std::ios::binary) << png;
  // Reads the barcode back from the printed picture, which shows that it can be scanned and not
  // just that a picture was sent. Without zbarimg on the machine the output is empty and the last
  // check fails.
  const std::string decode = "zbarimg --quiet --raw " + file.string() + " 2>/dev/null";
  std::FILE* pipe = ::popen(decode.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buf[256] = {};
  // At most 255 bytes are read, far more than the 13 digits and line break expected.
  const auto n = std::fread(buf, 1, sizeof buf - 1, pipe);
  ::pclose(pipe);
  EXPECT_EQ(std::string(buf, n), "4006381333931\n");
}

// Before, a label sent to a stopped label queue answered "Label printed for …" while it waited in
// the queue. It still counts as given to the printing system and stays queued, but the answer
// now says the printer is stopped, as a receipt's does.
TEST_F(PrintStation, AStoppedLabelPrinterKeepsTheLabelQueuedAndTheAnswerSaysSo) {
  if (!start_scheduler()) GTEST_SKIP() << "no CUPS scheduler here: " << why_not_;
  cups_->add_capture_queue("labels", false);
  station_.app().state.manage(usecases::make_label_printer(printing::make_cups_backend()));
  log_in();
  // Stopped before the call, so the label is accepted and then held. The answer names the product,
  // where a receipt's answer names the order.
  cups_->stop_queue("labels", "Нет этикеток");
  const auto reply =
      call("print_product_label",
           R"({"params":{"printer_name":"labels","product_name":"Масло","barcode":"4006381333931",)"
           R"("price":1500,"quantity":null,"sku":null,"unit":"шт","label_width":"58","label_height":"30"}})");
  ASSERT_EQ(outcome(reply), "ok") << reply.json;
  EXPECT_NE(reply.json.find("\"success\":true,\"message\":\"Принтер «labels» остановлен (Нет этикеток): этикетка "
                            "«Масло» ждёт в очереди и напечатается, когда принтер снова включат\""),
            std::string::npos)
      << reply.json;
  EXPECT_EQ(reply.json.find("Label printed"), std::string::npos) << reply.json;
  // A label is a single picture, so exactly one job waits.
  EXPECT_EQ(held_cups_jobs("labels"), 1);
}

}  // namespace
}  // namespace dorvant::commands
