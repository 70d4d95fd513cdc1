#pragma once
// One run of the HTTP server, from Start to Stop: the I/O context and its threads, the
// listening socket, the worker pool and the open connections. A restart builds a new one.
// Internal to the transport (see http_server.h for the public face).
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#ifndef VELMORA_NO_TLS
#include <boost/asio/ssl/context.hpp>
#endif
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "http/http_metrics.h"
#include "http/http_settings.h"
#include "http/request_pipeline.h"
#include "http/worker_pool.h"

namespace velmora::http {
class SessionManager;

// An accepted connection's socket. Its executor is the connection's own strand, named by its
// type so that no handler goes through a type-erased executor.
using ConnectionSocket = boost::asio::ip::tcp::socket::rebind_executor<
    boost::asio::strand<boost::asio::io_context::executor_type>>::other;

// What the runtime may ask of an open connection; both calls are thread-safe (they post to the
// connection's strand).
class ConnectionControl {
 public:
  virtual ~ConnectionControl() = default;
  // Close now if waiting for a request; otherwise close after the current response.
  virtual void StopWhenIdle() = 0;
  virtual void ForceClose() = 0;
};

class HttpRuntime {
 public:
  HttpRuntime(const HttpSettings& settings, SessionManager& sessions, ServerClassRegistry& classes,
              std::shared_ptr<ServerHooks> hooks, HttpMetrics& metrics);
  ~HttpRuntime();
  HttpRuntime(const HttpRuntime&) = delete;
  HttpRuntime& operator=(const HttpRuntime&) = delete;

  // Listens and starts the threads; throws std::runtime_error when it cannot.
  void Start();
  // Stops accepting, lets requests in progress finish until the stop time-out, then closes
  // everything. False when a worker was still busy at the end: the runtime must then be
  // leaked, because that worker still uses it.
  bool Stop();

  uint16_t Port() const { return port_; }
  int OpenConnections() const { return connectionCount_.load(); }
  bool InWorker() const { return pool_ && pool_->InWorker(); }
  size_t QueuedRequests() const { return pool_ ? pool_->Queued() : 0; }

  // Used by connections.
  const HttpSettings settings;
  const RequestPipeline pipeline;
  HttpMetrics& metrics;  // the server's: outlives this run
#ifndef VELMORA_NO_TLS
  std::optional<boost::asio::ssl::context> tls;
#endif
  WorkerPool& Pool() { return *pool_; }
  bool Stopping() const { return stopping_.load(std::memory_order_acquire); }
  uint64_t Register(std::weak_ptr<ConnectionControl> connection);
  void Unregister(uint64_t id);

  // The budget of bodies in flight (settings.body_budget_bytes), any thread: ReserveBody takes
  // `bytes` of it, or nothing and false when they do not fit; ReleaseBody gives them back.
  bool ReserveBody(uint64_t bytes);
  void ReleaseBody(uint64_t bytes) {
    bodyBytes_.fetch_sub(bytes, std::memory_order_relaxed);
    metrics.bodyBytes.Sub(static_cast<int64_t>(bytes));
  }
  uint64_t BodyBytes() const { return bodyBytes_.load(std::memory_order_relaxed); }

 private:
  using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;
  void OpenAcceptor();
  void DoAccept();
  void OnAccept(boost::system::error_code ec, ConnectionSocket socket);
  void Reject(boost::asio::ip::tcp::socket socket);
  void ScheduleSweep();
  std::vector<std::shared_ptr<ConnectionControl>> LiveConnections();
  bool WaitNoConnections(std::chrono::steady_clock::time_point deadline);

  SessionManager& sessions_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connectionCount_{0};
  std::atomic<uint64_t> bodyBytes_{0};
  uint16_t port_ = 0;
  bool acceptFailing_ = false;  // control strand only

  std::mutex connMutex_;
  std::condition_variable connGone_;
  std::unordered_map<uint64_t, std::weak_ptr<ConnectionControl>> connections_;
  uint64_t nextConnection_ = 1;

  std::unique_ptr<WorkerPool> pool_;
  std::vector<std::thread> ioThreads_;
  // I/O objects are destroyed explicitly before the context (see the destructor).
  std::unique_ptr<boost::asio::io_context> ioc_;
  std::optional<Strand> control_;  // acceptor and timers
  // Keeps the I/O threads running while every connection waits for a worker.
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
  std::unique_ptr<boost::asio::steady_timer> sweepTimer_;
  std::unique_ptr<boost::asio::steady_timer> retryTimer_;
};

// Takes over an accepted socket (plain or TLS as the runtime is configured). A build defining
// VELMORA_NO_TLS (Windows, which has no OpenSSL) has no TLS at all: its Start refuses settings
// that ask for HTTPS.
void StartConnection(HttpRuntime& runtime, ConnectionSocket socket);

}  // namespace velmora::http
