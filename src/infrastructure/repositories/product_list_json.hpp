#pragma once
// The product lists written straight as JSON text: the array of `ProductEntity` records of every
// products row (live only, or any), in the table's order, byte for byte the text that
// `types::write_json` gives for the list `load_products_with_relations` loads.
//
//   std::string out;
//   DORVANT_TRY(repositories::write_product_list_json(conn, Liveness::Any, now, out));
//
// The list is never held as records: the relations are read in batches first (as for a loaded
// list), each unit, group, tax and discount is written once as JSON, and then each product row
// becomes its record and its text in turn, the related texts copied in. Prices are read a chunk
// of products at a time, just before those products are written, straight into their text.

#include <string>

#include "infrastructure/datasources/database/statement_exec.hpp"
#include "infrastructure/repositories/read_scope.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::types {
class UtcTime;
}

namespace dorvant::repositories {

// Appends the JSON array of the products' records to `out`; on an error, `out` may hold part of it.
types::Result<void> write_product_list_json(const database::Conn& conn, Liveness which, const types::UtcTime& now,
                                            std::string& out);

}  // namespace dorvant::repositories
