// One client connection: reads requests (with the limits and time-outs of the settings), hands
// each to the worker pool, writes the answer, and waits for the next one without holding a
// thread. A request whose body is not all there with its header is let in (or refused) on its
// header first, and only then is its body read. Every member is used on the connection's
// strand, except request_, response_, admission_, target_ and queued_ (and parser_'s header
// while admitting_), which the worker owns between the post to the pool and the post back.
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>
#include <algorithm>
#include <cstring>
#include <optional>
#ifndef VELMORA_NO_TLS
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#endif

#include "http/http_date.h"
#include "http/http_runtime.h"
#include "http/request_line.h"
#include "util/reply_buffers.h"

namespace velmora::http {

using namespace velmora::util;

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

constexpr size_t kReadChunk = 2048;
constexpr size_t kBodyChunk = 64 * 1024;
constexpr size_t kDrainChunk = 16 * 1024;
constexpr uint64_t kDrainLimit = 256 * 1024;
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
using HoldTimer = net::basic_waitable_timer<std::chrono::steady_clock,
                                            net::wait_traits<std::chrono::steady_clock>,
                                            ConnectionSocket::executor_type>;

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
    // gauges and the body budget here.
    if (queued_) runtime_.metrics.queued.Sub();
    if (inProgress_) runtime_.metrics.inProgress.Sub();
    ReleaseBody();
    runtime_.metrics.received.Add(received_);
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

  // Worker thread: the admission of a request whose body is still to come (parser_'s header,
  // untouched by the strand until the post back), or a whole request (request_).
  void Run() override {
    if (admitting_) {
      const bool admitted =
          runtime_.pipeline.HandleHeader(parser_->get(), remoteIp_, response_, admission_);
      net::post(stream_.get_executor(),
                [self = this->shared_from_this(), admitted] { self->OnAdmitted(admitted); });
      return;
    }
    if (queued_) {
      queued_ = false;
      runtime_.metrics.queued.Sub();
    }
    runtime_.pipeline.Handle(request_, remoteIp_, response_, target_, &admission_);
    net::post(stream_.get_executor(), [self = this->shared_from_this()] {
      self->WriteWhenDue(std::exchange(self->target_.holdAnswer, std::chrono::milliseconds(0)));
    });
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
    if (buffer_.size() > 0) return StartRequest();  // the next request is already here
    Lowest().expires_after(std::chrono::milliseconds(Settings().idle_timeout_ms));
    stream_.async_read_some(buffer_.prepare(kReadChunk),
                            [self = this->shared_from_this()](beast::error_code ec, size_t n) {
                              if (ec) return self->CloseNow();
                              self->received_ += n;
                              self->buffer_.commit(n);
                              self->StartRequest();
                            });
  }

  void StartRequest() {
    phase_ = Phase::Reading;
    parser_.emplace();
    parser_->header_limit(Settings().max_header_bytes);
    parser_->body_limit(Settings().max_body_bytes);
    lineMended_ = false;
    headerTimed_ = false;
    ContinueHeader();
  }

  // The header block, parsed from the buffer as far as it goes. The header, and usually the
  // whole request, came with the first read: parsed here, it takes no further turn through the
  // I/O loop (nor a timer). The request line is mended first (see request_line.h), once it is
  // all in the buffer and before the parser sees any of it.
  void ContinueHeader() {
    if (!lineMended_) {
      if (!MendRequestLine()) {
        if (buffer_.size() >= Settings().max_header_bytes)
          return Reply(431, "Request header fields too large.");
        return ReadHeaderPiece();
      }
      lineMended_ = true;
    }
    beast::error_code ec;
    while (buffer_.size() > 0 && !parser_->is_header_done()) {
      const size_t used = parser_->put(buffer_.data(), ec);
      buffer_.consume(used);
      if (ec == http::error::need_more) {
        ec = {};
        break;
      }
      if (ec) return OnReadError(ec);
      if (used == 0) break;
    }
    if (parser_->is_header_done()) return OnHeader();
    ReadHeaderPiece();
  }

  void ReadHeaderPiece() {
    // The whole header block within the read time-out, counted from its first byte.
    if (!headerTimed_) {
      headerTimed_ = true;
      Lowest().expires_after(std::chrono::milliseconds(Settings().read_timeout_ms));
    }
    stream_.async_read_some(buffer_.prepare(kReadChunk),
                            [self = this->shared_from_this()](beast::error_code ec, size_t n) {
                              if (ec) return self->OnReadError(ec);
                              self->received_ += n;
                              self->buffer_.commit(n);
                              self->ContinueHeader();
                            });
  }

