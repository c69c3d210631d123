/*
 * Answers page requests on a custom WebKit URI scheme from an asset table. Registration hands the
 * table's address to WebKit as callback data, and serve_asset gets it back with each request. A
 * request is finished exactly once, either with the asset and its headers or with a not-found
 * error.
 */
#include "desktop/asset_scheme.hpp"

#include <boost/url/parse.hpp>
#include <webkit2/webkit2.h>

namespace dorvant::desktop {
namespace {

void fail_request(WebKitURISchemeRequest* request, const char* text) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = *static_cast<const app::AssetSource*>(data);
  auto uri = boost::urls::parse_uri(webkit_uri_scheme_request_get_uri(request));
  // An unparsable address and an unknown path end in the same error. Only the path is looked up,
  // still percent-encoded; host and query play no part.
  auto asset = uri ? app::resolve_asset(assets, uri->encoded_path()) : std::nullopt;
  if (!asset) {
    fail_request(request, "no such asset");
    return;
  }
  // g_bytes_new copies the data, so the stream can be read after `asset` is gone.
  GBytes* bytes = g_bytes_new(asset->bytes.data(), asset->bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->bytes.size()));
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(kContentSecurityPolicy).c_str());
  // Once headers are given they are the answer's headers: the content type goes there too.
  soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // The response takes ownership of `headers`, which is why they are not released below with the
  // other objects.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const char* scheme, const app::AssetSource& assets) {
  // No destroy callback is given, so the table stays the caller's; the const_cast only fits the
  // gpointer parameter, and serve_asset reads it as const.
  webkit_web_context_register_uri_scheme(context, scheme, serve_asset, const_cast<app::AssetSource*>(&assets), nullptr);
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

}  // namespace dorvant::desktop
