#pragma once
// A peer that hangs: a loopback listener that takes every connection and never answers, neither
// a byte of HTTP nor a TLS handshake, so a client waits until its own time limit. `release` ends
// the wait at once: every connection held is closed and new ones are refused.
//
//   fakes::SilentPeer peer;                                 // 127.0.0.1, a free port
//   client against peer.http_url() / peer.https_url() / peer.host_port()
//   peer.wait_until([&] { return peer.connections() == 8; });
//   peer.release();
//
// Every member may be called from any thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace dorvant::fakes {

class SilentPeer {
 public:
  SilentPeer();
  ~SilentPeer();  // releases
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;

  std::uint16_t port() const;
  std::string host_port() const;  // "127.0.0.1:<port>"
  std::string http_url() const;   // "http://127.0.0.1:<port>"
  std::string https_url() const;  // "https://127.0.0.1:<port>"

  // Connections accepted so far, and those held now: accepted and not ended by the client.
  std::size_t connections() const;
  std::size_t held() const;
  // Closes every connection held and the listener: clients waiting see the connection end.
  void release();

  // Polls `done` until it holds or `limit` has passed; its last answer.
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace dorvant::fakes
