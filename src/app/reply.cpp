#include "app/reply.hpp"

namespace dorvant::app {

std::string json_quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

Reply envelope_ok_json(std::string_view data_json) {
  std::string out;
  out.reserve(data_json.size() + 40);
  out += R"({"error":null,"result":{"data":)";
  out += data_json;
  out += "}}";
  return Reply{true, std::move(out)};
}

Reply envelope_error(const types::AppError& error) {
  std::string out = R"({"error":{"message":)";
  out += json_quote(types::fmt_app_error(error));
  out += R"(},"result":null})";
  return Reply{true, std::move(out)};
}

Reply resolve_json(std::string json) { return Reply{true, std::move(json)}; }

Reply reject_text(std::string_view text) { return Reply{false, json_quote(text)}; }

Reply reject_error(const types::AppError& error) { return Reply{false, types::app_error_json_text(error)}; }

}  // namespace dorvant::app
