#pragma once
// Settings of the HTTP transport. A running server keeps the copy it was started with; changes
// take effect at the next Start (or Restart).
#include <cstdint>
#include <string>

namespace velmora::http {
struct HttpSettings {
  // Listening. Port 0 asks the system for a free port (see HttpServer::Port). An empty
  // bind_address listens on every interface, IPv6 and IPv4 alike.
  uint16_t port = 8080;
  std::string bind_address;

  // Address layout: /{mount}{ds_context}{rest_context}{Class}/{Method}/{p1}/.../
  // Each part is kept without a leading '/' and with a trailing one (empty mount = none).
  std::string mount;
  std::string ds_context = "datasnap/";
  std::string rest_context = "rest/";

  // Sessions end this long after their last request; 0 or less never expires them.
  int64_t session_timeout = 600000;  // ms

  // Threads: I/O threads only move bytes; workers run hooks and server methods, which may
  // block on databases. Requests beyond worker_threads wait in a queue of worker_queue_limit
  // entries; past that they are answered 503.
  int io_threads = 2;
  int worker_threads = 16;
  int worker_queue_limit = 1024;

  // Limits. A body larger than max_body_bytes gets 413, a header block larger than
  // max_header_bytes gets 431, a connection beyond max_connections gets 503; each then closes.
  uint64_t max_body_bytes = 64ull * 1024 * 1024;
  uint32_t max_header_bytes = 16 * 1024;
  int max_connections = 20000;

  // Bodies are read only once their request was let in (session or credentials), and the
  // bodies of all requests being read or served at once hold at most body_budget_bytes, each
  // counted twice (its bytes and the values parsed from them): a request whose body does not
  // fit (its announced length, or a chunked body as it grows) gets 503 with Retry-After and the
  // connection closes. Bodies that came whole with their header (a few kB) are not counted.
  uint64_t body_budget_bytes = 256ull * 1024 * 1024;

  // A body must keep an average of body_min_rate bytes a second, counted from its first
  // byte, once body_grace_ms have passed; a slower one gets 408 and the connection closes.
  // body_min_rate 0: no minimum (the read time-out below still applies).
  int64_t body_grace_ms = 10000;
  uint32_t body_min_rate = 1024;

  // Time-outs (ms). read: the request's header block once its first byte arrived, then each
  // piece of its body (a body that stops moving for that long); write: each piece of a
  // response; idle: a keep-alive connection waiting for its next request. TLS handshakes
  // use read.
  int64_t read_timeout_ms = 30000;
  int64_t write_timeout_ms = 30000;
  int64_t idle_timeout_ms = 120000;

  // Stop waits this long for requests in progress before it closes their connections.
  int64_t stop_timeout_ms = 5000;

  // How often the server itself ends sessions whose time-out passed (0 = only when asked).
  int64_t session_sweep_ms = 1000;

  // The monitoring listener (health, readiness, metrics; see MonitorServer): plain HTTP on its
  // own address, separate from the one above so it keeps answering while the server is stopped
  // or paused. A negative port leaves it off; 0 asks the system for a free port.
  std::string monitor_address = "127.0.0.1";
  int monitor_port = -1;

  // HTTPS when both are set (PEM files: certificate chain and private key); HTTP otherwise.
  std::string certificate_file;
  std::string private_key_file;

  bool Tls() const { return !certificate_file.empty() && !private_key_file.empty(); }
};

}  // namespace velmora::http
