#include "sync/discount_links.hpp"

#include <SQLiteCpp/Database.h>

#include <algorithm>

#include "entity/crud.hpp"
#include "entity/discount_to_group.hpp"
#include "entity/discount_to_product.hpp"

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

}  // namespace

types::Result<DiscountLinks> load_discount_links(SQLite::Database& db, std::string_view discount_id) {
  auto products =
      linked_ids<entity::discount_to_product::Entity>(db, discount_id, &entity::discount_to_product::Model::product_id);
  if (!products) return std::unexpected(products.error());
  auto groups =
      linked_ids<entity::discount_to_group::Entity>(db, discount_id, &entity::discount_to_group::Model::group_id);
  if (!groups) return std::unexpected(groups.error());
  return DiscountLinks{std::move(*products), std::move(*groups)};
}

types::Json discount_json_with_links(types::Json value, const DiscountLinks& links) {
  auto* members = value.as_object();
  if (members == nullptr) return value;
  std::optional<types::Json> order_types;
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
