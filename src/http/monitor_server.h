#pragma once
// A small plain-HTTP listener for monitoring paths (health, readiness, metrics), independent of
// the HttpServer: its own I/O thread and a few worker threads, so it keeps answering while that
// server is stopped, paused or saturated. No sessions and no login (it is meant for the loopback
// address); only GET; one request per connection. Paths are matched exactly (the query string is
// ignored): a path without a route gets 404, another verb 405.
//
//   MonitorServer monitor;
//   monitor.Route("/health", [] { return MonitorReply{200, kMonitorTextType, "ok"}; });
//   monitor.Start("127.0.0.1", 0);   // monitor.Port() is the port the system chose
//
// Thread rules: Route before Start; Start and Stop from one thread at a time, never from a
// handler. Handlers run on the monitor's worker threads, a few at once, and should be quick;
// Stop waits for those in progress.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace velmora::http {
inline constexpr const char* kMonitorTextType = "text/plain; charset=utf-8";

struct MonitorReply {
  unsigned status = 200;
  std::string contentType = kMonitorTextType;
  std::string body;
};

using MonitorHandler = std::function<MonitorReply()>;

class MonitorServer {
 public:
  MonitorServer();
  ~MonitorServer();  // stops
  MonitorServer(const MonitorServer&) = delete;
  MonitorServer& operator=(const MonitorServer&) = delete;

  void Route(std::string path, MonitorHandler handler);

  // Listens on address:port (port 0: the system's choice); throws std::runtime_error (bad
  // address, port taken), leaving the monitor stopped. Starting a running monitor does nothing.
  void Start(const std::string& address, uint16_t port);
  void Stop();

  bool Running() const;
  // The port listened on; 0 when stopped.
  uint16_t Port() const;

 private:
  struct Run;                                     // one run, from Start to Stop
  std::map<std::string, MonitorHandler> routes_;  // read-only while running
  std::unique_ptr<Run> run_;
};

}  // namespace velmora::http
