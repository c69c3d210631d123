#include "commands/registry.hpp"

#include <array>

#include "commands/catalogue/catalogue_commands.hpp"
#include "commands/catalogue/photo_commands.hpp"
#include "commands/catalogue/product_commands.hpp"
#include "commands/catalogue/product_image_commands.hpp"
#include "commands/clients/card_commands.hpp"
#include "commands/clients/client_commands.hpp"
#include "commands/contracts/contract_commands.hpp"
#include "commands/equipment/dispenser_commands.hpp"
#include "commands/equipment/equipment_commands.hpp"
#include "commands/ev/csms_session_commands.hpp"
#include "commands/ev/csms_station_commands.hpp"
#include "commands/ev/ev_commands.hpp"
#include "commands/fuelling/fueling_commands.hpp"
#include "commands/integration/integration_commands.hpp"
#include "commands/orders/order_commands.hpp"
#include "commands/pricing/discount_commands.hpp"
#include "commands/printing/print_commands.hpp"
#include "commands/reports/order_item_report_commands.hpp"
#include "commands/settings/device_config_commands.hpp"
#include "commands/shifts/shift_commands.hpp"
#include "commands/sync/pairing_commands.hpp"
#include "commands/sync/sync_commands.hpp"
#include "commands/updates/update_commands.hpp"
#include "commands/users/auth_commands.hpp"
#include "commands/users/user_commands.hpp"

namespace dorvant::commands {

namespace {

constexpr std::array kCommandAreas{
    CommandArea{"users",
                [](Router& r) {
                  register_auth_commands(r);
                  register_user_commands(r);
                }},
    CommandArea{"settings", [](Router& r) { register_device_config_commands(r); }},
    CommandArea{"pricing", [](Router& r) { register_discount_commands(r); }},
    CommandArea{"equipment",
                [](Router& r) {
                  register_dispenser_commands(r);
                  register_equipment_commands(r);
                }},
    CommandArea{"fuelling", [](Router& r) { register_fueling_commands(r); }},
    CommandArea{"ev",
                [](Router& r) {
                  register_ev_commands(r);
                  register_csms_station_commands(r);
                  register_csms_session_commands(r);
                }},
    CommandArea{"printing", [](Router& r) { register_print_commands(r); }},
    CommandArea{"reports", [](Router& r) { register_order_item_report_commands(r); }},
    CommandArea{"shifts", [](Router& r) { register_shift_commands(r); }},
    CommandArea{"orders", [](Router& r) { register_order_commands(r); }},
    CommandArea{"catalogue",
                [](Router& r) {
                  register_catalogue_commands(r);
                  register_photo_commands(r);
                  register_product_commands(r);
                  register_product_image_commands(r);
                }},
    CommandArea{"contracts", [](Router& r) { register_contract_commands(r); }},
    CommandArea{"clients",
                [](Router& r) {
                  register_client_commands(r);
                  register_card_commands(r);
                }},
    CommandArea{"integration", [](Router& r) { register_integration_commands(r); }},
    CommandArea{"sync",
                [](Router& r) {
                  register_pairing_commands(r);
                  register_sync_commands(r);
                }},
    CommandArea{"updates", [](Router& r) { register_update_commands(r); }},
};

}  // namespace

std::span<const CommandArea> command_areas() { return kCommandAreas; }

void register_area_commands(Router& router) {
  for (const auto& area : kCommandAreas) area.register_commands(router);
}

}  // namespace dorvant::commands
