#pragma once
// Certificates for the tests' TLS peers: a test CA made at run time (EC P-256) and a server
// certificate it signs, valid for "localhost" and 127.0.0.1. Nothing here is ever trusted outside
// a test: the CA is written to a file the test names and that the client under test is pointed at.

#include <filesystem>
#include <string>

namespace dorvant::fakes {

struct FakePem {
  std::string cert;  // the server certificate, PEM
  std::string key;   // its private key, PEM
};

// A fresh test CA (written to `ca_file`) and a server certificate signed by it.
FakePem make_server_certificates(const std::filesystem::path& ca_file);

}  // namespace dorvant::fakes
