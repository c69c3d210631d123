#include "devices/dispenser_serial/port_addressing.hpp"

#include <algorithm>

#include "shared/logging/logging.hpp"

namespace dorvant::dispenser_serial {

namespace {

auto plan_log() { return logging::logger(kPortAddressingTarget); }

}  // namespace

PortPollPlan plan_port_addresses(const std::vector<records::DispenserEntity>& dispensers) {
  std::vector<PortAddressEntry> entries;
  unsigned sanki_counter = 1;
  for (const auto& d : dispensers) {
    if (!d.id || d.dispenser_type == records::DispenserType::EvCharger || !d.port) continue;
    const bool sanki = d.port->protocol == records::DispenserProtocolType::Sanki;
    for (const auto& n : d.nozzles) {
      if (!n.id) continue;
      std::uint8_t port_address = n.address;
      if (sanki) {
        if (n.address < 1 || n.address > kSankiMaxNozzleAddress) {
          plan_log()->error(
              "SANKI nozzle address is outside the frame and will not be polled: dispenser={}, address={}, "
              "expected 1..={}",
              d.name, n.address, kSankiMaxNozzleAddress);
          continue;
        }
        if (sanki_counter > kSankiMaxPortAddresses) {
          plan_log()->error("port holds more than 255 SANKI nozzles, {} is dropped: dispenser={}, address={}", *n.id,
                            d.name, n.address);
          continue;
        }
        port_address = static_cast<std::uint8_t>(sanki_counter++);
      }
      entries.push_back({*n.id, *d.id, port_address, n.address});
    }
  }
  PortPollPlan plan;
  for (auto& e : entries) {
    const auto taken = plan.entries.find(e.port_address);
    if (taken != plan.entries.end()) {
      plan_log()->error("port address {} is claimed by two nozzles: {} keeps it, {} is dropped", e.port_address,
                        taken->second.nozzle_id, e.nozzle_id);
      continue;
    }
    plan.address_by_nozzle[e.nozzle_id] = e.port_address;
    plan.addresses.push_back(e.port_address);
    plan.entries.emplace(e.port_address, std::move(e));
  }
  std::sort(plan.addresses.begin(), plan.addresses.end());
  return plan;
}

std::vector<SankiNozzleSlot> build_sanki_side_slots(const records::DispenserEntity& dispenser,
                                                    const PortPollPlan& plan) {
  if (dispenser.base_address < 1 || dispenser.base_address > 99) {
    logging::logger(kPortManagerTarget)
        ->error("SANKI side is not addressable and will not be polled: dispenser={}, base_address={}, expected {}..={}",
                dispenser.name, dispenser.base_address, 1, 99);
    return {};
  }
  std::vector<SankiNozzleSlot> slots;
  for (const auto& n : dispenser.nozzles) {
    if (!n.id) continue;
    const auto it = plan.address_by_nozzle.find(*n.id);
    if (it == plan.address_by_nozzle.end()) continue;
    slots.push_back({it->second, dispenser.base_address, n.address});
  }
  return slots;
}

std::vector<SankiNozzleSlot> build_port_poll_plan(const std::vector<SankiSide>& sides) {
  std::map<std::uint8_t, unsigned> uses;
  for (const auto& s : sides) {
    if (!s.slots.empty()) ++uses[s.base_address];
  }
  std::vector<SankiNozzleSlot> out;
  std::vector<std::uint8_t> reported;
  for (const auto& s : sides) {
    if (s.slots.empty()) continue;
    if (uses[s.base_address] == 1) {
      out.insert(out.end(), s.slots.begin(), s.slots.end());
      continue;
    }
    if (std::find(reported.begin(), reported.end(), s.base_address) != reported.end()) continue;
    reported.push_back(s.base_address);
    std::string names;
    for (const auto& other : sides) {
      if (other.slots.empty() || other.base_address != s.base_address) continue;
      if (!names.empty()) names += ", ";
      names += other.name;
    }
    logging::logger(kPortManagerTarget)
        ->error(
            "SANKI sides share one address on the same port, none of them will be polled: base_address={}, "
            "dispensers=[{}]",
            s.base_address, names);
  }
  return out;
}

DispenserResponse resolve_answer_address(const PortPollPlan& plan, DispenserResponse answer) {
  auto& a = answer.address;
  const auto it = plan.entries.find(a.address);
  if (it == plan.entries.end()) {
    a.nozzle.reset();
    a.side.reset();
    return answer;
  }
  a.side = it->second.dispenser_id;
  if (a.side_wide) {
    a.nozzle.reset();
  } else {
    a.nozzle = it->second.nozzle_id;
  }
  return answer;
}

}  // namespace dorvant::dispenser_serial
