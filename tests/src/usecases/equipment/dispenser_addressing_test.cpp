/*
 * Pins the rules by which dispensers and nozzles get their addresses on a port. Tables drive the
 * checks of a given address against the protocol's range and the addresses in use, and
 * addressing_outcome turns success or refusal into one string, so a row needs one expected text.
 * The remaining tests tie the pieces together: the set built from stored nozzles feeds the search
 * for the lowest free address, and refusals are converted to application errors.
 */
#include "usecases/equipment/dispenser_addressing.hpp"

#include <gtest/gtest.h>

namespace dorvant::usecases {
namespace {

using records::DispenserProtocolType;
using P = DispenserProtocolType;

// The refusal's text, or "ok <address>".
template <class T>
std::string addressing_outcome(const Addressed<T>& r) {
  // std::to_string has no character overload, so an address held in a byte prints as digits.
  return r ? "ok " + std::to_string(*r) : addressing_error_text(r.error());
}

TEST(DispenserAddressing, BaseAddressesAsATable) {
  struct Case {
    P protocol;
    // Wider than the byte it is cast to, so the failure message prints a number; rows must stay
    // within 0..255 or the cast would wrap.
    unsigned base;
    std::vector<std::uint8_t> others;
    std::string expect;
  };
  const std::vector<Case> cases{
      {P::BlueSky, 0, {}, "базовый адрес 0 вне 1..255"},
      {P::Sanki, 0, {}, "базовый адрес 0 вне 1..99"},
      {P::Sanki, 99, {}, "ok 99"},
      {P::Sanki, 100, {}, "базовый адрес 100 вне 1..99"},
      {P::Shelf, 100, {}, "ok 100"},
      {P::Korvane, 255, {}, "ok 255"},
      {P::Genuine, 3, {1, 3, 3}, "базовый адрес 3 уже занят другой колонкой на этом порту"},
      {P::Azt, 3, {1, 2}, "ok 3"},
      // Range is tested before uniqueness.
      {P::Sanki, 100, {100}, "базовый адрес 100 вне 1..99"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(addressing_outcome(check_base_address(c.protocol, static_cast<std::uint8_t>(c.base), c.others)), c.expect)
        << types::enum_name(c.protocol) << " " << c.base;
  }
}

TEST(DispenserAddressing, NozzleAddressBoundsPerProtocolAndTakenAddresses) {
  struct Case {
    P protocol;
    unsigned address;
    // used belongs to the same dispenser, on_port to the others on the port. When both hold 3 the
    // same-dispenser refusal is expected, so used takes precedence.
    AddressSet used, on_port;
    std::string expect;
  };
  const std::vector<Case> cases{
      {P::Sanki, 9, {}, {}, "ok 9"},
      {P::Sanki, 10, {}, {}, "адрес 10 вне 1..9 для этого протокола"},
      {P::Genuine, 99, {}, {}, "ok 99"},
      {P::Genuine, 100, {}, {}, "адрес 100 вне 1..99 для этого протокола"},
      {P::Azt, 225, {}, {}, "ok 225"},
      {P::Azt, 226, {}, {}, "адрес 226 вне 1..225 для этого протокола"},
      {P::BlueSky, 255, {}, {}, "ok 255"},
      {P::Korvane, 255, {}, {}, "ok 255"},
      {P::Shelf, 255, {}, {}, "ok 255"},
      {P::Shelf, 0, {}, {}, "адрес 0 вне 1..255 для этого протокола"},
      {P::BlueSky, 3, {1, 3}, {}, "адрес 3 уже занят другим рукавом этой колонки"},
      {P::BlueSky, 3, {1}, {3}, "адрес 3 уже занят рукавом другой колонки на этом порту"},
      {P::BlueSky, 3, {3}, {3}, "адрес 3 уже занят другим рукавом этой колонки"},
      {P::BlueSky, 4, {1, 3}, {3}, "ok 4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        addressing_outcome(check_nozzle_address(c.protocol, static_cast<std::uint8_t>(c.address), c.used, c.on_port)),
        c.expect)
        << types::enum_name(c.protocol) << " " << c.address;
  }
}

TEST(DispenserAddressing, EvChargersTakeTheLowestFreeAddress) {
  EXPECT_EQ(addressing_outcome(lowest_free_nozzle_address({})), "ok 1");
  EXPECT_EQ(addressing_outcome(lowest_free_nozzle_address({1, 2, 4})), "ok 3");
  AddressSet all;
  // An eight-bit counter would wrap from 255 to 0 and the loop would not end.
  for (unsigned a = 1; a <= 255; ++a) all.insert(static_cast<std::uint8_t>(a));
  EXPECT_EQ(addressing_outcome(lowest_free_nozzle_address(all)), "свободных адресов не осталось");
  all.erase(255);
  // Only the top address is free now, which shows that the search includes 255 itself.
  EXPECT_EQ(addressing_outcome(lowest_free_nozzle_address(all)), "ok 255");
}

TEST(DispenserAddressing, UsedAddressesLeaveOutDeletedNozzlesAndTheOneSaved) {
  auto nozzle = [](std::optional<std::string> id, std::uint8_t address, bool deleted = false) {
    records::NozzleEntity n;
    n.id = std::move(id);
    n.address = address;
    if (deleted) n.deleted_at = "2026-01-01T00:00:00+00:00";
    return n;
  };
  const std::vector<records::NozzleEntity> nozzles{nozzle("n1", 1), nozzle("n3", 3), nozzle("n4", 4),
                                                   nozzle("gone", 2, true)};
  // Each stored nozzle has an id, so nullopt leaves none out; 2 is missing because its nozzle is
  // deleted.
  EXPECT_EQ(used_nozzle_addresses(nozzles, std::nullopt), (AddressSet{1, 3, 4}));
  // Saving the nozzle at 4 again: it may move down to 2.
  const auto without_self = used_nozzle_addresses(nozzles, "n4");
  EXPECT_EQ(without_self, (AddressSet{1, 3}));
  EXPECT_EQ(addressing_outcome(lowest_free_nozzle_address(without_self)), "ok 2");
  // Two absent ids count as equal.
  EXPECT_EQ(used_nozzle_addresses(std::vector{nozzle(std::nullopt, 5), nozzle("n1", 1)}, std::nullopt),
            (AddressSet{1}));
}

TEST(DispenserAddressing, RefusalsBecomeDispenserErrors) {
  // The first number is the refused address, the second the upper bound of the range.
  EXPECT_EQ(types::fmt_app_error(to_app_error(BaseAddressOutOfRange{100, 99})),
            "dispenser_error.базовый адрес 100 вне 1..99");
  EXPECT_EQ(types::fmt_app_error(to_app_error(NoFreeNozzleAddress{})), "dispenser_error.свободных адресов не осталось");
}

}  // namespace
}  // namespace dorvant::usecases
