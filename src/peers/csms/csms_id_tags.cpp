/*
 * Maps each tag operation onto a single typed CsmsClient call and keeps no state of its own. The
 * client checks the status and parses the body, and its result or CsmsError goes back to the
 * caller unchanged.
 */
#include "peers/csms/csms_id_tags.hpp"

#include <string>

#include "peers/csms/csms_client.hpp"
#include "shared/types/json_kinds.hpp"

namespace dorvant::csms {

namespace {

// Encoding keeps a "/" in an id from adding a segment: "A/1" gives "/api/v1/id-tags/A%2F1". An
// empty id leaves an empty segment, which the client refuses before sending, so it cannot address
// the whole collection.
std::string id_tag_path(std::string_view id_tag) { return "/api/v1/id-tags/" + path_segment(id_tag); }

}  // namespace

std::expected<records::PaginatedResponse<records::CsmsIdTag>, CsmsError> list_id_tags(
    const CsmsClient& client, std::optional<std::uint64_t> page, std::optional<std::uint64_t> limit) {
  QueryPairs query;
  // Presence decides, not value: page 0 is still sent, and page 2 without a limit gives just
  // page=2.
  if (page) query.emplace_back("page", std::to_string(*page));
  if (limit) query.emplace_back("limit", std::to_string(*limit));
  return client.get<records::PaginatedResponse<records::CsmsIdTag>>("/api/v1/id-tags", query);
}

IdTagResult<records::CsmsIdTag> get_id_tag(const CsmsClient& client, std::string_view id_tag) {
  return client.get<records::ApiResponse<records::CsmsIdTag>>(id_tag_path(id_tag));
}

IdTagResult<records::CsmsIdTag> create_id_tag(const CsmsClient& client,
                                              const records::CsmsCreateIdTagRequest& request) {
  return client.post<records::ApiResponse<records::CsmsIdTag>>("/api/v1/id-tags", types::write_json(request));
}

IdTagResult<records::CsmsIdTag> update_id_tag(const CsmsClient& client, std::string_view id_tag,
                                              const records::CsmsUpdateIdTagRequest& request) {
  return client.put<records::ApiResponse<records::CsmsIdTag>>(id_tag_path(id_tag), types::write_json(request));
}

std::expected<void, CsmsError> delete_id_tag(const CsmsClient& client, std::string_view id_tag) {
  return client.remove(id_tag_path(id_tag));
}

IdTagResult<records::CsmsIdTag> id_tag_action(const CsmsClient& client, std::string_view id_tag, IdTagAction action) {
  // The suffix is joined after encoding, so its "/" stays a separator. Any action other than Block
  // takes the unblock path.
  return client.post<records::ApiResponse<records::CsmsIdTag>>(id_tag_path(id_tag) +
                                                               (action == IdTagAction::Block ? "/block" : "/unblock"));
}

}  // namespace dorvant::csms
