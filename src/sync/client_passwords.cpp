/*
 * Keeps one process-wide pair of password conversions behind a mutex. Readers copy the shared
 * pointer under the lock and convert after releasing it, so a slow conversion does not hold up an
 * install.
 */
#include "sync/client_passwords.hpp"

#include <memory>
#include <mutex>
#include <utility>

namespace dorvant::sync {
namespace {

std::mutex client_codec_mutex;
std::shared_ptr<const ClientPasswordCodec> installed_client_codec;

std::shared_ptr<const ClientPasswordCodec> current_client_codec() {
  const std::lock_guard lock(client_codec_mutex);
  return installed_client_codec;
}

}  // namespace

void install_client_password_codec(std::optional<ClientPasswordCodec> codec) {
  auto next = codec ? std::make_shared<const ClientPasswordCodec>(std::move(*codec)) : nullptr;
  const std::lock_guard lock(client_codec_mutex);
  installed_client_codec = std::move(next);
}

std::string client_password_for_server(std::string_view stored) {
  const auto codec = current_client_codec();
  // Calling an empty std::function throws, so each half is tested on its own: a codec without
  // `open` passes the stored text through.
  return codec && codec->open ? codec->open(stored) : std::string(stored);
}

void open_client_password_for_server(types::Json& data) {
  const types::Json* password = data.find("password");
  // A missing or non-text password, such as null, stays as it is.
  if (password == nullptr || password->as_string() == nullptr) return;
  data.set("password", types::Json(client_password_for_server(*password->as_string())));
}

std::string client_password_for_storage(std::string_view received) {
  const auto codec = current_client_codec();
  return codec && codec->seal ? codec->seal(received) : std::string(received);
}

}  // namespace dorvant::sync
