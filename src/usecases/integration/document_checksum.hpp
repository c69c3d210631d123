#pragma once
// The checksum of an accounting document: "r1:sha256:" and the SHA-256 (lower-case hex) of the
// canonical JSON of a reduced view of the document. The view holds only texts, nulls, arrays
// and objects: money as fixed texts with two decimals and quantities with three (the decimal
// nearest the double, ties to even: 0.125 -> "0.12"), references by id, `posted_at` in UTC.
// Reconciliation compares it with the accounting system's copy, so its form never changes
// without a new revision number.
//
//   document.checksum = document_checksum(document);   // built with an empty checksum first

#include <string>
#include <string_view>

#include "records/integration_document.hpp"
#include "shared/types/json.hpp"

namespace dorvant::usecases {

// "r1:sha256:": the prefix of the current checksum form.
std::string_view checksum_prefix();

// Objects with their keys in byte order, no white space; strings escaped as the JSON writer does.
std::string canonical_json(const types::Json& value);

// The checksum views of the lines and payments, in document order (unsorted).
types::Json item_checksum_views(const std::vector<records::DocItem>& items);
types::Json payment_checksum_views(const std::vector<records::DocPayment>& payments);

// The checksum of a whole document; its own `checksum` never enters it.
std::string document_checksum(const records::Document& document);

}  // namespace dorvant::usecases
