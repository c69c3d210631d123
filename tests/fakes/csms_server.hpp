#pragma once
// A charging service of the tests' own, on a loopback port (plain HTTP and WebSocket on the same
// port). The REST side answers what the till asks: GET /health, GET /api/v1/charge-points, the
// transaction list (GET /api/v1/transactions?page&limit, in pages from the sessions the test put),
// POST .../remote-start, .../remote-stop and /api/v1/transactions/<id>/force-stop (each answered
// with the test's reply, "Accepted" by default, held back while the test says so), the routes the
// test adds (`route`, `answer`), and 404 for anything else. Every request is kept, with its
// Content-Type.
// The event stream at /api/v1/notifications/ws greets each connection with {"type":"connected"} and
// then sends what the test pushes; the test can drop every connection, or make the service go
// silent for the connections that follow (nothing read, so pings go unanswered, nothing written).
//
//   fakes::CsmsServer csms;
//   listener against csms.ws_url();  client against csms.base_url()
//   csms.wait_until([&] { return csms.connections() == 1; });
//   csms.push(R"({"type":"TransactionStarted","data":{...}})");
//
// Every member may be called from any thread.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvant::fakes {

struct CsmsRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string authorization;
  std::string body;
  std::optional<std::string> content_type;  // none: the request carried no Content-Type
};

struct CsmsAnswer {
  int status = 200;
  std::string body;
  // Kept back, as the held commands are, until hold_commands(false): the service carries out the
  // request but the till hears nothing in time.
  bool hold = false;
};

using CsmsHandler = std::function<CsmsAnswer(const CsmsRequest&)>;

class CsmsServer {
 public:
  CsmsServer();
  ~CsmsServer();
  CsmsServer(const CsmsServer&) = delete;
  CsmsServer& operator=(const CsmsServer&) = delete;

  // "http://127.0.0.1:<port>" and "ws://127.0.0.1:<port>/api/v1/notifications/ws".
  std::string base_url() const;
  std::string ws_url() const;

  std::vector<CsmsRequest> requests() const;
  // The requests whose target begins with `prefix`.
  std::vector<CsmsRequest> requests_to(const std::string& method, const std::string& prefix) const;

  // The answer (status and body) to the next remote start / remote stop / force stop; "Accepted"
  // with 200 when none is set. A set answer stays until replaced.
  void answer_commands(int status, std::string body);
  // While held, the answers to remote start, remote stop and force stop wait (each request is
  // kept at once, as always); releasing sends those that wait (and those a route held).
  void hold_commands(bool hold);
  // A route of the test's own, tried before the built-in ones; the last one added that matches wins.
  // `path` is matched against the request's path (query left out) segment by segment, and a "*"
  // segment matches any one segment: "/api/v1/charge-points/*/connectors/*/pricing".
  // The handler runs on the server's thread under its lock: it must not call the server back.
  void route(std::string method, std::string path, CsmsHandler handler);
  // The same with a fixed answer.
  void answer(std::string method, std::string path, int status, std::string body);

  // The sessions the transaction list holds (each a whole transaction object), `per_page` a page.
  void set_transactions(std::vector<std::string> transactions, std::size_t per_page = 100);

  // The event streams accepted so far (each connect counts) and those open now.
  int connections() const;
  int open_streams() const;
  // Sends the text to every open stream.
  void push(const std::string& text);
  // Closes every open stream's socket without a close handshake.
  void drop_streams();
  // While silent, streams opened from now on get no greeting, are never read (pings go
  // unanswered) and get nothing pushed.
  void set_silent(bool silent);

  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dorvant::fakes
