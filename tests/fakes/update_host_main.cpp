// dorvant-update-host: the fake update server as a program, for the browser run of the update
// dialog. It makes a signing key and offers version 0.5.7 of the mobile package, signed.
//
//   dorvant-update-host
//
// The first line on standard output is a JSON object: {"url": the server's base, "ca": the CA
// file to trust, "pubkey": the public key}; give them to the core as DORVANT_UPDATE_URL,
// SSL_CERT_FILE and DORVANT_UPDATE_PUBKEY. Each line on standard input then changes the offer and
// is answered with "ok" once in place:
//   signed    the package and its signature agree (the start)
//   tampered  the package's bytes changed after it was signed
//   none      no update offered (204)
// The program ends when standard input closes.

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "fakes/update_host.hpp"
#include "usecases/updates/update_rules.hpp"

namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A package big enough to arrive in many chunks, so the page sees its progress move.
std::string package_bytes() {
  std::string bytes;
  bytes.reserve(3u << 20);
  for (std::size_t i = 0; i < (3u << 20); ++i) bytes += static_cast<char>((i * 131 + 7) % 251);
  return bytes;
}

}  // namespace

int main() {
  using namespace dorvant;
  const fs::path folder = fs::temp_directory_path() / ("dorvant-update-host-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  int status = 0;
  {
    fakes::UpdateHost host(folder);
    const auto key = fakes::make_update_signing_key();
    const std::string check = "/api/v1/public/site/applications/dorvant/updater/target/" +
                              usecases::android_update_target() + "/version/v0.5.6";
    const std::string package = package_bytes();
    const std::string signature = fakes::minisign_signature(key, package);
    const std::string manifest =
        R"({"version":"0.5.7","notes":"Новая версия кассы.\nИсправления оплаты.","pub_date":"2026-12-01T08:00:00Z","url":")" +
        host.base_url() + R"(/packages/dorvant-0.5.7.apk"})";
    const auto offer = [&](const std::string& bytes) {
      host.answer(check, {.body = manifest});
      host.answer("/packages/dorvant-0.5.7.apk", {.body = bytes});
      host.answer("/packages/dorvant-0.5.7.apk.sig", {.body = signature});
    };
    offer(package);
    std::cout << R"({"url":)" << quoted(host.base_url()) << R"(,"ca":)" << quoted(host.ca_file().string())
              << R"(,"pubkey":)" << quoted(fakes::minisign_public_key(key)) << "}" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "signed") {
        offer(package);
      } else if (line == "tampered") {
        std::string changed = package;
        changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x5a);
        offer(changed);
      } else if (line == "none") {
        host.answer(check, {.status = 204});
      } else {
        std::cout << "unknown: " << line << std::endl;
        status = 2;
        continue;
      }
      std::cout << "ok" << std::endl;
    }
  }
  fs::remove_all(folder);
  return status;
}
