#pragma once
// `IposPrinter` on the desktop till: no built-in printer, Bluetooth, NFC or screen control.
// Every operation answers at once with a fixed "absent / switched off" reply, an empty
// success, or the plugin's single error. It keeps no state.

#include <expected>
#include <string_view>

#include "plugins/iposprinter/src/records.hpp"

namespace dorvant::iposprinter {

inline constexpr std::string_view kIposPrinterError = "встроенный принтер доступен только на кассе под Android";

struct IposPrinterError {
  std::string_view message = kIposPrinterError;
};

// The answer of an operation without a reply record.
struct Empty {};

template <class T>
using IposResult = std::expected<T, IposPrinterError>;

class IposPrinter {
 public:
  IposResult<AvailableResponse> is_available() const { return AvailableResponse{false}; }
  IposResult<PrinterStatusResponse> status() const { return fail<PrinterStatusResponse>(); }
  IposResult<Empty> print_raw(const RawRequest&) const { return fail<Empty>(); }
  IposResult<Empty> print_text(const TextRequest&) const { return fail<Empty>(); }
  IposResult<Empty> print_qr_code(const QrRequest&) const { return fail<Empty>(); }
  IposResult<Empty> print_barcode(const BarcodeRequest&) const { return fail<Empty>(); }
  IposResult<Empty> print_bitmap(const BitmapRequest&) const { return fail<Empty>(); }
  IposResult<ModeResponse> instruction_mode() const { return fail<ModeResponse>(); }
  IposResult<Empty> set_instruction_mode(const ModeRequest&) const { return fail<Empty>(); }
  IposResult<Empty> feed_lines(const RawRequest&) const { return fail<Empty>(); }
  IposResult<SystemBarsResponse> set_system_bars_hidden(const SystemBarsRequest&) const {
    return fail<SystemBarsResponse>();
  }
  IposResult<BtDevicesResponse> bt_devices() const { return BtDevicesResponse{false, {}}; }
  IposResult<Empty> bt_print_raw(const BtPrintRequest&) const { return fail<Empty>(); }
  IposResult<NfcStatusResponse> nfc_status() const { return NfcStatusResponse{false, false}; }
  // The `enabled` asked for is never echoed: the desktop has no reader to switch on.
  IposResult<EnabledResponse> nfc_set_reader(const NfcReaderRequest&) const { return EnabledResponse{false}; }
  IposResult<Empty> nfc_read(const NfcReadRequest&) const { return fail<Empty>(); }
  IposResult<Empty> nfc_cancel() const { return Empty{}; }
  IposResult<EnabledResponse> set_keep_screen_on(const KeepScreenOnRequest&) const { return EnabledResponse{false}; }
  IposResult<EnabledResponse> set_back_interception(const BackInterceptRequest&) const {
    return EnabledResponse{false};
  }
  IposResult<Empty> ack_back() const { return Empty{}; }
  // Never ends the program on the desktop.
  IposResult<Empty> exit_app() const { return fail<Empty>(); }
  IposResult<InstallApkResponse> install_apk(const InstallApkRequest&) const { return fail<InstallApkResponse>(); }

 private:
  template <class T>
  static IposResult<T> fail() {
    return std::unexpected(IposPrinterError{});
  }
};

}  // namespace dorvant::iposprinter
