#pragma once
// The product and group links of a discount as they travel in its change payload.

#include <optional>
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

// The link lists a received discount carries; an absent list leaves those links as they are,
// an empty one removes them all.
struct DiscountLinkLists {
  std::optional<std::vector<std::string>> product_ids;
  std::optional<std::vector<std::string>> group_ids;
};

struct TakenDiscountLinks {
  types::Json data;  // the item without its lists, "order_types" as the text of its array
  DiscountLinkLists links;
};

// Takes the link lists out of a received discount: "product_ids" and "group_ids" are removed,
// each becomes a list when it was an array (its text elements, in order); an "order_types"
// array becomes its compact JSON text. Anything but an object comes back unchanged, no lists.
TakenDiscountLinks take_discount_links(types::Json item);

// Rewrites the discount's product links when that list is given, then its group links; ids are
// stored sorted, each once. Both rewrites or neither (one savepoint).
[[nodiscard]] types::Result<void> apply_discount_links(SQLite::Database& db, std::string_view discount_id,
                                                       const DiscountLinkLists& links);

}  // namespace dorvant::sync
