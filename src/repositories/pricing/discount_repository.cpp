/*
 * Maps discount rows and DTOs to one record form and writes discounts inside the caller's
 * transaction. Order types pass through the fixed list `kChannels` on the way in and out, so the
 * JSON list and the single `order_type` column follow the same order. Save, soft deletion and
 * restoration hand a form and a change stamp to `sync::save_and_queue_change`, while permanent
 * deletion runs its own statement and queues nothing.
 */
#include "repositories/pricing/discount_repository.hpp"

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <array>
#include <utility>

#include "entity/crud.hpp"
#include "entity/discount_to_group.hpp"
#include "entity/discount_to_product.hpp"
#include "database/statement_exec.hpp"
#include "repositories/db_result.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/json.hpp"
#include "sync/discount_links.hpp"

namespace dorvant::repositories {

namespace discounts = entity::discounts;
using database::Value;
using records::OrderType;
template <class T>
using Result = types::Result<T>;

namespace {

// The order matters: it is the order of every normalized list and the priority for the primary
// type. A type missing here, such as Income, is dropped from lists and survives only as a
// fallback.
constexpr std::array<OrderType, 3> kChannels{OrderType::Sale, OrderType::SaleDispenser,
                                             OrderType::ContractSaleDispenser};

database::Condition id_is(std::string_view id) {
  return database::eq(discounts::ref(discounts::Column::id), Value(id));
}

Result<std::vector<DiscountRow>> fetch_discounts(const database::Conn& conn, const database::Select& select) {
  return from_db(entity::fetch_all<discounts::Entity>(conn, select));
}

Result<std::optional<DiscountRow>> find_by_id(const database::Conn& conn, std::string_view id) {
  return from_db(entity::find_by_key<discounts::Entity>(conn, {Value(id)}));
}

database::DbError no_row_updated_error() {
  return database::DbError{database::DbErrorKind::Custom, "RecordNotUpdated Error: no discount has this id"};
}

}  // namespace

// Walking the channels instead of the input filters, sorts and removes duplicates in one pass:
// {SaleDispenser, Income, Sale, Sale} gives {Sale, SaleDispenser}.
std::vector<OrderType> normalize_order_types(std::span<const OrderType> listed, OrderType fallback) {
  std::vector<OrderType> out;
  for (const auto channel : kChannels) {
    if (std::find(listed.begin(), listed.end(), channel) != listed.end()) out.push_back(channel);
  }
  // The result is never empty. The fallback is not checked against `kChannels`, so {Income} with
  // fallback Income gives {Income}.
  if (out.empty()) out.push_back(fallback);
  return out;
}

// Never fails: a null, text that is not JSON and JSON that is not an array all give the fallback
// alone.
std::vector<OrderType> read_order_types(const std::optional<std::string>& text, OrderType fallback) {
  if (!text) return {fallback};
  const auto parsed = types::parse_json(*text);
  const auto* array = parsed ? parsed->as_array() : nullptr;
  if (array == nullptr) return {fallback};
  std::vector<OrderType> listed;
  for (const auto& element : *array) {
    const auto* name = element.as_string();
    // One bad element does not spoil the list: anything that is not a string, or names no order
    // type, is skipped and the rest still count.
    if (name == nullptr) continue;
    if (auto type = types::parse_enum_text<OrderType>(*name)) listed.push_back(*type);
  }
  return normalize_order_types(listed, fallback);
}

// The first match in channel order wins, not the first one listed: {ContractSaleDispenser, Sale}
// gives Sale. `order_type` is used only when no channel is listed, as for an Income discount.
OrderType discount_primary_order_type(const records::DiscountEntity& discount) {
  for (const auto channel : kChannels) {
    if (std::find(discount.order_types.begin(), discount.order_types.end(), channel) != discount.order_types.end())
      return channel;
  }
  return discount.order_type;
}

// Null stands for a list without channels: {Income} is stored as null, and `read_order_types`
// turns that back into {Income} through the `order_type` column. The names need no escaping
// because they come from the enum, not from user text.
std::optional<std::string> discount_order_types_json(std::span<const OrderType> order_types) {
  std::string text;
  for (const auto channel : kChannels) {
    if (std::find(order_types.begin(), order_types.end(), channel) == order_types.end()) continue;
    // Empty text marks the first element, which opens the array; later ones add a comma.
    text += text.empty() ? "[\"" : ",\"";
    text += types::enum_name(channel);
    text += '"';
  }
  if (text.empty()) return std::nullopt;
  return text + "]";
}

records::DiscountEntity discount_from_model(const DiscountRow& row) {
  records::DiscountEntity d;
  d.id = row.id;
  d.name = row.name;
  // Enum texts that do not parse take a default, so one odd row does not fail the reading of a
  // whole list.
  d.discount_type = types::parse_enum_or(row.discount_type, records::DiscountType::Price);
  d.discount_bound_type = types::parse_enum_or(row.discount_bound_type, records::DiscountBoundType::Money);
  d.discount_unit_type = types::parse_enum_or(row.discount_unit_type, records::DiscountUnitType::Percent);
  // An absent product type stays absent; only a text that is present but does not parse becomes
  // FuelLiquid.
  if (row.product_type) d.product_type = types::parse_enum_or(*row.product_type, records::ProductType::FuelLiquid);
  d.bound = row.bound;
  d.value = row.value;
  d.order_type = types::parse_enum_or(row.order_type, OrderType::Income);
  // Must follow the line that sets `order_type`, which is the fallback here.
  d.order_types = read_order_types(row.order_types, d.order_type);
  d.only_above_bound = row.only_above_bound;
  d.device_id = row.device_id;
  d.created_at = row.created_at;
  d.updated_at = row.updated_at;
  d.deleted_at = row.deleted_at;
  d.version = row.version;
  return d;
}

records::DiscountEntity discount_from_dto(const records::DiscountDTO& dto, std::string device_id) {
  records::DiscountEntity d;
  d.id = dto.id;
  d.name = dto.name;
  d.discount_type = dto.discount_type;
  d.discount_bound_type = dto.discount_bound_type;
  d.discount_unit_type = dto.discount_unit_type;
  d.product_type = dto.product_type;
  d.bound = dto.bound;
  d.value = dto.value;
  d.order_type = dto.order_type;
  // A missing list and a list without any known channel both end as `order_type` alone.
  d.order_types = dto.order_types ? normalize_order_types(*dto.order_types, dto.order_type)
                                  : std::vector<OrderType>{dto.order_type};
  d.only_above_bound = dto.only_above_bound.value_or(false);
  d.device_id = std::move(device_id);
  // `save_discount` copies neither the times nor the version into its form, so these blanks do not
  // reach the table.
  d.created_at.clear();
  d.updated_at.clear();
  d.version = 0;
  return d;
}

// The qualifier picks the function in `types`; without it this one would call itself.
types::AppError err_discount_not_found() { return types::err_discount_not_found(); }

Result<std::vector<DiscountRow>> find_live_discounts(const database::Conn& conn) {
  database::Select select(discounts::table);
  select.where(database::is_null(discounts::ref(discounts::Column::deleted_at)));
  return fetch_discounts(conn, select);
}

Result<std::vector<DiscountRow>> find_all_discounts(const database::Conn& conn) {
  return fetch_discounts(conn, database::Select(discounts::table));
}

// Both link tables are read whole, so links of soft-deleted discounts are included. A discount
// without links has no entry, and callers must take a missing key as no targets.
Result<std::map<std::string, records::DiscountTargets, std::less<>>> load_all_discount_targets(
    const database::Conn& conn) {
  namespace to_product = entity::discount_to_product;
  namespace to_group = entity::discount_to_group;
  std::map<std::string, records::DiscountTargets, std::less<>> targets;
  const auto products =
      DORVANT_TRY(from_db(entity::fetch_all<to_product::Entity>(conn, database::Select(to_product::Entity::info))));
  for (const auto& link : products) targets[link.discount_id].product_ids.push_back(link.product_id);
  const auto groups =
      DORVANT_TRY(from_db(entity::fetch_all<to_group::Entity>(conn, database::Select(to_group::Entity::info))));
  for (const auto& link : groups) targets[link.discount_id].group_ids.push_back(link.group_id);
  for (auto& [id, t] : targets) {
    // Sorting makes the result independent of the order in which the database returns the links;
    // duplicates stay.
    std::stable_sort(t.product_ids.begin(), t.product_ids.end());
    std::stable_sort(t.group_ids.begin(), t.group_ids.end());
  }
  return targets;
}

Result<void> apply_discount_links(SQLite::Database& tx, std::string_view discount_id,
                                  const std::optional<std::vector<std::string>>& product_ids,
                                  const std::optional<std::vector<std::string>>& group_ids) {
  return sync::apply_discount_links(tx, discount_id, sync::DiscountLinkLists{product_ids, group_ids});
}

Result<DiscountRow> save_discount(SQLite::Database& tx, const records::DiscountDTO& dto,
                                  const sync::ChangeStamp& stamp) {
  const auto record = discount_from_dto(dto, stamp.device_id);
  const bool is_new = !dto.id.has_value();
  const std::string id = is_new ? types::uuid_v4() : *dto.id;
  // An id in the DTO must already have a row, so a save cannot create a discount under an id of
  // the caller's choosing.
  if (!is_new && !DORVANT_TRY(find_by_id(database::Conn(tx), id)))
    return std::unexpected(database::to_app_error(no_row_updated_error()));

  using C = discounts::Column;
  discounts::ActiveModel form;
  form.put<C::id>(id);
  form.put<C::name>(record.name);
  form.put<C::discount_type>(std::string(types::enum_name(record.discount_type)));
  form.put<C::discount_bound_type>(std::string(types::enum_name(record.discount_bound_type)));
  form.put<C::discount_unit_type>(std::string(types::enum_name(record.discount_unit_type)));
  form.put<C::product_type>(record.product_type
                                ? std::optional<std::string>(std::string(types::enum_name(*record.product_type)))
                                : std::nullopt);
  form.put<C::bound>(record.bound);
  form.put<C::value>(record.value);
  // Stores the primary channel, not the DTO's own `order_type`, so that the column agrees with the
  // JSON list: `order_type` Income with `order_types` {Sale} is stored as Sale.
  form.put<C::order_type>(std::string(types::enum_name(discount_primary_order_type(record))));
  form.put<C::order_types>(discount_order_types_json(record.order_types));
  form.put<C::only_above_bound>(record.only_above_bound);
  // Saving a soft-deleted discount therefore also brings it back.
  form.put<C::deleted_at>(std::nullopt);
  return sync::save_and_queue_change(tx, "discounts", std::move(form), stamp, sync::kSave,
                                     [&](const DiscountRow& row) -> Result<void> {
                                       // The record carries no links, so the lists come straight
                                       // from the DTO. The id comes from the saved row, which also
                                       // covers a newly made one.
                                       return apply_discount_links(tx, row.id, dto.product_ids, dto.group_ids);
                                     });
}

Result<DiscountRow> soft_delete_discount(SQLite::Database& tx, std::string_view id, std::string_view now) {
  const auto stored = DORVANT_TRY(find_by_id(database::Conn(tx), id));
  // A discount that is already deleted counts as not found, so a second deletion cannot move the
  // first `deleted_at`.
  if (!stored || stored->deleted_at) return std::unexpected(err_discount_not_found());
  discounts::ActiveModel form;
  form.put<discounts::Column::id>(stored->id);
  form.put<discounts::Column::deleted_at>(std::string(now));
  // The stamp carries the stored device id, so a deletion does not assign the discount to another
  // device; a save uses the caller's stamp instead.
  return sync::save_and_queue_change(tx, "discounts", std::move(form),
                                     sync::ChangeStamp{stored->device_id, std::string(now)}, sync::kSoftDeletion);
}

Result<DiscountRow> restore_discount(SQLite::Database& tx, std::string_view id, std::string_view now) {
  const auto stored = DORVANT_TRY(find_by_id(database::Conn(tx), id));
  // `deleted_at` is not checked, so restoring a live discount also goes through as a change.
  if (!stored) return std::unexpected(err_discount_not_found());
  discounts::ActiveModel form;
  form.put<discounts::Column::id>(stored->id);
  // Putting an empty value writes NULL, whereas leaving the column out of the form would not clear
  // it.
  form.put<discounts::Column::deleted_at>(std::nullopt);
  return sync::save_and_queue_change(tx, "discounts", std::move(form),
                                     sync::ChangeStamp{stored->device_id, std::string(now)}, sync::kRestoration);
}

// Returns the number of rows removed; an unknown id gives 0 and no error.
Result<std::int64_t> delete_discount_permanently(SQLite::Database& tx, std::string_view id) {
  auto remove = database::delete_statement(discounts::table, id_is(id));
  if (!remove) return std::unexpected(database::to_app_error(remove.error()));
  return from_db(database::execute(database::Conn(tx), *remove));
}

}  // namespace dorvant::repositories
