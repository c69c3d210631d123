/*
 * Decides from a command's name which of two reply forms it answers in, by looking it up in two
 * fixed tables. The envelope test reads the long table alone; the raw test accepts a name prefix
 * first and then the short table. No command stands in both tables, and a name found in neither
 * table and without the prefix gets false from both tests, so false from one does not mean true
 * from the other. Both lookups are binary searches and hold only while the tables stay in byte
 * order.
 */
#include "domain/entities/reply_forms.hpp"

#include <algorithm>

namespace dorvant::entities {

// The names must stay in ascending byte order, or the binary search may miss entries that are
// there. An underscore (0x5F) sorts before the small letters, so get_card_topups stands before
// get_cards, yet get_cars comes after get_cards_by_contract_car_id, because d is less than s. The
// stated size must match as well: one name too many does not compile, while a size too large fills
// the end with empty views, which belong at the front and so break the order.
const std::array<std::string_view, 241> kEnvelopeCommands = {
    "add_income_order", "add_item_to_order", "add_outcome_order", "add_payment_to_contract", "add_return_order",
    "add_sale_order", "add_writeoff_order", "ask_control", "calc_all_product_balance", "change_user_password",
    "clear_error", "clear_shift_total", "close_active_order", "close_fueling", "close_shift", "close_transaction",
    "copy_product_image", "create_user", "delete_camera", "delete_camera_permanent", "delete_car", "delete_card",
    "delete_client", "delete_client_permanent", "delete_contract", "delete_contract_permanent",
    "delete_contract_product", "delete_discount", "delete_discount_permanent", "delete_dispenser",
    "delete_dispenser_permanent", "delete_dispenser_port", "delete_dispenser_port_permanent", "delete_group",
    "delete_group_permanent", "delete_limit", "delete_mark", "delete_mark_permanent", "delete_nozzle",
    "delete_nozzle_permanent", "delete_order", "delete_photo", "delete_price", "delete_product",
    "delete_product_image", "delete_product_permanent", "delete_shift", "delete_tank", "delete_tank_permanent",
    "delete_tax", "delete_tax_permanent", "delete_unit", "delete_unit_permanent", "delete_user",
    "delete_user_permanent", "get_active_orders", "get_all_cameras", "get_all_clients", "get_all_contracts",
    "get_all_discounts", "get_all_dispenser_ports", "get_all_dispensers", "get_all_groups", "get_all_marks",
    "get_all_nozzles", "get_all_products", "get_all_tanks", "get_all_taxes", "get_all_units", "get_all_users",
    "get_cameras", "get_card_by_id", "get_card_topups", "get_cards", "get_cards_by_client_id",
    "get_cards_by_contract_car_id", "get_cars", "get_category_report", "get_client_by_id", "get_client_report",
    "get_clients", "get_closed_shift_at", "get_contract_by_id", "get_contract_operations", "get_contract_products",
    "get_contract_report", "get_contracts", "get_current_shift", "get_discounts", "get_dispenser_ports",
    "get_dispensers", "get_fueling_order_items", "get_fueling_orders_detail_paged", "get_groups",
    "get_history_orders", "get_last_income_prices", "get_limit_by_id", "get_limit_consumption",
    "get_limits_by_contract_car_id", "get_marks", "get_movement_report", "get_nozzles", "get_order_items",
    "get_order_items_detail", "get_order_items_detail_paged", "get_orders", "get_photos", "get_preset_limits",
    "get_prices", "get_printers", "get_product_by_id", "get_product_history", "get_product_movement_report",
    "get_products", "get_products_paginated", "get_protocol_capabilities", "get_shift_close_blockers", "get_shifts",
    "get_summary_totals_by_nozzle", "get_tanks", "get_tax_report", "get_taxes", "get_units",
    "integration_check_connection", "integration_get_outbox_row", "integration_get_settings",
    "integration_list_outbox", "integration_reconcile", "integration_resync", "integration_retry_failed",
    "integration_retry_row", "integration_save_settings", "ipc_add_payment_to_order", "ipc_delete_payment",
    "ipc_remove_payment_from_order", "is_login", "list_user", "login", "logout", "lookup_card_by_hw_id",
    "migrate_product_images", "open_shift", "pause_fueling", "preset_amount", "preset_volume", "preview_discount",
    "print_escpos_to_system_printer", "print_pdf_receipt", "print_product_label", "print_receipt",
    "print_receipt_by_order", "print_thermal_receipt", "print_to_named_printer", "print_to_xprinter",
    "read_all_totals", "read_card_id", "read_config", "read_dencity", "read_error_code", "read_flow", "read_fueling",
    "read_id", "read_money_totalizer", "read_preset", "read_pressure", "read_price", "read_shift_total",
    "read_software_version", "read_solenoid", "read_total", "read_transaction", "read_volume_totalizer",
    "read_volume_unit", "remove_order_item", "remove_payment_from_contract", "renew_contract", "reset_error_flag",
    "reset_kb_preset_flag", "resolve_product_image_url", "restore_camera", "restore_client", "restore_contract",
    "restore_discount", "restore_dispenser", "restore_dispenser_port", "restore_group", "restore_mark",
    "restore_nozzle", "restore_product", "restore_tank", "restore_tax", "restore_unit", "restore_user",
    "resume_fueling", "return_control", "save_camera", "save_car", "save_card", "save_client", "save_contract",
    "save_contract_product", "save_discount", "save_dispenser", "save_dispenser_port", "save_group", "save_limit",
    "save_mark", "save_nozzle", "save_photo", "save_price", "save_product", "save_tank", "save_tax", "save_unit",
    "select_nozzle", "set_contract_price", "set_order_item_price", "set_order_received_date", "sign_contract",
    "start_fueling", "stop_fueling", "sync_connect", "sync_disconnect", "sync_force", "sync_get_status",
    "sync_pending_count", "sync_repush_all", "sync_reset_cursors", "sync_reset_local_data", "sync_save_device_id",
    "sync_save_device_token", "sync_unpair_with_full_sync", "test_image_print", "test_pattern_print",
    "test_usb_image_print", "topup_card", "update_order_comment", "update_user", "write_dencity", "write_price",
    "write_solenoid",
};

// Sorted by the same rule and with the same care for the size. A command that moves from one reply
// form to the other has to leave its old table, since nothing here checks that the two stay apart.
// Names covered by kRawReplyPrefix need no entry.
const std::array<std::string_view, 20> kRawReplyCommands = {
    "android_update_check", "android_update_download", "ev_start_charging", "ev_stop_charging",
    "get_default_label_template", "get_default_receipt_templates", "get_device_config", "get_name", "get_ports",
    "get_version", "register_device", "set_title", "sync_setup", "sync_setup_by_code", "sync_setup_claim_by_uuid",
    "sync_setup_complete", "sync_setup_departments", "sync_setup_login", "update_device_config", "update_last_sync",
};

// The whole name must match, case included: delete_car is found, Delete_Car or delete_cars is not.
// An empty or unknown name gives false. With 241 entries a lookup takes about eight comparisons.
bool answers_in_envelope(std::string_view command) {
  return std::binary_search(kEnvelopeCommands.begin(), kEnvelopeCommands.end(), command);
}

// The prefix is tested first, so a name that starts with it counts as raw even when it is in no
// table; a new command with that prefix needs no change here. Other names must match a table entry
// exactly.
bool answers_raw(std::string_view command) {
  return command.starts_with(kRawReplyPrefix) ||
         std::binary_search(kRawReplyCommands.begin(), kRawReplyCommands.end(), command);
}

}  // namespace dorvant::entities
