#pragma once
// Where a dispenser and its nozzles may sit on a serial line. Plain functions over the values the
// save commands collect (the port's protocol, the addresses in use, the address asked for); a
// refusal is an `AddressingError` whose Russian text becomes a Dispenser error:
//
//   check_base_address(DispenserProtocolType::Sanki, 100, {})   // BaseAddressOutOfRange{100, 99}
//   lowest_free_nozzle_address({1, 2, 4})                       // 3
//   to_app_error(NozzleAddressTaken{3})  // "dispenser_error.адрес 3 уже занят другим рукавом этой колонки"
//
// Bounds: base addresses 1..99 on Sanki, else 1..255; nozzle addresses Sanki 1..9, Genuine 1..99,
// Azt 1..225, else 1..255.

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <variant>

#include "records/equipment_records.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::usecases {

using AddressSet = std::set<std::uint8_t>;

struct NozzleAddressOutOfRange {
  std::uint8_t address = 0;
  std::uint8_t bound = 0;
};
struct NozzleAddressTaken {
  std::uint8_t address = 0;
};
// A nozzle of another dispenser on the same port already answers at this address.
struct NozzleAddressTakenOnPort {
  std::uint8_t address = 0;
};
struct NoFreeNozzleAddress {};
struct BaseAddressTaken {
  std::uint8_t base_address = 0;
};
struct BaseAddressOutOfRange {
  std::uint8_t base_address = 0;
  std::uint8_t bound = 0;
};
using AddressingError = std::variant<NozzleAddressOutOfRange, NozzleAddressTaken, NozzleAddressTakenOnPort,
                                     NoFreeNozzleAddress, BaseAddressTaken, BaseAddressOutOfRange>;

template <class T>
using Addressed = std::expected<T, AddressingError>;

std::uint8_t base_address_bound(records::DispenserProtocolType protocol);
std::uint8_t nozzle_address_bound(records::DispenserProtocolType protocol);

Addressed<std::uint8_t> check_base_address(records::DispenserProtocolType protocol, std::uint8_t base_address,
                                           std::span<const std::uint8_t> other_base_addresses);
// `on_port`: addresses of the other dispensers' nozzles polled on the same port, checked after
// the dispenser's own.
Addressed<std::uint8_t> check_nozzle_address(records::DispenserProtocolType protocol, std::uint8_t address,
                                             const AddressSet& used, const AddressSet& on_port = {});
Addressed<std::uint8_t> lowest_free_nozzle_address(const AddressSet& used);
// The addresses of the live nozzles, leaving out the one being saved (absent ids are equal).
AddressSet used_nozzle_addresses(std::span<const records::NozzleEntity> nozzles,
                                 const std::optional<std::string>& saved_id);

std::string addressing_error_text(const AddressingError& error);
types::AppError to_app_error(const AddressingError& error);

}  // namespace dorvant::usecases
