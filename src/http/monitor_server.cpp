/*
 * Answers plain GET requests from a fixed table of paths, one request per connection. An accept
 * loop on the single I/O thread makes a connection object for each socket; that object reads the
 * request, finds its route and hands itself to a worker, which runs the handler and posts back to
 * the I/O thread for the write and the close. All that belongs to one run lives in one object,
 * which Start builds in full before keeping it and Stop destroys. The route table outlives the run
 * and is read without a lock, so it may change only while nothing runs.
 */
#include "http/monitor_server.h"
#include "http/listener.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "http/http_date.h"
#include "http/worker_pool.h"

namespace velmora::http {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

constexpr auto kReadTimeout = std::chrono::seconds(10);
constexpr auto kWriteTimeout = std::chrono::seconds(10);
constexpr int kWorkers = 2;
constexpr int kQueueLimit = 64;
constexpr uint32_t kHeaderLimit = 8 * 1024;
constexpr uint64_t kBodyLimit = 8 * 1024;

using Routes = std::map<std::string, MonitorHandler>;

// One request: read, answer (the handler on a worker), close. Used on the I/O thread, except
// reply_, which the worker fills between the post to the pool and the post back.
class MonitorConnection final : public WorkerTask,
                                public std::enable_shared_from_this<MonitorConnection> {
 public:
  // Pending callbacks hold the connection through shared_from_this, so it must already be owned by
  // a shared_ptr when Start is called; it is destroyed when the last callback lets go.
  MonitorConnection(tcp::socket socket, const Routes& routes, WorkerPool& pool)
      : stream_(std::move(socket)), routes_(routes), pool_(pool) {
    parser_.header_limit(kHeaderLimit);
    parser_.body_limit(kBodyLimit);
  }

  void Start() {
    // Set once for the whole request, so a client that sends its bytes slowly still has ten
    // seconds in total.
    stream_.expires_after(kReadTimeout);
    http::async_read(
        stream_, buffer_, parser_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  // Worker thread.
  void Run() override {
    // Whatever the handler throws becomes a 500 reply, so the client still gets an answer and
    // nothing escapes into the pool.
    try {
      reply_ = handler_();
    } catch (const std::exception& e) {
      reply_ = MonitorReply{500, kMonitorTextType, e.what()};
    } catch (...) {
      reply_ = MonitorReply{500, kMonitorTextType, "error"};
    }
    // The stream belongs to the I/O thread, so the worker only posts; the post also makes the
    // finished reply_ visible there.
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->Write(); });
  }

 private:
  void OnRead(beast::error_code ec) {
    if (ec) {
      // Only an oversized request gets an answer; after a timeout, a disconnect or malformed input
      // the connection is just closed.
      if (ec == http::error::header_limit || ec == http::error::body_limit)
        return Answer({413, kMonitorTextType, "too large"});
      return Close();
    }
    const auto& request = parser_.get();
    if (request.method() != http::verb::get) {
      // Write adds its fields to this same response_ without clearing it, so the Allow field set
      // here is sent with the 405.
      response_.set(http::field::allow, "GET");
      return Answer({405, kMonitorTextType, "method not allowed"});
    }
    std::string_view target = request.target();
    // Without a '?' find gives npos and substr keeps the whole target; "/health?x=1" gives
    // "/health".
    const std::string path(target.substr(0, target.find('?')));
    const auto route = routes_.find(path);
    if (route == routes_.end()) return Answer({404, kMonitorTextType, "not found"});
    handler_ = route->second;
    // handler_ is set before this post because the worker may start at once. After a successful
    // post reply_ is the worker's, so only a refused post may answer from here.
    if (!pool_.TryPost(shared_from_this())) Answer({503, kMonitorTextType, "busy"});
  }

  void Answer(MonitorReply reply) {
    reply_ = std::move(reply);
    Write();
  }

  void Write() {
    response_.result(reply_.status);
    response_.version(11);
    response_.set(http::field::content_type, reply_.contentType);
    response_.set(http::field::cache_control, "no-store");
    response_.set(http::field::date, HttpDate());
    response_.keep_alive(false);
    response_.body() = std::move(reply_.body);
    // Works out Content-Length from the body, so it has to follow the move of the body.
    response_.prepare_payload();
    // The read deadline would otherwise still count, and a handler slower than that would leave it
    // already past.
    stream_.expires_after(kWriteTimeout);
    http::async_write(stream_, response_,
                      [self = shared_from_this()](beast::error_code, size_t) { self->Close(); });
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  const Routes& routes_;
  WorkerPool& pool_;
  beast::flat_buffer buffer_;
  http::request_parser<http::string_body> parser_;
  http::response<http::string_body> response_;
  MonitorHandler handler_;
  MonitorReply reply_;
};

}  // namespace

struct MonitorServer::Run {
  explicit Run(const Routes& r) : routes(r) {}

  ~Run() {
    if (thread.joinable()) {
      // A pending accept keeps run() going, so without the stop the join would not return.
      ioc.stop();
      thread.join();
    }
    // Handlers in progress finish (they post to the stopped context, which drops the post
    // with the context); the connections go with the context's queued handlers.
    pool.Stop(std::chrono::steady_clock::time_point::max());
    acceptor.reset();
  }

  void Accept() {
    acceptor->async_accept(ioc, [this](boost::system::error_code ec, tcp::socket socket) {
      if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
      if (!ec) {
        boost::system::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        std::make_shared<MonitorConnection>(std::move(socket), routes, pool)->Start();
      }
      Accept();
    });
  }

  // Members are destroyed from the bottom up: the acceptor before its context, and the context,
  // with the connections its queued handlers own, before the pool they refer to.
  const Routes& routes;
  WorkerPool pool{kWorkers, kQueueLimit};
  net::io_context ioc{1};
  std::unique_ptr<tcp::acceptor> acceptor;
  std::thread thread;
  uint16_t port = 0;
};

MonitorServer::MonitorServer() = default;

MonitorServer::~MonitorServer() { Stop(); }

void MonitorServer::Route(std::string path, MonitorHandler handler) {
  if (run_) throw std::logic_error("monitor routes are set before Start");
  routes_[std::move(path)] = std::move(handler);
}

void MonitorServer::Start(const std::string& address, uint16_t port) {
  if (run_) return;
  auto run = std::make_unique<Run>(routes_);
  boost::system::error_code ec;
  const auto ip = net::ip::make_address(address, ec);
  if (ec) throw std::runtime_error("Invalid monitor address \"" + address + "\".");
  const tcp::endpoint endpoint(ip, port);
  run->acceptor = std::make_unique<tcp::acceptor>(run->ioc);
  run->acceptor->open(endpoint.protocol(), ec);
  // Each step runs only if those before it succeeded, so ec keeps the first error for the message
  // below.
  if (!ec) SetListenerAddressUse(*run->acceptor, ec);
  if (!ec) run->acceptor->bind(endpoint, ec);
  if (!ec) run->acceptor->listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    throw std::runtime_error("Cannot listen on " + address + " port " + std::to_string(port) +
                             ": " + ListenErrorText(ec));
  }
  run->port = run->acceptor->local_endpoint().port();
  // The first accept is queued before the thread starts; with no work, run() would return at once
  // and the thread would end.
  run->Accept();
  run->thread = std::thread([r = run.get()] { r->ioc.run(); });
  run_ = std::move(run);
}

void MonitorServer::Stop() { run_.reset(); }

bool MonitorServer::Running() const { return run_ != nullptr; }

uint16_t MonitorServer::Port() const { return run_ ? run_->port : 0; }

}  // namespace velmora::http
