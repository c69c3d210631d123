/*
 * Gathers the table descriptions of the entity headers into one constant array, handed out whole
 * by all_tables and searched by name in find_table. Both read the same array, so a table left out
 * of it is unknown to either, even with its header included. The entries point at static objects
 * that live as long as the program, so callers may keep the pointers and must not free them.
 */
#include "entity/schema.hpp"

#include "entity/cameras.hpp"
#include "entity/card_topups.hpp"
#include "entity/cards.hpp"
#include "entity/clients.hpp"
#include "entity/contract_cars.hpp"
#include "entity/contract_payments.hpp"
#include "entity/contract_products.hpp"
#include "entity/contracts.hpp"
#include "entity/department_product.hpp"
#include "entity/device_config.hpp"
#include "entity/discount_to_group.hpp"
#include "entity/discount_to_product.hpp"
#include "entity/discounts.hpp"
#include "entity/dispenser_ports.hpp"
#include "entity/dispensers.hpp"
#include "entity/fueling_order.hpp"
#include "entity/groups.hpp"
#include "entity/integration_documents.hpp"
#include "entity/integration_outbox.hpp"
#include "entity/integration_settings.hpp"
#include "entity/limits.hpp"
#include "entity/marks.hpp"
#include "entity/nozzles.hpp"
#include "entity/order_item_discounts.hpp"
#include "entity/order_item_taxes.hpp"
#include "entity/order_item_to_contract_product.hpp"
#include "entity/order_items.hpp"
#include "entity/orders.hpp"
#include "entity/payments.hpp"
#include "entity/photos.hpp"
#include "entity/prices.hpp"
#include "entity/products.hpp"
#include "entity/roles.hpp"
#include "entity/settlement_journal.hpp"
#include "entity/shifts.hpp"
#include "entity/sync_queue.hpp"
#include "entity/sync_status.hpp"
#include "entity/tanks.hpp"
#include "entity/tax_to_product.hpp"
#include "entity/taxes.hpp"
#include "entity/units.hpp"
#include "entity/user_to_role.hpp"
#include "entity/users.hpp"

namespace dorvant::entity {
namespace {

// Each `table` is a reference to its module's Entity::info, so the address taken here is that of
// the one static object, not of a copy. A new entity needs its include above and an entry here,
// and the count given in schema.hpp changes with it. The array bound is deduced, so the span grows
// by itself.
constexpr const database::TableInfo* tables[] = {
    &device_config::table,
    &roles::table,
    &user_to_role::table,
    &shifts::table,
    &dispenser_ports::table,
    &dispensers::table,
    &nozzles::table,
    &tanks::table,
    &cameras::table,
    &units::table,
    &marks::table,
    &taxes::table,
    &prices::table,
    &order_items::table,
    &order_item_taxes::table,
    &fueling_order::table,
    &payments::table,
    &cards::table,
    &card_topups::table,
    &contracts::table,
    &contract_cars::table,
    &contract_products::table,
    &discount_to_group::table,
    &sync_status::table,
    &integration_outbox::table,
    &integration_settings::table,
    &orders::table,
    &clients::table,
    &contract_payments::table,
    &department_product::table,
    &products::table,
    &groups::table,
    &tax_to_product::table,
    &discounts::table,
    &settlement_journal::table,
    &order_item_discounts::table,
    &order_item_to_contract_product::table,
    &sync_queue::table,
    &limits::table,
    &photos::table,
    &discount_to_product::table,
    &users::table,
    &integration_documents::table,
};

}  // namespace

std::span<const database::TableInfo* const> all_tables() { return tables; }

const database::TableInfo* find_table(std::string_view name) {
  // A linear scan that compares exactly, case included: "tanks" stops at the eighth entry, while
  // "Tanks" passes all of them and gives nullptr.
  for (const auto* t : tables)
    if (t->name == name) return t;
  return nullptr;
}

}  // namespace dorvant::entity
