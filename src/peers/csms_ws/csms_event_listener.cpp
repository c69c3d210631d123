/*
 * Keeps a WebSocket to the charging service open on a thread of its own and passes each event read
 * to the owner's hooks. start launches run, which loops over connect_and_listen and waits between
 * attempts, while handle_text parses the messages. running_ steers the loops and cancel_ is the
 * flag given to the channel; mutex_ and changed_ serve the waits in pause and join. The thread
 * holds a reference to the listener, so dropping the owner's reference does not end it: stop has
 * to be called.
 */
#include "peers/csms_ws/csms_event_listener.hpp"

#include <algorithm>

#include "peers/sync_ws/ws_channel.hpp"
#include "shared/logging/logging.hpp"
#include "shared/types/url_text.hpp"

namespace dorvant::csms_ws {

namespace {

auto listener_log() { return logging::logger("dorvant_lib::csms::event_listener"); }

// Searched for as a plain substring, so the spacing counts: a blank after the colon would send the
// message to the event parser instead.
constexpr std::string_view kWelcomeMarker = R"("type":"connected")";

}  // namespace

// How one connection ended: cleanly, or with an error text.
struct CsmsEventListener::Ending {
  bool clean = true;
  std::string error;
};

std::shared_ptr<CsmsEventListener> CsmsEventListener::create(std::string ws_url, ListenerHooks hooks,
                                                             ListenerTiming timing) {
  return std::shared_ptr<CsmsEventListener>(new CsmsEventListener(std::move(ws_url), std::move(hooks), timing));
}

CsmsEventListener::CsmsEventListener(std::string ws_url, ListenerHooks hooks, ListenerTiming timing)
    : ws_url_(std::move(ws_url)), hooks_(std::move(hooks)), timing_(timing) {}

CsmsEventListener::~CsmsEventListener() {
  stop();
  if (!thread_.joinable()) return;
  // The thread itself may drop the last reference as it ends.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void CsmsEventListener::start() {
  if (running_.exchange(true)) {
    listener_log()->warn("CSMS event listener is already running");
    return;
  }
  {
    std::lock_guard lock(mutex_);
    started_ = true;
  }
  // Reset before the thread exists, so its first connect cannot see an old cancel request.
  cancel_ = false;
  thread_ = std::thread([self = shared_from_this()]() mutable {
    self->run();
    {
      // Set under the mutex that join waits with, so the notification after it cannot slip between
      // join's check and its sleep.
      std::lock_guard lock(self->mutex_);
      self->finished_ = true;
    }
    self->changed_.notify_all();
    // Drops the reference as the last step; if it was the last one, the destructor runs right
    // here, on this thread.
    self.reset();
  });
  listener_log()->info("CSMS event listener started");
}

void CsmsEventListener::stop() {
  if (!running_.exchange(false)) return;
  // Reaches a connect or read in progress, as the channel was given this flag's address.
  cancel_ = true;
  changed_.notify_all();
  listener_log()->info("CSMS event listener stop requested");
}

bool CsmsEventListener::join(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  if (!started_) return true;
  if (!changed_.wait_for(lock, limit, [this] { return finished_; })) return false;
  lock.unlock();
  // finished_ is set shortly before the thread function returns, so this join waits only for its
  // last steps.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  return true;
}

void CsmsEventListener::pause(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, delay, [this] { return !running_.load(); });
}

void CsmsEventListener::run() {
  auto delay = timing_.first_delay;
  while (running_) {
    listener_log()->info("Connecting to CSMS WebSocket: {}", types::url_for_display(ws_url_));
    auto ending = connect_and_listen();
    if (!ending.clean) {
      listener_log()->error("CSMS WebSocket error: {}", ending.error);
      if (hooks_.emit)
        hooks_.emit(records::kCsmsEventName,
                    records::write_csms_event(records::csms_event::ConnectionLost{ending.error}));
    } else {
      // Only a clean end resets the delay; a connection that worked and then failed keeps the
      // grown one.
      delay = timing_.first_delay;
      listener_log()->info("CSMS WebSocket disconnected cleanly");
    }
    if (!running_) break;
    listener_log()->warn("Reconnecting to CSMS in {}s...",
                         std::chrono::duration_cast<std::chrono::seconds>(delay).count());
    pause(delay);
    // Doubles after every wait, clean ends included: 1, 2, 4, 8, 16, then 32 capped to 30 s. A
    // failure right after a clean end's 1 s wait therefore waits 2 s.
    delay = std::min(delay * 2, timing_.max_delay);
  }
  listener_log()->info("CSMS event listener stopped");
}

CsmsEventListener::Ending CsmsEventListener::connect_and_listen() {
  sync_ws::WsClientOptions options;
  options.connect_timeout = timing_.connect_timeout;
  options.keepalive = timing_.keepalive;
  options.cancel = &cancel_;
  auto channel = sync_ws::WsChannel::connect(ws_url_, options);
  if (!channel) return {false, channel.error().text()};
  listener_log()->info("Connected to CSMS WebSocket");
  if (hooks_.emit)
    hooks_.emit(records::kCsmsEventName, records::write_csms_event(records::csms_event::ConnectionRestored{}));
  if (hooks_.on_connected) hooks_.on_connected();
  while (running_) {
    auto frame = (*channel)->next_frame(timing_.idle_log);
    switch (frame.kind) {
      case sync_ws::WsFrame::Kind::Timeout:
        if (running_) listener_log()->debug("CSMS WebSocket idle timeout — still alive");
        break;
      case sync_ws::WsFrame::Kind::Text:
        handle_text(frame.text);
        break;
      case sync_ws::WsFrame::Kind::Other:
        break;
      // A close frame and a plain end of stream both return a clean Ending, so run sends no
      // ConnectionLost for them.
      case sync_ws::WsFrame::Kind::Closed:
        listener_log()->info("CSMS WebSocket close frame received");
        listener_log()->info("CSMS WebSocket stream ended");
        return {};
      case sync_ws::WsFrame::Kind::Ended:
        listener_log()->info("CSMS WebSocket stream ended");
        return {};
      case sync_ws::WsFrame::Kind::Error:
        listener_log()->error("CSMS WebSocket read error: {}", frame.text);
        return {false, frame.text};
    }
  }
  return {};
}

void CsmsEventListener::handle_text(const std::string& text) {
  if (text.find(kWelcomeMarker) != std::string::npos) {
    listener_log()->debug("CSMS WebSocket welcome: {}", text);
    return;
  }
  auto event = records::read_csms_event(text);
  if (!event) {
    // An unreadable message is logged and dropped; the connection stays open and the next one is
    // read.
    listener_log()->warn("Failed to parse CSMS event: {} — raw: {}", event.error().message, text);
    return;
  }
  listener_log()->debug("CSMS event received: {}", records::csms_event_debug(*event));
  if (hooks_.on_event) hooks_.on_event(std::move(*event));
}

}  // namespace dorvant::csms_ws
