#include "shared/ctx/event_hub.hpp"

namespace dorvant::ctx {

void emit_hub_event(const app::AppHandle& app, entities::HubEvent event) {
  try {
    app.emit(entities::kHubEventName, entities::hub_event_json(event));
  } catch (...) {
    // The front end simply misses this event.
  }
}

}  // namespace dorvant::ctx
