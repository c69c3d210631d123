#pragma once
// Error codes of the settings area.
// The reply shows the kind's prefix and the code ("dispenser_error.order_not_found"); each
// code says the kind it is raised with.

namespace dorvant::error_codes {

// General: a sealed value is read or written before the keystore key is loaded.
inline constexpr char kKeystoreNotLoaded[] = "keystore_not_loaded";

}  // namespace dorvant::error_codes
