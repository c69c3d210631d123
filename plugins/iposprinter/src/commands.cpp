#include "plugins/iposprinter/src/commands.hpp"

#include <array>
#include <utility>

#include "shared/types/json_kinds.hpp"

namespace dorvant::iposprinter {
namespace {

using types::Json;

PluginReply reject_text(std::string_view text) {
  std::string out;
  types::JsonWriter w(out);
  w.string(text);
  return {false, std::move(out)};
}

template <class T>
PluginReply answer(const IposResult<T>& result) {
  if (!result) return reject_text(result.error().message);
  if constexpr (std::is_same_v<T, Empty>) {
    return {true, "null"};
  } else {
    return {true, types::write_json(*result)};
  }
}

// Reads the request record from `payload`, or words the shell's argument error.
template <class Req>
std::expected<Req, PluginReply> read_payload(std::string_view command, const Json& args) {
  const Json* payload = args.is_object() ? args.find("payload") : nullptr;
  if (!payload)
    return std::unexpected(
        reject_text(payload_error(command, "command " + std::string(command) + " missing required key payload")));
  auto record = types::read_json_value<Req>(*payload);
  if (!record) return std::unexpected(reject_text(payload_error(command, record.error().message)));
  return std::move(*record);
}

using Handler = PluginReply (*)(const IposPrinter&, std::string_view, const Json&);

template <auto Op>
PluginReply without_request(const IposPrinter& p, std::string_view, const Json&) {
  return answer((p.*Op)());
}

template <class Req, auto Op>
PluginReply with_request(const IposPrinter& p, std::string_view command, const Json& args) {
  auto request = read_payload<Req>(command, args);
  if (!request) return request.error();
  return answer((p.*Op)(*request));
}

struct Command {
  std::string_view name;
  Handler run;
};

constexpr std::array<Command, 22> kCommands{{
    {"is_available", without_request<&IposPrinter::is_available>},
    {"status", without_request<&IposPrinter::status>},
    {"print_raw", with_request<RawRequest, &IposPrinter::print_raw>},
    {"print_text", with_request<TextRequest, &IposPrinter::print_text>},
    {"print_qr_code", with_request<QrRequest, &IposPrinter::print_qr_code>},
    {"print_barcode", with_request<BarcodeRequest, &IposPrinter::print_barcode>},
    {"print_bitmap", with_request<BitmapRequest, &IposPrinter::print_bitmap>},
    {"instruction_mode", without_request<&IposPrinter::instruction_mode>},
    {"set_instruction_mode", with_request<ModeRequest, &IposPrinter::set_instruction_mode>},
    {"feed_lines", with_request<RawRequest, &IposPrinter::feed_lines>},
    {"set_system_bars_hidden", with_request<SystemBarsRequest, &IposPrinter::set_system_bars_hidden>},
    {"bt_devices", without_request<&IposPrinter::bt_devices>},
    {"bt_print_raw", with_request<BtPrintRequest, &IposPrinter::bt_print_raw>},
    {"nfc_status", without_request<&IposPrinter::nfc_status>},
    {"nfc_set_reader", with_request<NfcReaderRequest, &IposPrinter::nfc_set_reader>},
    {"nfc_read", with_request<NfcReadRequest, &IposPrinter::nfc_read>},
    {"nfc_cancel", without_request<&IposPrinter::nfc_cancel>},
    {"set_keep_screen_on", with_request<KeepScreenOnRequest, &IposPrinter::set_keep_screen_on>},
    {"set_back_interception", with_request<BackInterceptRequest, &IposPrinter::set_back_interception>},
    {"ack_back", without_request<&IposPrinter::ack_back>},
    {"exit_app", without_request<&IposPrinter::exit_app>},
    {"install_apk", with_request<InstallApkRequest, &IposPrinter::install_apk>},
}};

}  // namespace

std::string payload_error(std::string_view command, std::string_view fault) {
  return "invalid args `payload` for command `" + std::string(command) + "`: " + std::string(fault);
}

std::optional<PluginReply> run_command(const IposPrinter& printer, std::string_view name, const Json& args) {
  // The names run from 6 to 22 characters; anything else cannot be one of them.
  if (name.size() < 6 || name.size() > 22) return std::nullopt;
  for (const auto& command : kCommands)
    if (command.name == name) return command.run(printer, command.name, args);
  return std::nullopt;
}

}  // namespace dorvant::iposprinter
