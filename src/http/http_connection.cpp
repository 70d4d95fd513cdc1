// One client connection: reads requests (with the limits and time-outs of the settings), hands
// each to the worker pool, writes the answer, and waits for the next one without holding a
// thread. Every member is used on the connection's strand, except request_, response_, target_
// and queued_, which the worker owns between the post to the pool and the post back.
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>
#include <optional>
#ifndef VELMORA_NO_TLS
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#endif

#include "http/http_runtime.h"
#include "util/reply_buffers.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

constexpr size_t kReadChunk = 2048;
constexpr size_t kDrainChunk = 16 * 1024;
constexpr auto kDrainTime = std::chrono::seconds(1);
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

std::string PeerAddress(const ConnectionSocket& socket) {
  boost::system::error_code ec;
  auto endpoint = socket.remote_endpoint(ec);
  if (ec) return {};
  auto address = endpoint.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6()).to_string();
  }
  return address.to_string();
}

using PlainStream = beast::basic_stream<tcp, ConnectionSocket::executor_type>;

template <class Stream>
class HttpConnection final : public WorkerTask,
                             public ConnectionControl,
                             public std::enable_shared_from_this<HttpConnection<Stream>> {
  static constexpr bool kTls = !std::is_same_v<Stream, PlainStream>;

 public:
  template <class... Args>
  HttpConnection(HttpRuntime& runtime, std::string remoteIp, Args&&... args)
      : runtime_(runtime), remoteIp_(std::move(remoteIp)), stream_(std::forward<Args>(args)...) {}

  ~HttpConnection() override {
    // A request whose answer was never written (closed while busy, runtime stopped) leaves the
    // gauges here.
    if (queued_) runtime_.metrics.queued.Sub();
    if (inProgress_) runtime_.metrics.inProgress.Sub();
    if (id_ != 0) runtime_.Unregister(id_);
  }

  void Start() {
    id_ = runtime_.Register(this->weak_from_this());
    net::dispatch(stream_.get_executor(), [self = this->shared_from_this()] { self->Begin(); });
  }

  void StopWhenIdle() override {
    net::post(stream_.get_executor(), [self = this->shared_from_this()] {
      self->closeAfterResponse_ = true;
      if (self->phase_ == Phase::Idle) self->CloseNow();
    });
  }

  void ForceClose() override {
    net::post(stream_.get_executor(), [self = this->shared_from_this()] { self->CloseNow(); });
  }

  // Worker thread.
  void Run() override {
    if (queued_) {
      queued_ = false;
      runtime_.metrics.queued.Sub();
    }
    runtime_.pipeline.Handle(request_, remoteIp_, response_, target_);
    net::post(stream_.get_executor(), [self = this->shared_from_this()] { self->Write(); });
  }

 private:
  enum class Phase { Idle, Reading, Busy, Closed };

  PlainStream& Lowest() { return beast::get_lowest_layer(stream_); }
  const HttpSettings& Settings() const { return runtime_.settings; }

  void Begin() {
#ifndef VELMORA_NO_TLS
    if constexpr (kTls) {
      phase_ = Phase::Reading;
      Lowest().expires_after(std::chrono::milliseconds(Settings().read_timeout_ms));
      stream_.async_handshake(net::ssl::stream_base::server,
                              [self = this->shared_from_this()](beast::error_code ec) {
                                if (ec) return self->CloseNow();
                                self->WaitRequest();
                              });
      return;
    }
#endif
    beast::error_code ignored;
    Lowest().socket().non_blocking(true, ignored);
    WaitRequest();
  }

  // Between requests: no parser, no thread, only the idle time-out.
  void WaitRequest() {
    phase_ = Phase::Idle;
    if (closeAfterResponse_ || runtime_.Stopping()) return CloseNow();
    if (buffer_.size() > 0) return ReadHeader();  // the next request is already here
    Lowest().expires_after(std::chrono::milliseconds(Settings().idle_timeout_ms));
    stream_.async_read_some(buffer_.prepare(kReadChunk),
                            [self = this->shared_from_this()](beast::error_code ec, size_t n) {
                              if (ec) return self->CloseNow();
                              self->buffer_.commit(n);
                              self->ReadHeader();
                            });
  }

  void ReadHeader() {
    phase_ = Phase::Reading;
    parser_.emplace();
    parser_->header_limit(Settings().max_header_bytes);
    parser_->body_limit(Settings().max_body_bytes);
    // The header, and usually the whole request, came with the first read: parsed here, it
    // takes no further turn through the I/O loop (nor a timer).
    beast::error_code ec;
    ParseBuffered(ec);
    if (ec) return OnReadError(ec);
    if (parser_->is_header_done()) return OnHeader(ec);
    Lowest().expires_after(std::chrono::milliseconds(Settings().read_timeout_ms));
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = this->shared_from_this()](beast::error_code ec, size_t) { self->OnHeader(ec); });
  }

  void OnHeader(beast::error_code ec) {
    if (ec) return OnReadError(ec);
    const auto& header = parser_->get();
    auto expect = header.find(http::field::expect);
    if (expect != header.end() && beast::iequals(expect->value(), "100-continue") &&
        !parser_->is_done()) {
      net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                       [self = this->shared_from_this()](beast::error_code e, size_t) {
                         if (e) return self->CloseNow();
                         self->ReadBody();
                       });
      return;
    }
    ReadBody();
  }

  // Feeds what the buffer holds to the parser, as far as it goes; ec is a parse error or a
  // limit, never "need more".
  void ParseBuffered(beast::error_code& ec) {
    while (buffer_.size() > 0 && !parser_->is_done()) {
      const size_t used = parser_->put(buffer_.data(), ec);
      buffer_.consume(used);
      if (ec == http::error::need_more) {
        ec = {};
        return;
      }
      if (ec || used == 0) return;
    }
  }

  // The body in pieces, each bounded by the read time-out: a large upload on a slow link
  // goes through as long as it keeps moving.
  void ReadBody() {
    beast::error_code ec;
    ParseBuffered(ec);
    if (ec) return OnReadError(ec);
    if (parser_->is_done()) return OnRequest();
    Lowest().expires_after(std::chrono::milliseconds(Settings().read_timeout_ms));
    http::async_read_some(stream_, buffer_, *parser_,
                          [self = this->shared_from_this()](beast::error_code ec, size_t) {
                            if (ec) return self->OnReadError(ec);
                            self->ReadBody();
                          });
  }

  void OnReadError(beast::error_code ec) {
    if (ec == http::error::header_limit) return Reply(431, "Request header fields too large.");
    if (ec == http::error::body_limit) return Reply(413, "Request body too large.");
    const bool malformed =
        ec.category() == http::make_error_code(http::error::bad_target).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message &&
        ec != http::error::short_read;
    if (malformed) return Reply(400, "Bad request.");
    // Gone, too slow (read time-out), or a transport failure: nobody to answer.
    CloseNow();
  }

  // An answer of the transport itself, after which the connection closes.
  void Reply(unsigned status, std::string_view message) {
    parser_.reset();
    request_ = {};
    response_ = {};
    RequestPipeline::ErrorResponse(response_, status, message);
    closeAfterResponse_ = true;
    Write();
  }

  void OnRequest() {
    Lowest().expires_never();
    request_ = parser_->release();
    parser_.reset();
    phase_ = Phase::Busy;
    started_ = std::chrono::steady_clock::now();
    inProgress_ = true;
    runtime_.metrics.inProgress.Add();
    if (runtime_.pipeline.HandleInline(request_, response_)) return Write();
    queued_ = true;
    runtime_.metrics.queued.Add();
    if (!runtime_.Pool().TryPost(this->shared_from_this())) {
      queued_ = false;
      runtime_.metrics.queued.Sub();
      response_ = {};
      RequestPipeline::ErrorResponse(response_, 503, "Server busy.");
      closeAfterResponse_ = true;
      Write();
    }
  }

  void Write() {
    phase_ = Phase::Busy;
    Count();
    response_.version(request_.version() == 10 ? 10 : 11);
    response_.keep_alive(request_.keep_alive() && !closeAfterResponse_ && !runtime_.Stopping());
    serializer_.emplace(response_);
    if constexpr (!kTls) {
      // Most answers fit in the socket's send buffer: written here, they need no turn through
      // the I/O loop and no write timer. The socket is non-blocking (see Begin): what does not
      // fit goes out asynchronously.
      beast::error_code ec;
      while (!ec && !serializer_->is_done()) http::write_some(stream_, *serializer_, ec);
      if (ec != net::error::would_block && ec != net::error::try_again) {
        if (buffer_.size() == 0) return OnWrite(ec);
        // A pipelined request is waiting; answered from here, a long run of requests the
        // transport answers itself would nest one call deeper each.
        net::post(stream_.get_executor(),
                  [self = this->shared_from_this(), ec] { self->OnWrite(ec); });
        return;
      }
    }
    WriteSome();
  }

  // The answer about to be written, in the request counters.
  void Count() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    runtime_.metrics.Answered(target_.serverClass, target_.method, response_.result_int(),
                              inProgress_, seconds);
    if (inProgress_) {
      inProgress_ = false;
      runtime_.metrics.inProgress.Sub();
    }
    target_ = {};
  }

  // Header and body go out together; a large body in as many writes as the socket needs, each
  // bounded by the write time-out.
  void WriteSome() {
    Lowest().expires_after(std::chrono::milliseconds(Settings().write_timeout_ms));
    http::async_write_some(stream_, *serializer_,
                           [self = this->shared_from_this()](beast::error_code ec, size_t) {
                             if (ec || self->serializer_->is_done()) return self->OnWrite(ec);
                             self->WriteSome();
                           });
  }

  void OnWrite(beast::error_code ec) {
    serializer_.reset();
    replybuffers::GiveBack(std::move(response_.body()));
    if (ec) return CloseNow();
    if (!response_.keep_alive()) return CloseGracefully();
    request_ = {};
    response_ = {};
    if (buffer_.size() == 0) buffer_.shrink_to_fit();  // idle connections keep no buffer
    WaitRequest();
  }

  // Half-closes and reads what the client still sends (a refused body) for a short while, so
  // that closing does not reset the connection before the client has read the answer.
  void CloseGracefully() {
    phase_ = Phase::Closed;
    if constexpr (kTls) {
      CloseNow();
    } else {
      beast::error_code ignored;
      Lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
      buffer_.clear();
      Lowest().expires_after(kDrainTime);
      Drain();
    }
  }

  void Drain() {
    Lowest().async_read_some(buffer_.prepare(kDrainChunk),
                             [self = this->shared_from_this()](beast::error_code ec, size_t) {
                               if (ec) return self->CloseNow();
                               self->Drain();
                             });
  }

  void CloseNow() {
    phase_ = Phase::Closed;
    beast::error_code ignored;
    Lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
    Lowest().close();
  }

  HttpRuntime& runtime_;
  const std::string remoteIp_;
  Stream stream_;
  uint64_t id_ = 0;
  Phase phase_ = Phase::Idle;
  bool closeAfterResponse_ = false;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<RequestBody>> parser_;
  HttpRequest request_;
  HttpResponse response_;
  RequestPipeline::Target target_;
  std::chrono::steady_clock::time_point started_;
  bool inProgress_ = false;  // counted in the in-progress gauge
  bool queued_ = false;      // counted in the queued gauge
  std::optional<http::response_serializer<http::string_body>> serializer_;
};

}  // namespace

void StartConnection(HttpRuntime& runtime, ConnectionSocket socket) {
  std::string remoteIp = PeerAddress(socket);
#ifndef VELMORA_NO_TLS
  if (runtime.tls) {
    using TlsStream = beast::ssl_stream<PlainStream>;
    std::make_shared<HttpConnection<TlsStream>>(runtime, std::move(remoteIp), std::move(socket),
                                                *runtime.tls)
        ->Start();
    return;
  }
#endif
  std::make_shared<HttpConnection<PlainStream>>(runtime, std::move(remoteIp), std::move(socket))
      ->Start();
}
