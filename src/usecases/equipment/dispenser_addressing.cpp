/*
 * Checks the addresses a dispenser and its nozzles ask for and finds a free one, working only on
 * the values passed in. Each check tests the range first and the addresses in use second, and
 * hands back either the address or one alternative of AddressingError. used_nozzle_addresses
 * builds the kind of set that the nozzle check and the free-address search take, and to_app_error
 * turns a refusal into its message.
 */
#include "usecases/equipment/dispenser_addressing.hpp"

#include <algorithm>

namespace dorvant::usecases {

using records::DispenserProtocolType;

namespace {

std::string number(unsigned v) { return std::to_string(v); }

// Visitor for AddressingError: std::visit needs an overload for every alternative, so a new
// refusal does not compile until it has its text here.
struct ErrorText {
  std::string operator()(const NozzleAddressOutOfRange& e) const {
    return "адрес " + number(e.address) + " вне 1.." + number(e.bound) + " для этого протокола";
  }
  std::string operator()(const NozzleAddressTaken& e) const {
    return "адрес " + number(e.address) + " уже занят другим рукавом этой колонки";
  }
  std::string operator()(const NozzleAddressTakenOnPort& e) const {
    return "адрес " + number(e.address) + " уже занят рукавом другой колонки на этом порту";
  }
  std::string operator()(const NoFreeNozzleAddress&) const { return "свободных адресов не осталось"; }
  std::string operator()(const BaseAddressTaken& e) const {
    return "базовый адрес " + number(e.base_address) + " уже занят другой колонкой на этом порту";
  }
  std::string operator()(const BaseAddressOutOfRange& e) const {
    return "базовый адрес " + number(e.base_address) + " вне 1.." + number(e.bound);
  }
};

}  // namespace

std::uint8_t base_address_bound(DispenserProtocolType protocol) {
  return protocol == DispenserProtocolType::Sanki ? 99 : 255;
}

std::uint8_t nozzle_address_bound(DispenserProtocolType protocol) {
  switch (protocol) {
    case DispenserProtocolType::Sanki:
      return 9;
    case DispenserProtocolType::Genuine:
      return 99;
    case DispenserProtocolType::Azt:
      return 225;
    default:
      return 255;
  }
}

Addressed<std::uint8_t> check_base_address(DispenserProtocolType protocol, std::uint8_t base_address,
                                           std::span<const std::uint8_t> other_base_addresses) {
  const auto bound = base_address_bound(protocol);
  if (base_address == 0 || base_address > bound) return std::unexpected(BaseAddressOutOfRange{base_address, bound});
  // The list must not hold the dispenser's own saved address, or keeping it unchanged would be
  // refused as taken.
  if (std::ranges::find(other_base_addresses, base_address) != other_base_addresses.end())
    return std::unexpected(BaseAddressTaken{base_address});
  return base_address;
}

Addressed<std::uint8_t> check_nozzle_address(DispenserProtocolType protocol, std::uint8_t address,
                                             const AddressSet& used, const AddressSet& on_port) {
  const auto bound = nozzle_address_bound(protocol);
  if (address == 0 || address > bound) return std::unexpected(NozzleAddressOutOfRange{address, bound});
  // An address in both sets is reported as taken on this dispenser, since its own nozzles are
  // tested first.
  if (used.contains(address)) return std::unexpected(NozzleAddressTaken{address});
  if (on_port.contains(address)) return std::unexpected(NozzleAddressTakenOnPort{address});
  return address;
}

Addressed<std::uint8_t> lowest_free_nozzle_address(const AddressSet& used) {
  // The counter is wider than the address: a uint8_t would wrap from 255 to 0 and the loop would
  // never end on a full set.
  for (unsigned a = 1; a <= 255; ++a) {
    if (!used.contains(static_cast<std::uint8_t>(a))) return static_cast<std::uint8_t>(a);
  }
  return std::unexpected(NoFreeNozzleAddress{});
}

AddressSet used_nozzle_addresses(std::span<const records::NozzleEntity> nozzles,
                                 const std::optional<std::string>& saved_id) {
  AddressSet used;
  for (const auto& n : nozzles) {
    // Soft-deleted nozzles free their address, and the nozzle being saved must not collide with
    // itself.
    if (n.deleted_at || n.id == saved_id) continue;
    used.insert(n.address);
  }
  return used;
}

std::string addressing_error_text(const AddressingError& error) { return std::visit(ErrorText{}, error); }

types::AppError to_app_error(const AddressingError& error) {
  return types::AppError::Dispenser(addressing_error_text(error));
}

}  // namespace dorvant::usecases
