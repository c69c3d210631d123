#pragma once
// The product lists written straight as JSON text: the array of `ProductEntity` records of every
// products row (live only, or any), in the table's order, byte for byte the text that
// `types::write_json` gives for the list `load_products_with_relations` loads.
//
//   std::string out;
//   DORVANT_TRY(repositories::write_product_list_json(conn, Liveness::Any, now, out));
//
// The list is never held, as records or as rows. First the tax and discount link tables are read
// whole, each tax and discount written once as JSON and each product's texts found by one look-up.
// Then the products rows are stepped a block of kIdChunk at a time: the block's prices are read
// (one statement) straight into their text, the groups and units it names for the first time are
// read and written once, and each row becomes its record and its text in turn, the related texts
// copied in. The products statement stays open throughout, so its rows and every block's prices,
// groups and units come from one snapshot of the file; the links and the count of rows (which
// sizes the text) are read just before it.

#include <string>

#include "database/statement_exec.hpp"
#include "repositories/read_scope.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::types {
class UtcTime;
}

namespace dorvant::repositories {

// Appends the JSON array of the products' records to `out`; on an error, `out` may hold part of it.
types::Result<void> write_product_list_json(const database::Conn& conn, Liveness which, const types::UtcTime& now,
                                            std::string& out);

}  // namespace dorvant::repositories
