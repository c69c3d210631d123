/*
 * Builds a two-step chain in memory with OpenSSL: a self-signed CA first, then a server
 * certificate signed with the CA's key. The server's certificate and key are returned as PEM text,
 * while only the CA's certificate goes to disk. The CA's key is freed at the end, so nothing more
 * can be signed under that CA.
 */
#include "fakes/test_certificates.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <stdexcept>

namespace dorvant::fakes {
namespace {

std::string bio_text(BIO* bio) {
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, which has no terminating zero, so the text is
  // copied by length before the caller frees the BIO.
  const long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(n));
}

void add_extension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
  if (ext == nullptr) throw std::runtime_error("certificate extension refused");
  // X509_add_ext stores a copy, so the extension is still ours to free; -1 appends it.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A null `issuer` makes the certificate self-signed; `signer` must then be `key` itself, otherwise
// the issuer's private key.
X509* make_certificate(EVP_PKEY* key, EVP_PKEY* signer, X509* issuer, const char* common_name, bool ca, long serial) {
  X509* cert = X509_new();
  // The field counts from zero: 2 means X.509 v3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 60L * 60 * 24 * 30);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // "hash" reads the subject's public key and "keyid:always" the issuer's key identifier, so both
  // certificates must be filled in this far.
  X509V3_set_ctx(&ctx, issuer != nullptr ? issuer : cert, cert, nullptr, nullptr, 0);
  if (ca) {
    add_extension(cert, &ctx, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert, &ctx, NID_subject_key_identifier, "hash");
  } else {
    add_extension(cert, &ctx, NID_basic_constraints, "CA:FALSE");
    add_extension(cert, &ctx, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    add_extension(cert, &ctx, NID_ext_key_usage, "serverAuth");
    add_extension(cert, &ctx, NID_authority_key_identifier, "keyid:always");
  }
  if (X509_sign(cert, signer, EVP_sha256()) == 0) throw std::runtime_error("certificate signing failed");
  return cert;
}

}  // namespace

FakePem make_server_certificates(const std::filesystem::path& ca_file) {
  EVP_PKEY* ca_key = EVP_EC_gen("P-256");
  EVP_PKEY* server_key = EVP_EC_gen("P-256");
  X509* ca = make_certificate(ca_key, ca_key, nullptr, "Dorvant test CA", true, 1);
  X509* server = make_certificate(server_key, ca_key, ca, "localhost", false, 2);
  BIO* ca_bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(ca_bio, ca);
  BIO* cert_bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(cert_bio, server);
  BIO* key_bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(key_bio, server_key, nullptr, nullptr, 0, nullptr, nullptr);
  FakePem pem{bio_text(cert_bio), bio_text(key_bio)};
  std::ofstream(ca_file) << bio_text(ca_bio);
  BIO_free(ca_bio);
  BIO_free(cert_bio);
  BIO_free(key_bio);
  X509_free(server);
  X509_free(ca);
  EVP_PKEY_free(server_key);
  EVP_PKEY_free(ca_key);
  return pem;
}

}  // namespace dorvant::fakes
