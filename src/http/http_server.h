#pragma once
// The HTTP REST server: listens (IPv4 and IPv6, HTTPS when configured), keeps sessions,
// authenticates through the hooks and dispatches calls to the registered server classes.
//
//   HttpServer server;
//   ServerClass echo("TFacadePadrao");
//   echo.Add("EchoString", {ParamKind::Text},
//            [](Invocation& call) { return boost::json::value(call.Text(0)); });
//   server.Classes().Register(std::move(echo));
//   server.SetHooks(std::make_shared<MyHooks>());   // optional
//   HttpSettings settings;  settings.port = 8080;
//   server.SetSettings(settings);
//   server.Start();        // GET /datasnap/rest/TFacadePadrao/EchoString/abc/
//
// Thread rules: Start, Stop and Restart are serialised among themselves and must not be called
// from a request (a hook or a server method): Stop waits for requests. Sessions() and
// Classes() may be used from any thread; they live as long as the server, across restarts.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "http/http_metrics.h"
#include "http/http_settings.h"
#include "http/server_class.h"
#include "http/server_hooks.h"
#include "http/session_manager.h"

namespace velmora::http {
class HttpRuntime;

class HttpServer {
 public:
  HttpServer();
  ~HttpServer();  // stops
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Take effect at the next Start or Restart (the session time-out at once).
  void SetSettings(const HttpSettings& settings);
  HttpSettings Settings() const;
  void SetHooks(std::shared_ptr<ServerHooks> hooks);

  // Listens and serves; throws std::runtime_error (port taken, bad certificate...), leaving
  // the server stopped. Starting a running server does nothing.
  void Start();
  // Stops accepting, lets requests in progress finish (up to stop_timeout_ms), closes every
  // connection. Sessions stay; stopping a stopped server does nothing.
  void Stop();
  // Stop, then Start with the current settings (for instance on another port).
  void Restart();

  // Neither waits for a Start or Stop in progress (hooks and methods may call them).
  bool Running() const { return port_.load() != 0; }
  // The port listened on (the system's choice when the setting is 0); 0 when stopped.
  uint16_t Port() const { return port_.load(); }
  // Diagnostics; these wait while a Start or Stop is in progress.
  int OpenConnections() const;
  size_t QueuedRequests() const;  // requests waiting for a worker thread

  SessionManager& Sessions() { return sessions_; }
  ServerClassRegistry& Classes() { return classes_; }
  // The request counters, across every run of the server (any thread, no wait).
  HttpMetrics& Metrics() { return metrics_; }

 private:
  void StartLocked();
  void StopLocked();

  mutable std::mutex mutex_;
  HttpSettings settings_;
  std::shared_ptr<ServerHooks> hooks_;
  SessionManager sessions_;
  ServerClassRegistry classes_;
  HttpMetrics metrics_;
  std::unique_ptr<HttpRuntime> runtime_;
  std::atomic<uint16_t> port_{0};
};

}  // namespace velmora::http
