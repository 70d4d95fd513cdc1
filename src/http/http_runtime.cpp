#include "http/http_runtime.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <stdexcept>
#include <string>

#include "http/http_date.h"
#include "http/listener.h"
#include "http/session_manager.h"
#include "logging/log.h"
#include "util/reply_buffers.h"

namespace velmora::http {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;

namespace {

constexpr std::string_view kBusyBody = "{\"error\":\"Too many connections.\"}";

std::string BusyResponse() {
  std::string out =
      "HTTP/1.1 503 Service Unavailable\r\n"
      "Content-Type: application/json; charset=UTF-8\r\n"
      "access-control-allow-origin: *\r\n"
      "Connection: close\r\n"
      "Retry-After: 1\r\n"
      "Date: ";
  out += HttpDate();
  out += "\r\nContent-Length: ";
  out += std::to_string(kBusyBody.size());
  out += "\r\n\r\n";
  out += kBusyBody;
  return out;
}

}  // namespace

HttpRuntime::HttpRuntime(const HttpSettings& s, SessionManager& sessions,
                         ServerClassRegistry& classes, std::shared_ptr<ServerHooks> hooks,
                         HttpMetrics& m)
    : settings(s),
      pipeline(s, sessions, classes, std::move(hooks)),
      metrics(m),
      sessions_(sessions) {}

HttpRuntime::~HttpRuntime() {
  if (pool_) pool_->Stop(std::chrono::steady_clock::time_point::max());
  if (ioc_) {
    ioc_->stop();
    for (auto& t : ioThreads_) {
      if (t.joinable()) t.join();
    }
  }
  // Sockets and timers before their context; destroying the context then destroys the
  // handlers still queued, and with them the connections they hold.
  work_.reset();
  acceptor_.reset();
  sweepTimer_.reset();
  retryTimer_.reset();
  control_.reset();
  ioc_.reset();
}

void HttpRuntime::Start() {
  const int ioThreads = std::max(1, settings.io_threads);
  ioc_ = std::make_unique<net::io_context>(ioThreads);
  control_.emplace(net::make_strand(*ioc_));
  work_.emplace(ioc_->get_executor());

  if (settings.Tls()) {
#ifdef VELMORA_NO_TLS
    throw std::runtime_error(
        "HTTPS is not available in this build; use a reverse proxy in front of the server for "
        "HTTPS.");
#else
    try {
      tls.emplace(net::ssl::context::tls_server);
      tls->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                       net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                       net::ssl::context::no_tlsv1_1 | net::ssl::context::single_dh_use);
      tls->use_certificate_chain_file(settings.certificate_file);
      tls->use_private_key_file(settings.private_key_file, net::ssl::context::pem);
    } catch (const std::exception& e) {
      throw std::runtime_error("Cannot load the HTTPS certificate or key: " +
                               std::string(e.what()));
    }
#endif
  }

  OpenAcceptor();
  pool_ = std::make_unique<WorkerPool>(settings.worker_threads, settings.worker_queue_limit);
  sweepTimer_ = std::make_unique<net::steady_timer>(*control_);
  retryTimer_ = std::make_unique<net::steady_timer>(*control_);
  DoAccept();
  ScheduleSweep();
  ioThreads_.reserve(static_cast<std::size_t>(ioThreads));
  for (int i = 0; i < ioThreads; ++i) ioThreads_.emplace_back([this] { ioc_->run(); });
}

void HttpRuntime::OpenAcceptor() {
  acceptor_ = std::make_unique<tcp::acceptor>(*control_);
  boost::system::error_code ec;
  auto listenOn = [&](const tcp::endpoint& endpoint, bool dualStack) {
    ec.clear();
    if (acceptor_->is_open()) acceptor_->close(ec);
    acceptor_->open(endpoint.protocol(), ec);
    if (ec) return false;
    SetListenerAddressUse(*acceptor_, ec);
    if (ec) return false;
    if (endpoint.address().is_v6()) acceptor_->set_option(net::ip::v6_only(!dualStack), ec);
    ec.clear();
    acceptor_->bind(endpoint, ec);
    if (!ec) acceptor_->listen(net::socket_base::max_listen_connections, ec);
    return !ec;
  };

  bool ok;
  if (settings.bind_address.empty()) {
    // One dual-stack socket serves IPv6 and IPv4; hosts without IPv6 fall back to IPv4.
    ok = listenOn(tcp::endpoint(net::ip::address_v6::any(), settings.port), true);
    if (!ok && !PortInUse(ec)) {
      ok = listenOn(tcp::endpoint(net::ip::address_v4::any(), settings.port), false);
    }
  } else {
    const auto address = net::ip::make_address(settings.bind_address, ec);
    if (ec) throw std::runtime_error("Invalid bind address \"" + settings.bind_address + "\".");
    ok = listenOn(tcp::endpoint(address, settings.port), false);
  }
  if (!ok) {
    throw std::runtime_error("Cannot listen on port " + std::to_string(settings.port) + ": " +
                             ListenErrorText(ec));
  }
  port_ = acceptor_->local_endpoint().port();
}