  // Rewrites the request line at the front of the buffer when it needs it; false while the
  // line is not all there. Only the line moves: what follows it in the buffer (its headers,
  // pipelined requests) stays as it came.
  bool MendRequestLine() {
    auto* bytes = static_cast<char*>(buffer_.data().data());
    const size_t size = buffer_.size();
    const size_t scan = std::min<size_t>(size, Settings().max_header_bytes);
    const auto* newline = static_cast<const char*>(std::memchr(bytes, '\n', scan));
    if (!newline) return false;
    size_t length = static_cast<size_t>(newline - bytes);
    if (length > 0 && bytes[length - 1] == '\r') --length;
    std::string line;
    if (!NormalizeRequestLine(std::string_view(bytes, length), line)) return true;
    if (line.size() > length) {
      const size_t grow = line.size() - length;
      buffer_.prepare(grow);
      buffer_.commit(grow);
      bytes = static_cast<char*>(buffer_.data().data());
      std::memmove(bytes + line.size(), bytes + length, size - length);
      std::memcpy(bytes, line.data(), line.size());
    } else {
      const size_t shrink = length - line.size();
      std::memcpy(bytes + shrink, line.data(), line.size());
      buffer_.consume(shrink);
    }
    return true;
  }

  void OnHeader() {
    // Whatever of the body came with the header (a few kB at most) is taken at once.
    beast::error_code ec;
    ParseBuffered(ec);
    if (ec) return OnReadError(ec);
    if (parser_->is_done()) return OnRequest();

    // The body is still to come. Verbs the transport answers itself are answered now, without
    // it; any other request is first let in or refused on its header, on a worker thread (the
    // authentication hook may block), and its body is read only once it was let in.
    Lowest().expires_never();
    if (runtime_.pipeline.HandleInline(parser_->get(), response_)) {
      closeAfterResponse_ = true;
      return AnswerOnHeader();
    }
    admitting_ = true;
    if (!runtime_.Pool().TryPost(this->shared_from_this())) {
      admitting_ = false;
      return Reply(503, "Server busy.");
    }
  }

