#include "migration/modules.hpp"

namespace dorvant::migration {

Migration m20251024_000001_fix_discount_to_product_fk() {
  return {"m20251024_000001_fix_discount_to_product_fk", &no_change, &no_change};
}

}  // namespace dorvant::migration
