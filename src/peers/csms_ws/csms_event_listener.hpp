#pragma once
// The charging service's event stream: one WebSocket connection to
// <service>/api/v1/notifications/ws (ws:// only to a loopback host, wss:// with certificates
// verified, as the sync engine's client does), read for as long as the listener runs. After every
// connect the front end hears ConnectionRestored and the owner's recovery runs before the first
// message is read; every text message but the welcome ("type":"connected") is read as a
// CsmsEvent and handed on. A connection that fails or ends is followed by a wait of 1, 2, 4, 8,
// 16, then 30 s (a clean end starts the count again) and a new connect; a failure also sends
// ConnectionLost with its text. While nothing arrives a ping goes out, and a connection that
// stays silent (no pong) counts as failed.
//
//   auto listener = csms_ws::CsmsEventListener::create(csms::csms_ws_url(client.base_url()), hooks);
//   listener->start();
//   ...
//   listener->stop();           // the thread ends at its next look at the flag
//   listener->join(5s);         // at shutdown
//
// The listener runs on a thread of its own (its waits are those of the synchronous WebSocket
// channel); the hooks are called on that thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "records/csms_event.hpp"

namespace dorvant::csms_ws {

struct ListenerHooks {
  // A front-end event: its name and JSON payload.
  std::function<void(std::string_view event, const std::string& payload)> emit;
  // After each connect, before the first message is read.
  std::function<void()> on_connected;
  // Each event read from the stream.
  std::function<void(records::CsmsEvent)> on_event;
};

struct ListenerTiming {
  std::chrono::milliseconds first_delay{1'000};
  std::chrono::milliseconds max_delay{30'000};
  // A wait for a message this long without one is logged (the connection stays).
  std::chrono::milliseconds idle_log{60'000};
  // Nothing for half of it: a ping; nothing for all of it: the connection has failed.
  std::chrono::milliseconds keepalive{40'000};
  std::chrono::milliseconds connect_timeout{30'000};
};

class CsmsEventListener : public std::enable_shared_from_this<CsmsEventListener> {
 public:
  static std::shared_ptr<CsmsEventListener> create(std::string ws_url, ListenerHooks hooks, ListenerTiming timing = {});
  ~CsmsEventListener();
  CsmsEventListener(const CsmsEventListener&) = delete;
  CsmsEventListener& operator=(const CsmsEventListener&) = delete;

  const std::string& ws_url() const { return ws_url_; }
  bool running() const { return running_.load(); }

  // Sets the flag and starts the thread; a listener already running only logs a warning.
  void start();
  // Clears the flag; a wait in progress ends early, the thread ends by itself.
  void stop();
  // Waits at most `limit` for the thread to end; true when it has ended (or never started).
  bool join(std::chrono::milliseconds limit);

 private:
  struct Ending;

  CsmsEventListener(std::string ws_url, ListenerHooks hooks, ListenerTiming timing);
  void run();
  Ending connect_and_listen();
  void handle_text(const std::string& text);
  // Waits `delay` or until stopped.
  void pause(std::chrono::milliseconds delay);

  std::string ws_url_;
  ListenerHooks hooks_;
  ListenerTiming timing_;
  std::atomic<bool> running_{false};
  std::atomic<bool> cancel_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace dorvant::csms_ws
