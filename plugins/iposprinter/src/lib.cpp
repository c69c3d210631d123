#include "plugins/iposprinter/src/lib.hpp"

#include <algorithm>

#include "shared/types/json_writer.hpp"

namespace dorvant::iposprinter {

const std::vector<std::string_view>& command_names() {
  static const std::vector<std::string_view> kNames{"is_available",
                                                    "status",
                                                    "print_raw",
                                                    "print_text",
                                                    "print_qr_code",
                                                    "print_barcode",
                                                    "print_bitmap",
                                                    "instruction_mode",
                                                    "set_instruction_mode",
                                                    "feed_lines",
                                                    "set_system_bars_hidden",
                                                    "bt_devices",
                                                    "bt_print_raw",
                                                    "nfc_status",
                                                    "nfc_set_reader",
                                                    "nfc_read",
                                                    "nfc_cancel",
                                                    "set_keep_screen_on",
                                                    "set_back_interception",
                                                    "ack_back",
                                                    "exit_app",
                                                    "install_apk"};
  return kNames;
}

std::string permission_id(std::string_view command, bool allow) {
  std::string id = allow ? "allow-" : "deny-";
  id += command;
  std::replace(id.begin() + (allow ? 6 : 5), id.end(), '_', '-');
  return id;
}

std::optional<PluginReply> Plugin::handle(std::string_view command, std::string_view args_json) const {
  auto args = types::parse_json(args_json.empty() ? std::string_view("{}") : args_json);
  if (!args) {
    std::string text;
    types::JsonWriter(text).string(payload_error(command, args.error().message));
    return PluginReply{false, std::move(text)};
  }
  return run_command(printer_, command, *args);
}

}  // namespace dorvant::iposprinter
