#pragma once
// The peers a command may wait on, and how many calls to each may wait at once. A command that
// calls a peer runs on that peer's own lane of threads (peer_lanes.hpp), never on the executor's:
// a peer that hangs holds its own lane only, and the sales, pours and order closes that need the
// executor go on. Beyond `waiting` calls to one peer, a call is answered at once that the peer
// does not answer (commands/router.hpp, `peer_busy_reply`).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dorvant::host {

enum class Peer : std::uint8_t {
  None,             // a local command: it runs on the executor
  ChargingService,  // the EV charging service's REST calls: the screens' reads and operations
  // The till's own money calls to the charging service (a charge's start and stop, the automatic
  // stop, the ask after an unknown start, the close's settle, the recovery, the price push): room
  // of their own, which the screens' reads cannot take.
  ChargingMoney,
  IntegrationApi,  // the accounting system's Integration API
  UpdateServer,    // the update server
  CentralServer,   // the central server's pairing calls (the sync engine has a thread of its own)
  PrintScheduler,  // the print scheduler (CUPS) and the printers
};

// The peers that have a lane, in this order.
inline constexpr std::array kLanePeers{Peer::ChargingService, Peer::ChargingMoney, Peer::IntegrationApi,
                                       Peer::UpdateServer,    Peer::CentralServer, Peer::PrintScheduler};

struct PeerBound {
  std::size_t under_way = 0;  // calls that run at once, each on a thread of the lane
  std::size_t waiting = 0;    // calls that may wait at once, those under way included
  // Calls one caller (a window) may hold waiting at once; 0: no bound but `waiting`.
  std::size_t per_caller = 0;
};

// The charging service takes the EV screens' calls, no window more than a quarter of them, and
// beside them the till's own starts and stops of several chargers at once; the other peers are asked one operator's
// action at a time, and the printer prints one job at a time on each of the two print workers
// (devices/printing/print_spool.hpp).
constexpr PeerBound peer_bound(Peer peer) {
  switch (peer) {
    case Peer::None:
      return {};
    case Peer::ChargingService:
      return {8, 64, 16};
    case Peer::ChargingMoney:
      return {8, 64};
    case Peer::IntegrationApi:
    case Peer::UpdateServer:
    case Peer::CentralServer:
      return {4, 64};
    case Peer::PrintScheduler:
      return {2, 64};
  }
  return {};
}

// The calls every lane together may hold waiting.
constexpr std::size_t peer_calls_waiting_at_most() {
  std::size_t sum = 0;
  for (const auto peer : kLanePeers) sum += peer_bound(peer).waiting;
  return sum;
}

// The peer's name in log lines ("charging service").
constexpr std::string_view peer_name(Peer peer) {
  switch (peer) {
    case Peer::None:
      return "none";
    case Peer::ChargingService:
      return "charging service";
    case Peer::ChargingMoney:
      return "charging service (the till's own calls)";
    case Peer::IntegrationApi:
      return "Integration API";
    case Peer::UpdateServer:
      return "update server";
    case Peer::CentralServer:
      return "central server";
    case Peer::PrintScheduler:
      return "print scheduler";
  }
  return "none";
}

}  // namespace dorvant::host
