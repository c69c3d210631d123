#include "usecases/orders/order_items.hpp"

#include <SQLiteCpp/Database.h>

#include <algorithm>

#include "repositories/orders/order_errors.hpp"
#include "usecases/orders/active_order_list.hpp"
#include "usecases/orders/order_write_lock.hpp"
#include "sync/change_record.hpp"
#include "sync/entity_mapper.hpp"
#include "repositories/fuelling/fueling_order_repository.hpp"
#include "repositories/fuelling/recovered_pour_repository.hpp"
#include "repositories/orders/order_item_repository.hpp"
#include "repositories/orders/order_manage_repository.hpp"
#include "repositories/orders/order_repository.hpp"
#include "repositories/orders/order_sql.hpp"
#include "repositories/catalogue/product_repository.hpp"

namespace dorvant::usecases {

namespace repo = repositories;
using records::OrderEntity;
using types::AppError;
template <class T>
using Result = types::Result<T>;

namespace {

// An open order's lines and corrections commit without waiting for the disk: a killed process
// keeps them; a power cut may take back the last ones (nothing is paid yet), and the close's
// synced commit makes them durable with itself.
constexpr auto kOpenOrderEdit = database::Durability::Deferred;

Result<void> require_open(const OrderEntity& order) {
  if (order.d_move) return std::unexpected(AppError::Dispenser(error_codes::kOrderAlreadyMoved));
  return {};
}

bool is_fuel(records::ProductType type) {
  return type == records::ProductType::FuelLiquid || type == records::ProductType::FuelGaseous;
}

// A stored line whose pour has not ended cannot leave its order: the pump may still deliver.
Result<void> refuse_open_pour(const records::OrderItemEntity& line) {
  if (line.fueling_order && !line.fueling_order->d_move)
    return std::unexpected(AppError::Dispenser(error_codes::kOrderHasActiveFueling));
  return {};
}

Result<void> refuse_open_pour(const database::Conn& conn, std::string_view line_id, const types::UtcTime& now) {
  auto lines = DORVANT_TRY(repo::load_lines(conn, repo::lines_with_ids({std::string(line_id)}), now));
  for (const auto& line : lines) DORVANT_TRY(refuse_open_pour(line));
  return {};
}

// The line as its removal's audit line names it when the pump delivered it: its pour ended having
// given fuel, or its order is one the core made for pours recovered from the totaliser (the
// core's own mark, not the order's comment).
Result<std::optional<DeliveredFuelLine>> delivered_fuel_line(const database::Conn& conn,
                                                             const records::OrderItemEntity& line) {
  if (!line.fueling_order) return std::nullopt;
  const auto& pour = *line.fueling_order;
  const bool recovered = DORVANT_TRY(repo::is_recovered_pour_order(conn, line.order_id));
  const bool poured = pour.d_move && (pour.volume.signum() > 0 || pour.amount.signum() > 0);
  if (!recovered && !poured) return std::nullopt;
  return DeliveredFuelLine{line.order_id, line.id.value_or(""), line.product ? line.product->name : std::string(),
                           line.count,    pour.id.value_or(""), pour.nozzle_id,
                           pour.volume,   pour.amount,          recovered};
}

// The price an income line is edited from: the order's first line of the product, else the
// product's income price.
types::Decimal current_income_price(const OrderEntity& order, const records::ProductEntity& product) {
  const auto line =
      std::ranges::find_if(order.items, [&](const auto& l) { return l.product && l.product->id == product.id; });
  return line != order.items.end() ? line->price : product.income_price;
}

// The till's entry of the order, replaced while the order's lock is still held.
// The edit's time as the rows' stamp.
std::string line_edit_stamp(const LineEdit& edit) { return database::datetime_to_text(edit.now); }

void refresh_held_order(const LineEdit& edit, const OrderEntity& order) {
  if (edit.active) replace_active_order(*edit.active, order);
}

}  // namespace

Result<std::pair<OrderEntity, records::ProductEntity>> add_item_to_order(const LineEdit& edit,
                                                                         const records::AddProductDTO& dto,
                                                                         const IncomeContext& income) {
  const auto lock = lock_order_writes(dto.order_id);
  std::pair<OrderEntity, records::ProductEntity> answer;
  DORVANT_TRY(edit.store.in_transaction(
      [&](SQLite::Database& tx) -> Result<void> {
        const database::Conn conn(tx);
        // Read and merged inside the transaction: an add that committed meanwhile is in the line.
        // The order's line rows name its products: their records and the added one's are loaded
        // once, in one batch, for the merge and the reply; a product missing or deleted is
        // refused there, before a missing order.
        auto row = DORVANT_TRY(repo::find_order_row(conn, dto.order_id));
        auto line_rows = row ? DORVANT_TRY(repo::read_line_rows(conn, repo::live_lines_of_orders({dto.order_id})))
                             : std::vector<repo::JoinedLineRow>();
        std::vector<std::string> wanted;
        wanted.reserve(line_rows.size() + 1);
        for (const auto& line_row : line_rows) wanted.push_back(line_row.first.product_id);
        wanted.push_back(dto.product_id);
        auto products =
            DORVANT_TRY(repo::load_products_by_ids(conn, repo::order_sql::distinct_sorted(wanted), edit.now));
        const auto added = products.find(dto.product_id);
        if (added == products.end() || added->second.deleted_at) return std::unexpected(repo::err_product_not_found());
        // The map's element (a reference stays valid while the map grows).
        const auto& product = added->second;
        if (!row) return std::unexpected(repo::err_order_not_found());
        // Only the lines of the added product take part in the merge (into the first of them) and
        // in the income price: only they are read whole here. The reply's lines are the rows read
        // above with the one the write leaves in its place: the order is not read again.
        std::vector<repo::JoinedLineRow> product_rows;
        for (const auto& line_row : line_rows)
          if (line_row.first.product_id == dto.product_id) product_rows.push_back(line_row);
        auto lines = DORVANT_TRY(repo::assemble_lines(conn, std::move(product_rows), products, edit.now));
        const auto order = repo::order_entity_from_model(std::move(*row), std::move(lines), {}, {});
        DORVANT_TRY(require_open(order));
        if (order.order_type == records::OrderType::Outcome && is_fuel(product.product_type) &&
            !has_privileged_role(income.roles)) {
          return std::unexpected(AppError::NotAuthorized());
        }
        std::optional<types::Decimal> price;
        if (order.order_type == records::OrderType::Income && dto.price) {
          DORVANT_TRY(
              check_income_price(income.settings, income.roles, current_income_price(order, product), *dto.price));
          price = dto.price;
        }
        const auto [product_id, order_id] = DORVANT_TRY(require_item_ids(product, order));
        auto line = DORVANT_TRY(merge_order_line(order, product, dto.count, price, edit.pricing));
        // Litres the pump delivered are taken back off a line only by whoever may remove it.
        const auto merged =
            std::ranges::find_if(order.items, [&](const auto& l) { return line.id && l.id == line.id; });
        if (dto.count.signum() < 0 && merged != order.items.end() && !has_privileged_role(income.roles) &&
            DORVANT_TRY(delivered_fuel_line(conn, *merged)))
          return std::unexpected(AppError::NotAuthorized());
        const auto in_reply = [&](const std::string& line_id) {
          return std::ranges::find_if(line_rows, [&](const repo::JoinedLineRow& r) { return r.first.id == line_id; });
        };
        if (line.count > types::Decimal()) {
          // The line's row read back as stored (its amounts as the columns keep them): in the place
          // of the merged one (its pour, if any, stays), or after the others, where a read of the
          // order's lines finds a new row.
          const auto written_id = DORVANT_TRY(repo::write_order_line(conn, line, edit.now));
          auto written = DORVANT_TRY(repo::find_order_item_row(conn, written_id));
          if (!written) return std::unexpected(types::AppError::Database("Order item not found after save"));
          if (const auto at = in_reply(written_id); at != line_rows.end()) {
            at->first = std::move(*written);
          } else {
            line_rows.emplace_back(std::move(*written), std::nullopt);
          }
        } else if (line.id) {
          DORVANT_TRY(refuse_open_pour(conn, *line.id, edit.now));
          DORVANT_TRY(repo::delete_order_line(tx, *line.id, line_edit_stamp(edit)));
          if (const auto at = in_reply(*line.id); at != line_rows.end()) line_rows.erase(at);
        }
        // The totals as read above: only those the edit changed are written.
        DORVANT_TRY(repo::store_order_totals(conn, order_id, true, line_edit_stamp(edit),
                                             repo::OrderTotals{order.summ, order.tax}));
        DORVANT_TRY(edit.balance(tx, product_id));
        // The order's row as the write left it, read once: its new totals go to the server with
        // the write (its lines go with the close), and the reply is the order it heads. A failure
        // rolls the whole edit back, so the change record takes no savepoint of its own.
        auto stored = DORVANT_TRY(repo::find_order_row(conn, order_id));
        if (!stored) return std::unexpected(repo::err_order_not_found());
        DORVANT_TRY(sync::queue_order_row_in_transaction(tx, *stored));
        // The product's balance is all the write changed in the records loaded above.
        DORVANT_TRY(repo::reread_balance(conn, products.at(product_id)));
        auto reply_lines = DORVANT_TRY(repo::assemble_lines(conn, std::move(line_rows), products, edit.now));
        answer.first = DORVANT_TRY(repo::order_entity_from_row(conn, std::move(*stored), std::move(reply_lines)));
        answer.second = std::move(products.at(product_id));
        return {};
      },
      kOpenOrderEdit));
  refresh_held_order(edit, answer.first);
  return answer;
}

Result<OrderEntity> remove_order_item(const LineEdit& edit, const records::RemoveOrderItemDTO& dto,
                                      const LineRemoval& removal) {
  const auto lock = lock_order_writes(dto.order_id);
  std::optional<DeliveredFuelLine> delivered;
  auto order = DORVANT_TRY(edit.store.in_transaction(
      [&](SQLite::Database& tx) -> Result<OrderEntity> {
        const database::Conn conn(tx);
        const auto order_row = DORVANT_TRY(repo::find_order_row(conn, dto.order_id));
        if (!order_row) return std::unexpected(repo::err_order_not_found());
        if (order_row->d_move) return std::unexpected(AppError::Dispenser(error_codes::kOrderAlreadyMoved));
        const auto row = DORVANT_TRY(repo::find_order_item_row(conn, dto.order_item_id));
        if (!row) return std::unexpected(AppError::Dispenser(error_codes::kOrderItemNotFound));
        if (row->order_id != dto.order_id) return std::unexpected(AppError::Dispenser(error_codes::kOrderItemMismatch));
        delivered.reset();
        const auto lines = DORVANT_TRY(repo::load_lines(conn, repo::lines_with_ids({dto.order_item_id}), edit.now));
        for (const auto& line : lines) {
          DORVANT_TRY(refuse_open_pour(line));
          delivered = DORVANT_TRY(delivered_fuel_line(conn, line));
        }
        if (delivered && !has_privileged_role(removal.roles)) return std::unexpected(AppError::NotAuthorized());
        DORVANT_TRY(repo::delete_order_line(tx, dto.order_item_id, line_edit_stamp(edit)));
        DORVANT_TRY(repo::store_order_totals(conn, dto.order_id, false, line_edit_stamp(edit)));
        DORVANT_TRY(sync::queue_row_as_stored(tx, "orders", dto.order_id));
        if (!row->product_id.empty()) DORVANT_TRY(edit.balance(tx, row->product_id));
        return repo::find_order_by_id(conn, dto.order_id, edit.now);
      },
      kOpenOrderEdit));
  refresh_held_order(edit, order);
  if (delivered && removal.removed) removal.removed(*delivered);
  return order;
}

namespace {

// An edit of an open income order: `change` runs on the order as stored, inside the
// transaction and under the order's write lock; the order is read back and the till's entry
// refreshed.
template <class Change>
Result<OrderEntity> edit_open_income_order(const LineEdit& edit, const std::string& order_id, Change&& change) {
  const auto lock = lock_order_writes(order_id);
  auto order = DORVANT_TRY(edit.store.in_transaction(
      [&](SQLite::Database& tx) -> Result<OrderEntity> {
        const database::Conn conn(tx);
        repo::ProductsById products;
        const auto stored = DORVANT_TRY(repo::find_order_by_id(conn, order_id, products, edit.now));
        DORVANT_TRY(require_open_income_order(stored));
        DORVANT_TRY(change(conn, stored));
        return repo::find_order_by_id(conn, order_id, products, edit.now);
      },
      kOpenOrderEdit));
  refresh_held_order(edit, order);
  return order;
}

}  // namespace

Result<OrderEntity> set_order_item_price(const LineEdit& edit, const records::SetOrderItemPriceDTO& dto,
                                         const IncomeContext& income) {
  return edit_open_income_order(
      edit, dto.order_id, [&](const database::Conn& conn, const OrderEntity& stored) -> Result<void> {
        const auto found = std::ranges::find_if(stored.items, [&](const auto& l) { return l.id == dto.order_item_id; });
        if (found == stored.items.end()) return std::unexpected(AppError::Dispenser(error_codes::kOrderItemNotFound));
        auto line = *found;
        DORVANT_TRY(check_income_price(income.settings, income.roles, line.price, dto.price));
        line.price = dto.price;
        DORVANT_TRY(edit.pricing(line, stored.order_type));
        DORVANT_TRY(repo::write_order_line(conn, line, edit.now));
        DORVANT_TRY(repo::store_order_totals(conn, dto.order_id, false, line_edit_stamp(edit)));
        return {};
      });
}

Result<OrderEntity> set_order_received_date(const LineEdit& edit, const records::SetOrderReceivedDateDTO& dto,
                                            const IncomeContext& income) {
  return edit_open_income_order(
      edit, dto.order_id, [&](const database::Conn& conn, const OrderEntity& stored) -> Result<void> {
        if (dto.d_received) {
          DORVANT_TRY(
              check_income_date(income.settings, income.roles, *dto.d_received, stored.d_created, edit.now, true));
        }
        DORVANT_TRY(repo::set_order_received(conn, dto.order_id, dto.d_received, line_edit_stamp(edit)));
        return {};
      });
}

}  // namespace dorvant::usecases
