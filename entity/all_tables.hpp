#pragma once
// Every table declaration, and the list of their entities for code that visits them all.

#include <tuple>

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

using AllEntities =
    std::tuple<device_config::Entity, roles::Entity, user_to_role::Entity, shifts::Entity, dispenser_ports::Entity,
               dispensers::Entity, nozzles::Entity, tanks::Entity, cameras::Entity, units::Entity, marks::Entity,
               taxes::Entity, prices::Entity, order_items::Entity, order_item_taxes::Entity, fueling_order::Entity,
               payments::Entity, cards::Entity, card_topups::Entity, contracts::Entity, contract_cars::Entity,
               contract_products::Entity, discount_to_group::Entity, sync_status::Entity, integration_outbox::Entity,
               integration_settings::Entity, orders::Entity, clients::Entity, contract_payments::Entity,
               department_product::Entity, products::Entity, groups::Entity, tax_to_product::Entity, discounts::Entity,
               settlement_journal::Entity, order_item_discounts::Entity, order_item_to_contract_product::Entity,
               sync_queue::Entity, limits::Entity, photos::Entity, discount_to_product::Entity, users::Entity,
               integration_documents::Entity>;

}  // namespace dorvant::entity
