/*
 * Converts a discount between its stored form, a row plus two link tables with "order_types" as
 * JSON text, and its payload form, one object holding arrays. On the way out, load_discount_links
 * collects the ids and discount_json_with_links merges them in. On the way in, take_discount_links
 * splits the lists off and apply_discount_links writes them. Ids are sorted and made unique in
 * both directions, so the same links give the same arrays whatever order they were inserted in.
 */
#include "sync/discount_links.hpp"

#include <SQLiteCpp/Database.h>

#include <algorithm>

#include "entity/crud.hpp"
#include "entity/discount_to_group.hpp"
#include "entity/discount_to_product.hpp"
#include "sync/savepoint.hpp"

namespace dorvant::sync {
namespace {

// The values of one column of the link rows of a discount, sorted, each once.
template <class E>
types::Result<std::vector<std::string>> linked_ids(SQLite::Database& db, std::string_view discount_id,
                                                   std::string E::Model::*member) {
  database::Select select(E::info);
  select.where(database::eq(database::ColumnRef::named(E::info, "discount_id"), database::Value(discount_id)));
  auto rows = entity::fetch_all<E>(database::Conn(db), select);
  if (!rows) return std::unexpected(database::to_app_error(rows.error()));
  std::vector<std::string> ids;
  ids.reserve(rows->size());
  for (auto& row : *rows) ids.push_back(std::move(row.*member));
  // The select asks for no order, and std::unique drops only neighbouring repeats, so the sort
  // must come first: b, a, b becomes a, b, b and then a, b.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

types::Json id_array(const std::vector<std::string>& ids) {
  types::JsonArray items;
  items.reserve(ids.size());
  for (const auto& id : ids) items.emplace_back(id);
  return types::Json(std::move(items));
}

// The text elements of an array member, removed from the object; none when it was no array.
std::optional<std::vector<std::string>> take_id_list(types::Json& item, std::string_view key) {
  std::optional<std::vector<std::string>> ids;
  // The result keeps "no list" apart from "empty list": null or text under the key gives none, []
  // gives an empty list, and ["a", 5, "b"] gives a, b.
  if (const auto* value = item.find(key); value != nullptr && value->is_array()) {
    ids.emplace();
    for (const auto& element : *value->as_array())
      if (const auto* text = element.as_string()) ids->push_back(*text);
  }
  // Comes after the copying, because `value` points into the item. The key goes even when its
  // value was no array. The item must be an object here; take_discount_links checks that first.
  std::erase_if(*item.as_object(), [&](const types::JsonMember& m) { return m.key == key; });
  return ids;
}

template <class E>
types::Result<void> rewrite_links(SQLite::Database& db, std::string_view discount_id, std::vector<std::string> ids) {
  const database::Conn conn(db);
  // Old links are deleted without comparing them: stored a, b with a received list b, c ends as b,
  // c. The delete runs before the empty check below, which is how an empty list clears the links.
  auto remove = database::delete_statement(
      E::info, database::eq(database::ColumnRef::named(E::info, "discount_id"), database::Value(discount_id)));
  if (!remove) return std::unexpected(database::to_app_error(remove.error()));
  if (auto done = database::execute(conn, *remove); !done) return std::unexpected(database::to_app_error(done.error()));
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (ids.empty()) return {};
  std::vector<entity::ActiveModel<E>> rows;
  rows.reserve(ids.size());
  for (auto& id : ids) {
    entity::ActiveModel<E> row;
    row.template put<E::Column::discount_id>(std::string(discount_id));
    // Chosen at compile time: a link entity with a product_id column gets the id there, any other
    // needs a group_id column.
    if constexpr (requires { E::Column::product_id; }) {
      row.template put<E::Column::product_id>(std::move(id));
    } else {
      row.template put<E::Column::group_id>(std::move(id));
    }
    rows.push_back(std::move(row));
  }
  return database::to_result(entity::insert_many<E>(conn, std::move(rows)));
}

}  // namespace

TakenDiscountLinks take_discount_links(types::Json item) {
  TakenDiscountLinks out;
  if (!item.is_object()) {
    out.data = std::move(item);
    return out;
  }
  out.links.product_ids = take_id_list(item, "product_ids");
  out.links.group_ids = take_id_list(item, "group_ids");
  // The inverse of the parse in discount_json_with_links: the array ["a","b"] becomes one string
  // holding that same text. A value that is no array is left alone.
  if (const auto* order_types = item.find("order_types"); order_types != nullptr && order_types->is_array())
    item.set("order_types", types::Json(types::to_json_text(*order_types)));
  out.data = std::move(item);
  return out;
}

types::Result<void> apply_discount_links(SQLite::Database& db, std::string_view discount_id,
                                         const DiscountLinkLists& links) {
  if (!links.product_ids && !links.group_ids) return {};
  // An error in either rewrite returns before the release, so a group failure also undoes the
  // product links already rewritten.
  auto scope = DORVANT_TRY(Savepoint::begin(db, "apply_discount_links"));
  if (links.product_ids)
    DORVANT_TRY(rewrite_links<entity::discount_to_product::Entity>(db, discount_id, *links.product_ids));
  if (links.group_ids) DORVANT_TRY(rewrite_links<entity::discount_to_group::Entity>(db, discount_id, *links.group_ids));
  return scope.release();
}

types::Result<DiscountLinks> load_discount_links(SQLite::Database& db, std::string_view discount_id) {
  auto products = DORVANT_TRY(linked_ids<entity::discount_to_product::Entity>(
      db, discount_id, &entity::discount_to_product::Model::product_id));
  auto groups = DORVANT_TRY(
      linked_ids<entity::discount_to_group::Entity>(db, discount_id, &entity::discount_to_group::Model::group_id));
  return DiscountLinks{std::move(products), std::move(groups)};
}

types::Json discount_json_with_links(types::Json value, const DiscountLinks& links) {
  auto* members = value.as_object();
  if (members == nullptr) return value;
  std::optional<types::Json> order_types;
  // Parsed before the erase below, since `stored` points into the object. An "order_types" that is
  // already an array is not text and gets dropped, so this must be given the stored form and not
  // its own output.
  if (const auto* stored = value.find("order_types"); stored != nullptr && stored->is_string()) {
    if (auto parsed = types::parse_json(*stored->as_string())) order_types = std::move(*parsed);
  }
  std::erase_if(*members, [](const types::JsonMember& m) { return m.key == "order_types"; });
  if (order_types) value.set("order_types", std::move(*order_types));
  value.set("product_ids", id_array(links.product_ids));
  value.set("group_ids", id_array(links.group_ids));
  return value;
}

}  // namespace dorvant::sync
