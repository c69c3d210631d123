#pragma once
// The charging service's authorisation tags (the identifiers a charging session is started for):
// the list in pages, one tag, create, change, delete, block and unblock. Each tag id is sent as
// one percent-encoded path segment; each call is one request, without retry.
//
//   auto page = csms::list_id_tags(client, 1, 50);          // the bare page
//   auto tag = csms::id_tag_action(client, "04A1B2", csms::IdTagAction::Block);

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "peers/csms/csms_pricing.hpp"
#include "records/csms_records.hpp"

namespace dorvant::csms {

class CsmsClient;

template <class T>
using IdTagResult = std::expected<records::ApiResponse<T>, CsmsError>;

// GET /api/v1/id-tags with "page" and "limit", each only when given.
[[nodiscard]] std::expected<records::PaginatedResponse<records::CsmsIdTag>, CsmsError> list_id_tags(
    const CsmsClient& client, std::optional<std::uint64_t> page, std::optional<std::uint64_t> limit);
[[nodiscard]] IdTagResult<records::CsmsIdTag> get_id_tag(const CsmsClient& client, std::string_view id_tag);
[[nodiscard]] IdTagResult<records::CsmsIdTag> create_id_tag(const CsmsClient& client,
                                                            const records::CsmsCreateIdTagRequest& request);
[[nodiscard]] IdTagResult<records::CsmsIdTag> update_id_tag(const CsmsClient& client, std::string_view id_tag,
                                                            const records::CsmsUpdateIdTagRequest& request);
// DELETE: any 2xx is success, its body not read.
[[nodiscard]] std::expected<void, CsmsError> delete_id_tag(const CsmsClient& client, std::string_view id_tag);

enum class IdTagAction { Block, Unblock };
// POST /api/v1/id-tags/<id>/block or /unblock, without a body: the tag as it is after the change.
[[nodiscard]] IdTagResult<records::CsmsIdTag> id_tag_action(const CsmsClient& client, std::string_view id_tag,
                                                            IdTagAction action);

}  // namespace dorvant::csms
