#include "station/event_hub.hpp"

namespace dorvant::station {

void emit_hub_event(const host::AppHandle& app, records::HubEvent event) {
  try {
    app.emit(records::kHubEventName, records::hub_event_json(event));
  } catch (...) {
    // The front end simply misses this event.
  }
}

}  // namespace dorvant::station
