#include "fakes/update_host.hpp"

#include <sodium.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "fakes/test_certificates.hpp"
#include "shared/types/bytes.hpp"

namespace dorvant::fakes {

namespace update_net = boost::asio;
using UpdateTcp = boost::asio::ip::tcp;

struct UpdateHost::Impl {
  std::filesystem::path ca_file;
  update_net::io_context io;
  update_net::ssl::context tls{update_net::ssl::context::tls_server};
  UpdateTcp::acceptor acceptor{io};
  unsigned short port = 0;
  mutable std::mutex mutex;
  std::condition_variable stopped_cv;
  bool stopping = false;
  std::map<std::string, UpdateHostAnswer> answers;
  std::vector<std::string> paths;
  std::vector<std::thread> connections;
  std::thread accept_thread;

  void serve(std::unique_ptr<update_net::ssl::stream<UpdateTcp::socket>> stream) {
    boost::system::error_code ec;
    stream->handshake(update_net::ssl::stream_base::server, ec);
    if (ec) return;
    update_net::streambuf request;
    update_net::read_until(*stream, request, "\r\n\r\n", ec);
    if (ec) return;
    std::string line(update_net::buffers_begin(request.data()), update_net::buffers_end(request.data()));
    line = line.substr(0, line.find("\r\n"));
    const auto first = line.find(' ');
    const auto second = line.find(' ', first + 1);
    const std::string path = first == std::string::npos ? "" : line.substr(first + 1, second - first - 1);
    UpdateHostAnswer answer{404, "not found"};
    {
      const std::lock_guard lock(mutex);
      paths.push_back(path);
      if (auto it = answers.find(path); it != answers.end()) answer = it->second;
    }
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nConnection: close\r\n";
    if (answer.send_length && answer.status != 204)
      head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    head += "\r\n";
    const std::string body = answer.status == 204 ? std::string() : answer.body.substr(0, answer.break_after);
    update_net::write(*stream, update_net::buffer(head), ec);
    if (!ec && !body.empty()) update_net::write(*stream, update_net::buffer(body), ec);
    if (answer.stall) {
      std::unique_lock lock(mutex);
      stopped_cv.wait(lock, [&] { return stopping; });
      return;
    }
    if (answer.break_after < answer.body.size()) {
      stream->lowest_layer().close(ec);  // cut without a TLS close
      return;
    }
    stream->shutdown(ec);
  }

  void accept_loop() {
    for (;;) {
      UpdateTcp::socket socket(io);
      boost::system::error_code ec;
      acceptor.accept(socket, ec);
      const std::lock_guard lock(mutex);
      if (stopping) return;
      if (ec) continue;
      auto stream = std::make_unique<update_net::ssl::stream<UpdateTcp::socket>>(std::move(socket), tls);
      connections.emplace_back([this, s = std::move(stream)]() mutable { serve(std::move(s)); });
    }
  }
};

UpdateHost::UpdateHost(const std::filesystem::path& folder) : impl_(std::make_unique<Impl>()) {
  impl_->ca_file = folder / "update-ca.pem";
  const auto pem = make_server_certificates(impl_->ca_file);
  impl_->tls.use_certificate_chain(update_net::buffer(pem.cert));
  impl_->tls.use_private_key(update_net::buffer(pem.key), update_net::ssl::context::pem);
  const UpdateTcp::endpoint at(update_net::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(at.protocol());
  impl_->acceptor.set_option(UpdateTcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(at);
  impl_->acceptor.listen();
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->accept_thread = std::thread([this] { impl_->accept_loop(); });
}

UpdateHost::~UpdateHost() {
  {
    const std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->stopped_cv.notify_all();
  // A connection of our own wakes the blocked accept.
  boost::system::error_code ec;
  UpdateTcp::socket wake(impl_->io);
  wake.connect(UpdateTcp::endpoint(update_net::ip::make_address("127.0.0.1"), impl_->port), ec);
  impl_->accept_thread.join();
  for (auto& t : impl_->connections) t.join();
}

std::string UpdateHost::base_url() const { return "https://localhost:" + std::to_string(impl_->port); }
std::filesystem::path UpdateHost::ca_file() const { return impl_->ca_file; }

void UpdateHost::answer(const std::string& path, UpdateHostAnswer answer) {
  const std::lock_guard lock(impl_->mutex);
  impl_->answers[path] = std::move(answer);
}

std::vector<std::string> UpdateHost::requests() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->paths;
}

UpdateSigningKey make_update_signing_key() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
  UpdateSigningKey key;
  crypto_sign_keypair(key.public_key.data(), key.secret_key.data());
  randombytes_buf(key.key_id.data(), key.key_id.size());
  return key;
}

std::string minisign_public_key(const UpdateSigningKey& key) {
  std::string raw = "Ed";
  raw.append(reinterpret_cast<const char*>(key.key_id.data()), key.key_id.size());
  raw.append(reinterpret_cast<const char*>(key.public_key.data()), key.public_key.size());
  const std::string file = "untrusted comment: minisign public key of the tests\n" + types::base64_encode(raw) + "\n";
  return types::base64_encode(file);
}

std::string minisign_signature(const UpdateSigningKey& key, std::string_view content, bool prehashed) {
  std::array<unsigned char, crypto_sign_BYTES> sig{};
  if (prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(content.data()),
                       content.size(), nullptr, 0);
    crypto_sign_detached(sig.data(), nullptr, digest.data(), digest.size(), key.secret_key.data());
  } else {
    crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(content.data()), content.size(),
                         key.secret_key.data());
  }
  std::string raw = prehashed ? "ED" : "Ed";
  raw.append(reinterpret_cast<const char*>(key.key_id.data()), key.key_id.size());
  raw.append(reinterpret_cast<const char*>(sig.data()), sig.size());
  const std::string comment = "timestamp:1766000000\tfile:update.apk";
  std::string signed_comment(reinterpret_cast<const char*>(sig.data()), sig.size());
  signed_comment += comment;
  std::array<unsigned char, crypto_sign_BYTES> global{};
  crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(signed_comment.data()),
                       signed_comment.size(), key.secret_key.data());
  return "untrusted comment: signature from the tests' key\n" + types::base64_encode(raw) +
         "\ntrusted comment: " + comment + "\n" +
         types::base64_encode(std::string_view(reinterpret_cast<const char*>(global.data()), global.size())) + "\n";
}

}  // namespace dorvant::fakes
