#pragma once
// The station's link to the charging service, held in the managed state: the connected client and
// its event listener (each in its own slot, behind its own lock, held only to copy or replace),
// the lock that serialises the commands that connect and disconnect, the EV order lanes and the
// lock that keeps two session recoveries from running at once.
//
//   auto csms = app.state.try_get<usecases::CsmsConnection>();
//   if (auto client = csms->client()) client->get_charge_point(id);   // a copy: no lock held
//
// Storing a client also hands it to the price push and to the close of an EV order; storing a
// listener stops the one it replaces, so no listener runs outside the slot.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "usecases/ev/ev_order_lanes.hpp"
#include "database/data_store.hpp"
#include "peers/csms/csms_client.hpp"
#include "peers/csms_ws/csms_event_listener.hpp"
#include "station/dispenser_map.hpp"
#include "station/shared_state.hpp"
#include "shared/host/app_handle.hpp"
#include "shared/types/clock.hpp"

namespace dorvant::usecases {

// Whose link the slots hold: the till's own (the stored key), or the charging screens' login.
enum class CsmsLink { Till, ScreensLogin };

class CsmsConnection {
 public:
  explicit CsmsConnection(EvOrderLanes::Spawn spawn = {}, std::shared_ptr<csms::PricingClientSlot> pricing = {})
      : lanes_(std::move(spawn)), pricing_(std::move(pricing)) {}

  // A copy of the connected client (null when none).
  std::shared_ptr<const csms::CsmsClient> client() const;
  std::shared_ptr<csms_ws::CsmsEventListener> listener() const;

  // The client, then the listener, each into its slot; a listener that was there is stopped.
  void store(std::shared_ptr<const csms::CsmsClient> client, std::shared_ptr<csms_ws::CsmsEventListener> listener,
             CsmsLink link = CsmsLink::Till);
  CsmsLink link() const;
  // The listener taken out and stopped ("🔌 CSMS event listener stopped"), then the client slot
  // emptied; the two locks never held together.
  void clear();

  // Held by a command for the whole of a connect, a disconnect or a quick setup.
  std::mutex& connection_lock() { return connection_; }
  // Held for the whole of one session recovery.
  std::mutex& recovery_lock() { return recovery_; }
  EvOrderLanes& lanes() { return lanes_; }

  // True when the order's automatic stop may be sent now (none in flight for it); done() after.
  bool begin_auto_stop(const std::string& order_id);
  void end_auto_stop(const std::string& order_id);

  // Every listener this link started is stopped; true when all ended within `limit`.
  bool shutdown(std::chrono::milliseconds limit);

 private:
  void set_client(std::shared_ptr<const csms::CsmsClient> client, CsmsLink link);

  mutable std::mutex client_mutex_;
  std::shared_ptr<const csms::CsmsClient> client_;
  CsmsLink link_ = CsmsLink::Till;
  mutable std::mutex listener_mutex_;
  std::shared_ptr<csms_ws::CsmsEventListener> listener_;
  std::mutex started_mutex_;
  std::vector<std::weak_ptr<csms_ws::CsmsEventListener>> started_;
  std::mutex connection_;
  std::mutex recovery_;
  std::mutex auto_stop_mutex_;
  std::vector<std::string> auto_stops_;
  EvOrderLanes lanes_;
  std::shared_ptr<csms::PricingClientSlot> pricing_;
};

using EvEmit = std::function<void(std::string_view event, const std::string& payload)>;

// What the EV session rules reach: the store, the open orders, the dispensers in memory, the
// charging-service link and the front end. The pieces marked may be null.
struct EvEnv {
  std::shared_ptr<const database::DataStore> store;
  std::shared_ptr<station::ActiveOrders> active;
  std::shared_ptr<station::NozzleIndex> nozzles;      // may be null
  std::shared_ptr<station::DispenserMap> dispensers;  // may be null
  std::shared_ptr<CsmsConnection> csms;               // may be null: no service
  EvEmit emit;
  types::Sleeper* sleeper = nullptr;                 // the waits between retries; null: real time
  const types::Clock* clock = nullptr;               // the rows' time; null: the system clock
  // Background work that asks the service (the automatic stop); false: not taken, the lane is full.
  // Empty: inline.
  std::function<bool(std::function<void()>)> spawn;

  std::shared_ptr<const csms::CsmsClient> client() const { return csms ? csms->client() : nullptr; }
  types::Sleeper& waits() const;
  types::UtcTime now() const;
  void emit_event(std::string_view event, const std::string& payload) const {
    if (emit) emit(event, payload);
  }
};

// The environment of the running application; none until its store and open orders are managed.
std::optional<EvEnv> ev_env(host::AppHandle& app);

// The CsmsConnection of the application, registered on first use (with the executor as the place
// of the lanes' work, and the price push's slot).
std::shared_ptr<CsmsConnection> csms_connection(host::AppHandle& app);

}  // namespace dorvant::usecases
