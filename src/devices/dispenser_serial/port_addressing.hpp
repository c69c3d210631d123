#pragma once
// Which bus address on a port stands for which nozzle and side.
//
//   PortPollPlan plan = plan_port_addresses(dispensers_of_port);   // refusals are logged
//   plan.addresses                                                 // {1, 2, 3}, ascending
//   resolve_answer_address(plan, answer);                          // fills nozzle and side
//
// Non-Sanki ports use each nozzle's own address; a Sanki port numbers its nozzles 1, 2, 3 ... in
// dispenser then nozzle order (at most 255), and its poll list of slots maps those numbers to
// (side base address, nozzle number in the side's frame). Everything here is pure.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "records/equipment_records.hpp"
#include "devices/dispenser_serial/dispenser_vocabulary.hpp"
#include "devices/dispenser_serial/protocol/sanki/sanki_config.hpp"

namespace dorvant::dispenser_serial {

inline constexpr std::string_view kPortAddressingTarget = "dorvant_lib::domain::entities::port_addressing";
inline constexpr std::string_view kPortManagerTarget =
    "dorvant_lib::infrastructure::datasources::dispenser_serial::dispenser_port_manager";

struct PortAddressEntry {
  std::string nozzle_id;
  std::string dispenser_id;
  std::uint8_t port_address = 0;
  std::uint8_t nozzle_address = 0;
  friend bool operator==(const PortAddressEntry&, const PortAddressEntry&) = default;
};

struct PortPollPlan {
  std::vector<std::uint8_t> addresses;  // distinct, ascending
  std::map<std::uint8_t, PortAddressEntry> entries;
  std::map<std::string, std::uint8_t> address_by_nozzle;
};

struct SankiSide {
  std::string name;
  std::uint8_t base_address = 0;
  std::vector<SankiNozzleSlot> slots;
};

inline constexpr std::uint8_t kSankiMaxNozzleAddress = 9;
inline constexpr unsigned kSankiMaxPortAddresses = 255;

// The plan of one port from its dispensers in port order. Dispensers without id or port and EV
// chargers are skipped; a port address claimed twice stays with the first nozzle (logged).
PortPollPlan plan_port_addresses(const std::vector<records::DispenserEntity>& dispensers);
// The slots of one Sanki side; empty (logged) when its base address is outside 1..99.
std::vector<SankiNozzleSlot> build_sanki_side_slots(const records::DispenserEntity& dispenser,
                                                    const PortPollPlan& plan);
// The port's Sanki poll list; sides that share a base address are all left out (logged once).
std::vector<SankiNozzleSlot> build_port_poll_plan(const std::vector<SankiSide>& sides);
// The answer with nozzle and side filled from the plan (a side-wide answer names no nozzle).
DispenserResponse resolve_answer_address(const PortPollPlan& plan, DispenserResponse answer);

}  // namespace dorvant::dispenser_serial