  void OnAdmitted(bool admitted) {
    admitting_ = false;
    if (phase_ == Phase::Closed) return;
    if (!admitted) {
      // The answer goes out without the body, which is never read: the connection closes.
      closeAfterResponse_ = true;
      return AnswerOnHeader();
    }
    // Within the budget of bodies in flight, for the whole announced length; a chunked body
    // is charged as it grows (ReadBody).
    const auto length = parser_->content_length();
    if (length && !ChargeBody(*length)) return OverBudget();
    // Let in and within the budget, a body of known length gets its whole length in one
    // allocation: growing it would copy it and, for a moment, hold it twice, past the budget.
    // Its pages become resident only as its bytes arrive.
    if (length) parser_->get().body().reserve(static_cast<size_t>(*length));
    bodyStart_ = std::chrono::steady_clock::now();
    bodyReceived_ = 0;
    const auto& header = parser_->get();
    auto expect = header.find(http::field::expect);
    if (expect != header.end() && beast::iequals(expect->value(), "100-continue")) {
      net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                       [self = this->shared_from_this()](beast::error_code e, size_t) {
                         if (e) return self->CloseNow();
                         self->ReadBody();
                       });
      return;
    }
    ReadBody();
  }

  // An answer decided on the header alone (response_ is filled). The client may send the
  // body anyway; no more than a little of it is read and thrown away before the close.
  void AnswerOnHeader() {
    drainLimit_ = kDrainLimit;
    request_ = parser_->release();
    parser_.reset();
    WriteWhenDue(std::exchange(admission_.holdAnswer, std::chrono::milliseconds(0)));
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

  // The body in pieces, each bounded by the read time-out, and the whole at the minimum
  // rate once the grace period has passed: a large upload on a slow link goes through as long
  // as it keeps moving at that rate.
  void ReadBody() {
    beast::error_code ec;
    ParseBuffered(ec);
    if (ec) return OnReadError(ec);
    if (!ChargeBody(parser_->get().body().capacity())) return OverBudget();
    if (parser_->is_done()) return OnRequest();
    if (TooSlow()) return Reply(408, "Request body too slow.");
    Lowest().expires_after(std::chrono::milliseconds(Settings().read_timeout_ms));
    stream_.async_read_some(buffer_.prepare(kBodyChunk),
                            [self = this->shared_from_this()](beast::error_code error, size_t n) {
                              if (error) return self->OnReadError(error);
                              self->received_ += n;
                              self->bodyReceived_ += n;
                              self->buffer_.commit(n);
                              self->ReadBody();
                            });
  }

  bool TooSlow() const {
    const uint32_t rate = Settings().body_min_rate;
    if (rate == 0) return false;
    const auto elapsed = std::chrono::steady_clock::now() - bodyStart_;
    if (elapsed < std::chrono::milliseconds(Settings().body_grace_ms)) return false;
    return static_cast<double>(bodyReceived_) <
           static_cast<double>(rate) * std::chrono::duration<double>(elapsed).count();
  }

  // Takes the body budget for a body of `bytes` for this request; false when it does not fit.
  // A body counts twice: its bytes, and the values the pipeline parses from them (a JSON text
  // of 60 MB is a 60 MB string once parsed), which live together while the request is served.
  bool ChargeBody(uint64_t bytes) {
    const uint64_t total = 2 * bytes;
    if (total <= charged_) return true;
    if (!runtime_.ReserveBody(total - charged_)) return false;
    charged_ = total;
    return true;
  }

  void ReleaseBody() {
    if (charged_ == 0) return;
    runtime_.ReleaseBody(charged_);
    charged_ = 0;
  }

  void OverBudget() { Reply(503, "Server busy: too many request bodies at once.", true); }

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
  void Reply(unsigned status, std::string_view message, bool retryLater = false) {
    parser_.reset();
    request_ = {};
    response_ = {};
    admission_ = {};
    ReleaseBody();
    RequestPipeline::ErrorResponse(response_, status, message);
    if (retryLater) response_.set(http::field::retry_after, "1");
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
    if (charged_ != 0) {
      // The answer is built: the body and what was parsed from it are no longer needed, and
      // their budget goes back before a slow client takes the answer.
      std::string().swap(request_.body());
      ReleaseBody();
    }
    Count();
    response_.version(request_.version() == 10 ? 10 : 11);
    response_.keep_alive(request_.keep_alive() && !closeAfterResponse_ && !runtime_.Stopping());
    response_.set(http::field::date, HttpDate());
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

  // An answer the pipeline holds back (a login being slowed) waits on a timer of the
  // connection, not in a worker; closing the connection cancels the wait.
  void WriteWhenDue(std::chrono::milliseconds hold) {
    if (hold.count() <= 0) return Write();
    holdTimer_.emplace(stream_.get_executor());
    holdTimer_->expires_after(hold);
    holdTimer_->async_wait([self = this->shared_from_this()](beast::error_code ec) {
      if (ec || self->phase_ == Phase::Closed) return;
      self->Write();
    });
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
    ReleaseBody();
    if (admission_.decided) admission_ = {};
    if (ec) return CloseNow();
    if (!response_.keep_alive()) return CloseGracefully();
    request_ = {};
    response_ = {};
    if (buffer_.size() == 0) buffer_.shrink_to_fit();  // idle connections keep no buffer
    WaitRequest();
  }

  // Half-closes and reads what the client still sends (a refused body) for a short while (and
  // for a request refused on its header, up to a few hundred kB), so that closing does not
  // reset the connection before the client has read the answer; what is read here is thrown
  // away.
  void CloseGracefully() {
    phase_ = Phase::Closed;
    if constexpr (kTls) {
      CloseNow();
    } else {
      beast::error_code ignored;
      Lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
      buffer_.clear();
      Lowest().expires_after(kDrainTime);
      Drain(0);
    }
  }

  void Drain(uint64_t drained) {
    if (drained >= drainLimit_) return CloseNow();
    Lowest().async_read_some(
        buffer_.prepare(kDrainChunk),
        [self = this->shared_from_this(), drained](beast::error_code ec, size_t n) {
          if (ec) return self->CloseNow();
          self->received_ += n;
          self->Drain(drained + n);
        });
  }

  void CloseNow() {
    phase_ = Phase::Closed;
    if (holdTimer_) holdTimer_->cancel();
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
  bool lineMended_ = false;   // the request line is in the parser's form
  bool headerTimed_ = false;  // the header's read time-out is running
  bool admitting_ = false;    // the worker has the header (Run admits it)
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<RequestBody>> parser_;
  HttpRequest request_;
  HttpResponse response_;
  RequestPipeline::Admission admission_;
  RequestPipeline::Target target_;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point bodyStart_;
  uint64_t bodyReceived_ = 0;         // body bytes read from the socket since bodyStart_
  uint64_t charged_ = 0;              // of the body budget, held by this request
  uint64_t received_ = 0;             // bytes read from the socket, for the metrics
  uint64_t drainLimit_ = UINT64_MAX;  // what CloseGracefully may read
  bool inProgress_ = false;           // counted in the in-progress gauge
  bool queued_ = false;               // counted in the queued gauge
  std::optional<http::response_serializer<http::string_body>> serializer_;
  std::optional<HoldTimer> holdTimer_;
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

}  // namespace velmora::http
