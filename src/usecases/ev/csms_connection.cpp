/*
 * Guards the slots for the charging-service client and its event listener, and builds the
 * environment the EV session code runs in. Readers take shared copies under a short lock, so a
 * slow call to the service holds up nobody else. Replacing or clearing the link swaps the pointer
 * under the lock and stops the old listener after releasing it. Listeners are also tracked by weak
 * pointers, so that shutdown can wait for ones that were already replaced.
 */
#include "usecases/ev/csms_connection.hpp"

#include <algorithm>

#include "usecases/ev/order_ev_recovery.hpp"
#include "usecases/usecases_log.hpp"
#include "shared/host/executor.hpp"
#include "shared/host/peer_lanes.hpp"

namespace dorvant::usecases {

std::shared_ptr<const csms::CsmsClient> CsmsConnection::client() const {
  std::lock_guard lock(client_mutex_);
  return client_;
}

std::shared_ptr<csms_ws::CsmsEventListener> CsmsConnection::listener() const {
  std::lock_guard lock(listener_mutex_);
  return listener_;
}

CsmsLink CsmsConnection::link() const {
  std::lock_guard lock(client_mutex_);
  return link_;
}

void CsmsConnection::set_client(std::shared_ptr<const csms::CsmsClient> client, CsmsLink link) {
  {
    std::lock_guard lock(client_mutex_);
    // Copied rather than moved, since the pricing slot and the order close below take the same
    // pointer. A null client goes to both as well, which is how clear() withdraws it from them.
    client_ = client;
    link_ = link;
  }
  // The price push and the close of an EV order use the same client.
  if (pricing_) pricing_->set(client);
  set_ev_transactions_client(client);
}

void CsmsConnection::store(std::shared_ptr<const csms::CsmsClient> client,
                           std::shared_ptr<csms_ws::CsmsEventListener> listener, CsmsLink link) {
  set_client(std::move(client), link);
  if (listener) {
    std::lock_guard lock(started_mutex_);
    // Entries whose listener is already destroyed are dropped here, so repeated reconnects do not
    // grow the list.
    std::erase_if(started_, [](const auto& weak) { return weak.expired(); });
    started_.push_back(listener);
  }
  std::shared_ptr<csms_ws::CsmsEventListener> replaced;
  {
    std::lock_guard lock(listener_mutex_);
    replaced = std::exchange(listener_, std::move(listener));
  }
  // Stopped after the lock is released, so a reader of the slot does not wait on stop().
  if (replaced) replaced->stop();
}

void CsmsConnection::clear() {
  std::shared_ptr<csms_ws::CsmsEventListener> taken;
  {
    std::lock_guard lock(listener_mutex_);
    taken = std::exchange(listener_, nullptr);
  }
  if (taken) {
    taken->stop();
    usecases_logger()->info("🔌 CSMS event listener stopped");
  }
  set_client(nullptr, CsmsLink::Till);
}

bool CsmsConnection::begin_auto_stop(const std::string& order_id) {
  std::lock_guard lock(auto_stop_mutex_);
  // The check and the add share one lock: of two callers with the same order id one gets true, the
  // other false until end_auto_stop() removes the id.
  if (std::ranges::find(auto_stops_, order_id) != auto_stops_.end()) return false;
  auto_stops_.push_back(order_id);
  return true;
}

void CsmsConnection::end_auto_stop(const std::string& order_id) {
  std::lock_guard lock(auto_stop_mutex_);
  std::erase(auto_stops_, order_id);
}

bool CsmsConnection::shutdown(std::chrono::milliseconds limit) {
  // This stops the current listener only; the tracked list below also reaches replaced ones that
  // something still holds.
  clear();
  std::vector<std::shared_ptr<csms_ws::CsmsEventListener>> listeners;
  {
    std::lock_guard lock(started_mutex_);
    for (const auto& weak : started_) {
      if (auto listener = weak.lock()) listeners.push_back(std::move(listener));
    }
    started_.clear();
  }
  // One deadline covers all the joins: with a limit of 2000 ms and a first join that takes 1500
  // ms, the second gets about 500. Once the time is up, the rest are still stopped and joined with
  // 0 ms, not a negative wait.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool ended = true;
  for (const auto& listener : listeners) {
    listener->stop();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!listener->join(std::max(left, std::chrono::milliseconds(0)))) ended = false;
  }
  if (!ended) usecases_logger()->warn("CSMS event listener did not stop within {} ms", limit.count());
  return ended;
}

types::Sleeper& EvEnv::waits() const { return sleeper ? *sleeper : types::SystemSleeper::instance(); }

types::UtcTime EvEnv::now() const { return (clock ? *clock : types::SystemClock::instance()).now_utc(); }

std::shared_ptr<CsmsConnection> csms_connection(host::AppHandle& app) {
  if (auto existing = app.state.try_get<CsmsConnection>()) return existing;
  EvOrderLanes::Spawn spawn;
  if (app.executor) spawn = [executor = app.executor](EvOrderLanes::Job job) { executor->post(std::move(job)); };
  app.state.manage(std::make_shared<CsmsConnection>(std::move(spawn), app.state.try_get<csms::PricingClientSlot>()));
  return app.state.try_get<CsmsConnection>();
}

std::optional<EvEnv> ev_env(host::AppHandle& app) {
  auto store = app.state.try_get<database::DataStore>();
  auto active = app.state.try_get<station::ActiveOrders>();
  if (!store || !active) return std::nullopt;
  EvEnv env;
  env.store = std::move(store);
  env.active = std::move(active);
  env.nozzles = app.state.try_get<station::NozzleIndex>();
  env.dispensers = app.state.try_get<station::DispenserMap>();
  env.csms = csms_connection(app);
  if (const auto station_clock = app.state.try_get<station::StationClock>()) env.clock = station_clock->clock;
  // Captures the application by reference, so the environment must not outlive it.
  env.emit = [&app](std::string_view event, const std::string& payload) { app.emit(event, payload); };
  // The automatic stop waits on the charging service: on the room of the till's own calls to it,
  // never on the executor, and never behind the screens' reads.
  if (app.peers != nullptr) {
    env.spawn = [lanes = app.peers](std::function<void()> job) {
      return lanes->post(host::Peer::ChargingMoney, std::move(job));
    };
  } else if (app.executor) {
    env.spawn = [executor = app.executor](std::function<void()> job) {
      executor->post(std::move(job));
      return true;
    };
  }
  return env;
}

}  // namespace dorvant::usecases
