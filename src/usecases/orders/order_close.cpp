#include "usecases/orders/order_close.hpp"

#include <SQLiteCpp/Database.h>

#include <algorithm>

#include "repositories/fuelling/fueling_hold_repository.hpp"
#include "repositories/equipment/equipment_errors.hpp"
#include "repositories/orders/order_errors.hpp"
#include "usecases/orders/active_order_list.hpp"
#include "usecases/orders/order_creation.hpp"
#include "usecases/orders/order_readings.hpp"
#include "usecases/orders/order_store_journal.hpp"
#include "usecases/orders/order_sync.hpp"
#include "usecases/orders/order_write_lock.hpp"
#include "usecases/kill_point.hpp"
#include "usecases/usecases_log.hpp"
#include "entity/contracts.hpp"
#include "entity/crud.hpp"
#include "repositories/db_result.hpp"
#include "repositories/orders/order_manage_repository.hpp"
#include "repositories/orders/order_repository.hpp"
#include "repositories/orders/order_sql.hpp"
#include "repositories/orders/payment_repository.hpp"
#include "shared/logging/console.hpp"
#include "shared/types/ids.hpp"

namespace dorvant::usecases {

namespace repo = repositories;
namespace orders = entity::orders;
using records::OrderEntity;
using records::OrderType;
using types::AppError;
using types::Decimal;
template <class T>
using Result = types::Result<T>;

namespace {

// The card has a pour of another open order on it (a card used on two nozzles): it stays held.
bool card_kept_by_other_order(const database::Conn& conn, std::string_view card_id, std::string_view order_id) {
  const auto held = repositories::card_held_by_other_order(conn, card_id, order_id);
  return held && *held;
}

Result<void> fault_at(const CloseScope& scope, CloseStep step) {
  return scope.fault ? scope.fault(step) : Result<void>{};
}

// The checks that need no write: the order as the till holds it, the payments given, its pump.
Result<void> check_closable(const CloseScope& scope, const OrderEntity& held, const records::CloseOrderDTO& dto) {
  if (held.order_type == OrderType::Income) {
    const auto fresh = DORVANT_TRY(repo::find_order_by_id(scope.store, dto.order_id, scope.now));
    DORVANT_TRY(check_income_close_date(scope.income, fresh, scope.now));
  }
  if (held.order_type == OrderType::ContractSaleDispenser) {
    for (const auto& p : dto.payments) {
      if (p.payment_type != records::PaymentType::CashlessFuel)
        return std::unexpected(AppError::Validation("contract_order_payment_type_invalid: only CashlessFuel allowed"));
    }
  }
  if (const auto nozzle = fueling_line_nozzle_id(held)) {
    const auto dispenser = scope.probe ? scope.probe(*nozzle) : std::nullopt;
    if (!dispenser) {
      usecases_logger()->warn("close_order: nozzle {} of order {} is not on any local dispenser", *nozzle,
                              dto.order_id);
    } else if (dispenser->fueling) {
      return std::unexpected(AppError::Dispenser(error_codes::kDispenserIsFueling));
    } else if (dispenser->settling) {
      return std::unexpected(AppError::Dispenser(error_codes::kDispenserIsSettling));
    }
  }
  // A charge still running counts as an open fuelling too: closing then would bill the meter's
  // reading so far and lose the rest of the session, which the charging service keeps delivering.
  // An EV order is closed once its charge has ended and been billed (the close of an EV order asks
  // the charging service first, so a session that ended unheard is billed before this check).
  if (has_open_fueling(held)) return std::unexpected(AppError::Dispenser(error_codes::kOrderHasActiveFueling));
  if (!dto.payments.empty()) {
    Decimal sum;
    for (const auto& p : dto.payments) sum += p.summ;
    if ((sum - held.summ).abs() > *Decimal::from_parts(1, 2)) {
      return std::unexpected(AppError::Validation("Payments sum (" + sum.to_string() + ") must equal order total (" +
                                                  held.summ.to_string() + ")"));
    }
  }
  return {};
}

records::PaymentEntity payment_of(const records::PaymentDTO& given, const std::string& now) {
  records::PaymentEntity p;
  p.id = types::uuid_v4();
  p.payment_type = given.payment_type;
  p.summ = given.summ;
  p.delivery = given.delivery;
  p.transaction = given.transaction;
  p.ticket = given.ticket;
  p.data = given.data;
  if (given.card_id) {
    records::CardEntity card;
    card.id = given.card_id;
    p.card = std::move(card);
  }
  p.created_at = now;
  p.updated_at = now;
  p.version = 1;
  return p;
}

// The stored payments queued as deleted and replaced by the given ones.
Result<void> replace_payments(SQLite::Database& tx, const records::CloseOrderDTO& dto, const types::UtcTime& now) {
  const database::Conn conn(tx);
  // Every row of the order's, soft-deleted ones too: with none, the removal has nothing to do.
  const auto stored = DORVANT_TRY(repo::payment_rows_of_order(conn, dto.order_id));
  for (const auto& row : stored) DORVANT_TRY(push_removed_payment(tx, row.id, now));
  if (!stored.empty()) DORVANT_TRY(repo::delete_order_payment_rows(conn, dto.order_id));
  const auto stamp = database::datetime_to_text(now);
  for (const auto& given : dto.payments)
    DORVANT_TRY(repo::insert_payment(conn, dto.order_id, payment_of(given, stamp), stamp));
  return {};
}

// The stored payments against the order's new total: exactly equal (10.0 = 10.00); none at all
// only for a total of 0. A write-off takes no payment. The payments are the order's as loaded in
// the close's transaction, after the given ones replaced the stored ones (nothing between
// changes them).
Result<void> check_stored_payments(const OrderEntity& loaded, const Decimal& total) {
  if (loaded.order_type == OrderType::WriteOff) return {};
  if (loaded.payments.empty()) {
    if (!total.is_zero()) return std::unexpected(AppError::Validation("Cannot close order without any payments"));
    return {};
  }
  Decimal sum;
  for (const auto& payment : loaded.payments) sum += payment.summ;
  if (sum != total) {
    return std::unexpected(AppError::Validation("Payment total (" + sum.to_string() + ") does not match order total (" +
                                                total.to_string() + ")"));
  }
  return {};
}

// The order's totals as its lines give them, put on the form only where they differ from the
// stored ones (10.0 = 10.00): a total written again unchanged would rewrite its index for
// nothing. Gives the total.
Result<Decimal> refresh_totals(const database::Conn& conn, orders::ActiveModel& form) {
  const auto [cost, tax] = DORVANT_TRY(repo::sum_order_line_totals(conn, form.values().id));
  if (cost != form.values().summ) form.put<orders::Column::summ>(cost);
  if (tax != form.values().tax) form.put<orders::Column::tax>(tax);
  return cost;
}

// What the move leaves: the order's row as stored after it, and the order as read before the
// move when its lines stayed as they were (no pour settled).
struct Moved {
  repo::OrderRow row;
  std::optional<OrderEntity> before;
};

// The move: the open fuelling line settled, the order stamped as moved with its totals, the
// payments checked, the balances recomputed and the whole order queued, its row read once for
// the change record and the answer.
Result<Moved> move_in(SQLite::Database& tx, const CloseScope& scope, const std::string& order_id,
                      repo::ProductsById& products, OrderRowIds payments) {
  const database::Conn conn(tx);
  auto row = DORVANT_TRY(repo::find_order_row(conn, order_id));
  if (!row) return std::unexpected(repo::err_order_not_found());
  // Closed meanwhile (another close, a stale entry of the till's list): booking it again would
  // count its payments, holds and stock twice.
  if (row->d_move) return std::unexpected(AppError::Dispenser(error_codes::kOrderAlreadyMoved));
  auto form = orders::ActiveModel::from_model(*row);
  // The payments' rows are read once: for the checks and the answer, and for their change records
  // (nothing after this writes them).
  const auto payment_rows = DORVANT_TRY(repo::payment_rows_of_order(conn, order_id));
  auto loaded = DORVANT_TRY(repo::load_order(conn, std::move(*row), products, payment_rows, scope.now));
  const bool settles_pour = has_open_fueling(loaded);
  if (settles_pour) {
    const auto* line = find_order_line(loaded);
    if (!line) return std::unexpected(AppError::Dispenser(error_codes::kOrderItemNotFound));
    const auto settled = DORVANT_TRY(settle_fueling_line(*line, loaded.order_type, conn, scope.pricing, scope.now));
    if (settled.product && settled.product->id) DORVANT_TRY(scope.balance(tx, *settled.product->id));
  }
  DORVANT_TRY(fault_at(scope, CloseStep::FuelingSettled));
  const auto& now = scope.now;
  form.put<orders::Column::d_move>(now);
  form.put<orders::Column::moved_by_user_id>(scope.income.user_id);
  if (loaded.order_type == OrderType::Income && !form.values().d_received) form.put<orders::Column::d_received>(now);
  const auto total = DORVANT_TRY(refresh_totals(conn, form));
  DORVANT_TRY(repo::update_order_row(conn, form));
  DORVANT_TRY(fault_at(scope, CloseStep::OrderMoved));
  DORVANT_TRY(check_stored_payments(loaded, total));
  DORVANT_TRY(fault_at(scope, CloseStep::PaymentsChecked));
  for (const auto& product_id : distinct_line_product_ids(loaded)) DORVANT_TRY(scope.balance(tx, product_id));
  DORVANT_TRY(fault_at(scope, CloseStep::BalancesRecomputed));
  auto stored = DORVANT_TRY(repo::find_order_row(conn, order_id));
  if (!stored) return std::unexpected(AppError::Dispenser(error_codes::kOrderNotFound));
  DORVANT_TRY(push_order(tx, *stored, payment_rows, payments));
  DORVANT_TRY(fault_at(scope, CloseStep::Queued));
  if (settles_pour) return Moved{std::move(*stored), std::nullopt};
  return Moved{std::move(*stored), std::move(loaded)};
}

// The moved order from its stored row and the lines, client and payments read before the move
// (the move changes none of them), each line's product with its balance as it is now (the
// lines' products are copies of `products` as loaded; only the balances were read again).
OrderEntity moved_order(repo::OrderRow row, OrderEntity before, const repo::ProductsById& products) {
  for (auto& line : before.items) {
    if (!line.product || !line.product->id) continue;
    if (const auto it = products.find(*line.product->id); it != products.end())
      line.product->balance = it->second.balance;
  }
  repo::ClientsById client;
  if (before.client && before.client->id) client.emplace(*before.client->id, std::move(*before.client));
  repo::PaymentsByOrder payments;
  payments.emplace(row.id, std::move(before.payments));
  return repo::order_entity_from_model(std::move(row), std::move(before.items), client, payments);
}

void print_preset_reset(const CloseScope& scope, const OrderEntity& held) {
  const auto nozzle = fueling_line_nozzle_id(held);
  if (!nozzle || !scope.probe) return;
  if (const auto dispenser = scope.probe(*nozzle)) {
    logging::print_out("Reset dispenser preset: nozzle_id=" + *nozzle +
                       ", address=" + std::to_string(dispenser->address) + ", price=" + dispenser->price.to_string());
  }
}

// The money limit of the live or deleted contract, when it has one.
Result<std::optional<Decimal>> contract_limit_amount(const database::Conn& conn, const std::string& id) {
  auto row = DORVANT_TRY(repo::from_db(entity::find_by_key<entity::contracts::Entity>(conn, {database::Value(id)})));
  if (!row) return std::unexpected(types::err_contract_not_found());
  if (!row->limit_amount) return std::optional<Decimal>();
  return repo::order_sql::parse_decimal_text(*row->limit_amount);
}

}  // namespace

Result<OrderEntity> close_order(const CloseScope& scope, const records::CloseOrderDTO& dto) {
  // Held until the order has left the till's list: a second close sent meanwhile finds it gone.
  const auto lock = lock_order_writes(dto.order_id);
  const auto held = find_active_order(scope.active, dto.order_id);
  if (!held) return std::unexpected(AppError::Dispenser(error_codes::kOrderNotFound));
  DORVANT_TRY(check_closable(scope, *held, dto));
  OrderEntity moved;
  // The close and the bookings of its pours' holds commit together: a process that ends
  // between them can neither lose a quota booking nor book it twice.
  DORVANT_TRY(scope.store.in_transaction([&](SQLite::Database& tx) -> Result<void> {
    if (!dto.payments.empty()) {
      DORVANT_TRY(replace_payments(tx, dto, scope.now));
      DORVANT_TRY(fault_at(scope, CloseStep::PaymentsReplaced));
    }
    // The order's products are loaded once; only their balances may have moved meanwhile.
    repo::ProductsById products;
    // Payments given replaced the stored ones under ids made here.
    const auto payment_ids = dto.payments.empty() ? OrderRowIds::Stored : OrderRowIds::MadeHere;
    auto [row, before] = DORVANT_TRY(move_in(tx, scope, dto.order_id, products, payment_ids));
    const database::Conn conn(tx);
    // With no pour settled nothing wrote a balance since the load (the stored balance step writes
    // none): the balances as loaded are the stored ones. Else they are read again.
    if (!before || &scope.balance != &stored_product_balance()) DORVANT_TRY(repo::reread_balances(conn, products));
    moved = before ? moved_order(std::move(row), std::move(*before), products)
                   : DORVANT_TRY(repo::load_order(conn, std::move(row), products, scope.now));
    DORVANT_TRY(settle_order_holds(conn, scope.targets, moved, scope.now));
    DORVANT_TRY(push_held_rows(tx, moved, moved.contract_id));
    kill_point("order closing");
    return {};
  }));
  kill_point("order closed");
  remove_active_order(scope.active, dto.order_id);
  print_preset_reset(scope, *held);
  run_order_hook("on_posted", scope.hooks.on_posted, scope.store, dto.order_id);
  return moved;
}

Result<void> settle_order_holds(const database::Conn& conn, const repositories::HoldTargets& targets,
                                const OrderEntity& order, const types::UtcTime& now) {
  if (!order.id) return {};
  const auto& order_id = *order.id;
  const auto fuel_lines = std::ranges::count_if(order.items, [](const auto& l) { return l.fueling_order.has_value(); });
  // Only pours hold money or quantities: an order without one (a shop sale) books nothing.
  if (fuel_lines == 0) return {};
  std::optional<std::string> contract_id;
  if (auto stored = repo::find_order_row(conn, order_id);
      stored && *stored && (*stored)->contract_id && !(*stored)->contract_id->empty())
    contract_id = *(*stored)->contract_id;
  const auto journal = [&](std::string_view op, const std::string& target, const Decimal& a, const Decimal& b,
                           const std::string& why) {
    return repo::insert_settlement_journal(conn, order_id, op, target, a, b, why, now);
  };
  for (const auto& line : order.items) {
    if (!line.fueling_order) continue;
    const auto& fo = *line.fueling_order;
    // One pour paid by one fuel payment books that payment; with several pours each books its
    // own line's cost, so the payment is never counted once per line.
    const Decimal used_money = fuel_lines == 1 ? find_cashless_fuel_payment(order.payments, line.cost) : line.cost;
    // A card with a pour of another open order on it stays held until that one closes too.
    if (fo.card_id && !card_kept_by_other_order(conn, *fo.card_id, order_id)) {
      if (auto done = targets.set_card_state(conn, *fo.card_id, records::CardState::Ready); !done)
        logging::print_out("[settlement] set_state failed for card " + *fo.card_id + ": " +
                           types::fmt_app_error(done.error()));
    }
    if (fo.contract_product_id) {
      const auto& cp = *fo.contract_product_id;
      const auto limit = targets.contract_product_limit_type(conn, cp);
      if (!limit) {
        logging::print_out("[settlement] failed to load contract product " + cp + ": " +
                           types::fmt_app_error(limit.error()));
        continue;
      }
      const bool by_sum = *limit == records::ContractLimitType::Sum;
      const Decimal used = by_sum ? used_money : fo.volume;
      const Decimal released = by_sum ? fo.preset_amount : fo.preset_volume;
      if (auto done = targets.apply_contract_product_delta(conn, cp, -used, -released, now); !done) {
        const auto why = types::fmt_app_error(done.error());
        logging::print_out(std::string("[settlement] quota delta failed for cp ").append(cp).append(": ").append(why));
        DORVANT_TRY(journal(repo::kOpCpQuota, cp, -used, -released, why));
      }
      continue;
    }
    if (!contract_id) continue;
    const auto limit = contract_limit_amount(conn, *contract_id);
    if (!limit || !*limit) continue;
    if (auto done = targets.apply_contract_limit_delta(conn, *contract_id, used_money, -fo.preset_amount, now); !done) {
      const auto why = types::fmt_app_error(done.error());
      logging::print_out("[settlement] contract amount delta failed for " + *contract_id + ": " + why);
      DORVANT_TRY(journal(repo::kOpContractAmount, *contract_id, used_money, -fo.preset_amount, why));
    }
  }
  return {};
}

}  // namespace dorvant::usecases
