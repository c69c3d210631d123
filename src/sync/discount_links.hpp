#pragma once
// The product and group links of a discount as they travel in its change payload.

#include <string>
#include <string_view>
#include <vector>

#include "shared/types/app_error.hpp"
#include "shared/types/json.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::sync {

struct DiscountLinks {
  std::vector<std::string> product_ids;  // ascending byte order, each once
  std::vector<std::string> group_ids;
};

// The discount's rows of `discount_to_product` and `discount_to_group`.
[[nodiscard]] types::Result<DiscountLinks> load_discount_links(SQLite::Database& db, std::string_view discount_id);

// An object gets "order_types" as the JSON its stored text holds (removed when the text is
// missing or no JSON), and "product_ids" and "group_ids" as arrays of the ids. Any other value
// is returned unchanged.
types::Json discount_json_with_links(types::Json value, const DiscountLinks& links);

}  // namespace dorvant::sync
