#pragma once
// The one path of dispenser, order, product and card changes to the front end: each event is
// written once and handed to the shell under the name "HubEvent", to every window. A failed
// emission is dropped.

#include "shared/host/app_handle.hpp"
#include "records/hub_event.hpp"

namespace dorvant::station {

void emit_hub_event(const host::AppHandle& app, records::HubEvent event);

}  // namespace dorvant::station