void HttpRuntime::DoAccept() {
  acceptor_->async_accept(net::make_strand(*ioc_),
                          [this](boost::system::error_code ec, ConnectionSocket socket) {
                            OnAccept(ec, std::move(socket));
                          });
}

void HttpRuntime::OnAccept(boost::system::error_code ec, ConnectionSocket socket) {
  if (ec == net::error::operation_aborted || Stopping() || !acceptor_->is_open()) return;
  if (ec) {
    // Out of descriptors and the like: try again shortly instead of spinning; one log line
    // per streak of failures.
    if (!acceptFailing_) GravaLog("Falha ao aceitar conexão HTTP: " + ec.message());
    acceptFailing_ = true;
    retryTimer_->expires_after(std::chrono::milliseconds(50));
    retryTimer_->async_wait([this](boost::system::error_code e) {
      if (!e && !Stopping()) DoAccept();
    });
    return;
  }
  acceptFailing_ = false;
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  if (connectionCount_.load() >= settings.max_connections) {
    Reject(tcp::socket(std::move(socket)));
  } else {
    StartConnection(*this, std::move(socket));
  }
  DoAccept();
}

void HttpRuntime::Reject(tcp::socket socket) {
  auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
  auto answer = std::make_shared<const std::string>(BusyResponse());
  stream->expires_after(std::chrono::seconds(1));
  net::async_write(*stream, net::buffer(*answer),
                   [stream, answer](boost::system::error_code, size_t) {
                     boost::system::error_code e;
                     stream->socket().shutdown(tcp::socket::shutdown_send, e);
                     stream->close();
                   });
}

void HttpRuntime::ScheduleSweep() {
  if (settings.session_sweep_ms <= 0) return;
  sweepTimer_->expires_after(std::chrono::milliseconds(settings.session_sweep_ms));
  sweepTimer_->async_wait([this](boost::system::error_code ec) {
    if (ec || Stopping()) return;
    sessions_.SweepExpired();
    replybuffers::ReleaseIdle();
    ScheduleSweep();
  });
}

bool HttpRuntime::ReserveBody(uint64_t bytes) {
  uint64_t held = bodyBytes_.load(std::memory_order_relaxed);
  do {
    if (bytes > settings.body_budget_bytes || held > settings.body_budget_bytes - bytes)
      return false;
  } while (!bodyBytes_.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
  metrics.bodyBytes.Add(static_cast<int64_t>(bytes));
  return true;
}

uint64_t HttpRuntime::Register(std::weak_ptr<ConnectionControl> connection) {
  std::lock_guard lock(connMutex_);
  const uint64_t id = nextConnection_++;
  connections_.emplace(id, std::move(connection));
  connectionCount_.fetch_add(1);
  return id;
}

void HttpRuntime::Unregister(uint64_t id) {
  std::lock_guard lock(connMutex_);
  if (connections_.erase(id) > 0) connectionCount_.fetch_sub(1);
  if (connections_.empty()) connGone_.notify_all();
}

std::vector<std::shared_ptr<ConnectionControl>> HttpRuntime::LiveConnections() {
  std::vector<std::shared_ptr<ConnectionControl>> live;
  std::lock_guard lock(connMutex_);
  for (auto& [id, weak] : connections_) {
    if (auto c = weak.lock()) live.push_back(std::move(c));
  }
  return live;
}

bool HttpRuntime::WaitNoConnections(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(connMutex_);
  return connGone_.wait_until(lock, deadline, [&] { return connections_.empty(); });
}

bool HttpRuntime::Stop() {
  using namespace std::chrono;
  const auto deadline =
      steady_clock::now() + milliseconds(std::max<int64_t>(0, settings.stop_timeout_ms));
  stopping_.store(true, std::memory_order_release);
  net::post(*control_, [this] {
    boost::system::error_code ec;
    acceptor_->close(ec);
    sweepTimer_->cancel();
    retryTimer_->cancel();
  });
  for (auto& c : LiveConnections()) c->StopWhenIdle();
  if (!WaitNoConnections(deadline)) {
    for (auto& c : LiveConnections()) c->ForceClose();
    WaitNoConnections(steady_clock::now() + milliseconds(500));
  }
  // Queued requests run (their connections are closed, so their answers go nowhere); a
  // worker still busy at the deadline keeps the runtime alive.
  const bool workersDone = pool_->Stop(std::max(deadline, steady_clock::now() + milliseconds(100)));
  work_.reset();
  ioc_->stop();
  for (auto& t : ioThreads_) t.join();
  ioThreads_.clear();
  return workersDone;
}

}  // namespace velmora::http
