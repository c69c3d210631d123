/*
 * Maps fault numbers and protocol text to enumerators, with a defined result for unknown input.
 */
#include "records/enums.hpp"

namespace dorvant::records {

std::optional<DispenserErrorCode> dispenser_error_from_code(unsigned code) {
  // Checked before the cast, since 0 or 33 would match no enumerator.
  if (code < 1 || code > 32) return std::nullopt;
  return static_cast<DispenserErrorCode>(code);
}

DispenserProtocolType parse_dispenser_protocol_type(std::string_view text) {
  auto parsed = types::parse_enum_text<DispenserProtocolType>(text);
  return parsed ? *parsed : DispenserProtocolType::BlueSky;
}

}  // namespace dorvant::records
