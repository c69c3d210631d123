#pragma once
// An update server of the tests' own: HTTPS on a loopback port with a test CA made at start
// (test_certificates.hpp), answering each path with what the test put there and 404 otherwise.
// An answer can leave out its Content-Length, break off after some body bytes, or stall after
// the head until the host stops (for the clients' time limits). Every request path is kept.
// Beside it, a minisign key pair made at run time signs the tests' packages.
//
//   fakes::UpdateHost host(folder);                       // CA file: host.ca_file()
//   host.answer("/pkg.apk", {.body = bytes});
//   auto key = fakes::make_update_signing_key();
//   host.answer("/pkg.apk.sig", {.body = fakes::minisign_signature(key, bytes)});
//
// Every member may be called from any thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dorvant::fakes {

struct UpdateHostAnswer {
  int status = 200;
  std::string body{};
  bool send_length = true;                                            // else the body ends with the connection
  std::size_t break_after = std::numeric_limits<std::size_t>::max();  // body bytes sent before the cut
  bool stall = false;                                                 // head and `break_after` bytes, then silence
};

class UpdateHost {
 public:
  explicit UpdateHost(const std::filesystem::path& folder);
  ~UpdateHost();
  UpdateHost(const UpdateHost&) = delete;
  UpdateHost& operator=(const UpdateHost&) = delete;

  // "https://localhost:<port>".
  std::string base_url() const;
  std::filesystem::path ca_file() const;
  void answer(const std::string& path, UpdateHostAnswer answer);
  std::vector<std::string> requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct UpdateSigningKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
  std::array<std::uint8_t, 64> secret_key{};
};

UpdateSigningKey make_update_signing_key();
// The public key as the update settings take it: the base64 text of the whole key file.
std::string minisign_public_key(const UpdateSigningKey& key);
// The signature file's text for `content`; `prehashed` false gives the legacy form.
std::string minisign_signature(const UpdateSigningKey& key, std::string_view content, bool prehashed = true);

}  // namespace dorvant::fakes
