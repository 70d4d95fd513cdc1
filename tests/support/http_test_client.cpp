#include "http_test_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#ifndef VELMORA_NO_TLS
#include <boost/asio/ssl.hpp>
#endif
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#ifndef VELMORA_NO_TLS
#include <boost/beast/ssl.hpp>
#endif
#include <boost/json/parse.hpp>
#include <cctype>
#include <sstream>

#include "util/base64.h"

using namespace velmora::util;

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

bool SameName(std::string_view a, std::string_view b) { return beast::iequals(a, b); }

// Runs the context until the started operations finished (each bounded by its stream's
// expiry).
void RunAll(net::io_context& ioc) {
  ioc.restart();
  ioc.run();
}

beast::error_code ConnectStream(net::io_context& ioc, beast::tcp_stream& stream,
                                const std::string& host, uint16_t port,
                                std::chrono::milliseconds timeout) {
  beast::error_code ec;
  tcp::endpoint endpoint(net::ip::make_address(host, ec), port);
  if (ec) return ec;
  stream.expires_after(timeout);
  stream.async_connect(endpoint, [&](beast::error_code e) { ec = e; });
  RunAll(ioc);
  if (!ec) stream.socket().set_option(tcp::no_delay(true), ec);
  return ec;
}

}  // namespace

std::string HttpTestResponse::Header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (SameName(n, name)) return v;
  }
  return {};
}

bool HttpTestResponse::HasHeader(std::string_view name) const {
  for (const auto& h : headers) {
    if (SameName(h.first, name)) return true;
  }
  return false;
}

boost::json::value HttpTestResponse::Json() const { return boost::json::parse(body); }

#ifdef VELMORA_NO_TLS
// A build without TLS: the HTTPS cases skip before they get here.
struct NoTlsStream : beast::tcp_stream {};
#endif

struct HttpTestClient::Impl {
  net::io_context ioc;
#ifdef VELMORA_NO_TLS
  using TlsStream = NoTlsStream;
#else
  using TlsStream = beast::ssl_stream<beast::tcp_stream>;
  net::ssl::context sslContext{net::ssl::context::tls_client};
#endif
  std::unique_ptr<beast::tcp_stream> plain;
  std::unique_ptr<TlsStream> tls;
  beast::flat_buffer buffer;
  bool useTls = false;

#ifdef VELMORA_NO_TLS
  Impl() = default;
#else
  Impl() { sslContext.set_verify_mode(net::ssl::verify_none); }
#endif

  bool Open() const { return plain || tls; }
  beast::tcp_stream& Lowest() { return tls ? beast::get_lowest_layer(*tls) : *plain; }

  void Close() {
    if (Open()) {
      beast::error_code ec;
      Lowest().socket().shutdown(tcp::socket::shutdown_both, ec);
      Lowest().close();
    }
    plain.reset();
    tls.reset();
    buffer.clear();
  }

  beast::error_code Connect(const std::string& host, uint16_t port,
                            std::chrono::milliseconds timeout) {
    Close();
    beast::error_code ec;
    if (useTls) {
#ifdef VELMORA_NO_TLS
      return net::error::operation_not_supported;
#else
      tls = std::make_unique<TlsStream>(ioc, sslContext);
      ec = ConnectStream(ioc, beast::get_lowest_layer(*tls), host, port, timeout);
      if (!ec) {
        tls->async_handshake(net::ssl::stream_base::client, [&](beast::error_code e) { ec = e; });
        RunAll(ioc);
      }
#endif
    } else {
      plain = std::make_unique<beast::tcp_stream>(ioc);
      ec = ConnectStream(ioc, *plain, host, port, timeout);
    }
    if (ec) Close();
    return ec;
  }

  template <class Stream>
  beast::error_code Exchange(Stream& stream, http::request<http::string_body>& request,
                             http::response_parser<http::string_body>& parser,
                             std::chrono::milliseconds timeout, bool& gotBytes) {
    beast::error_code ec;
    Lowest().expires_after(timeout);
    http::async_write(stream, request, [&](beast::error_code e, size_t) { ec = e; });
    RunAll(ioc);
    // Read even after a failed write: the server may have answered (413) before it stopped
    // reading.
    beast::error_code readEc;
    Lowest().expires_after(timeout);
    http::async_read(stream, buffer, parser, [&](beast::error_code e, size_t n) {
      readEc = e;
      gotBytes = n > 0;
    });
    RunAll(ioc);
    if (!readEc) return {};
    return ec ? ec : readEc;
  }
};

HttpTestClient::HttpTestClient(uint16_t port, std::string host)
    : impl_(std::make_unique<Impl>()), host_(std::move(host)), port_(port) {}

HttpTestClient::~HttpTestClient() {
  if (impl_) Close();
}
HttpTestClient::HttpTestClient(HttpTestClient&&) noexcept = default;
HttpTestClient& HttpTestClient::operator=(HttpTestClient&&) noexcept = default;

void HttpTestClient::SetTls(bool tls) {
  if (impl_->useTls != tls) Close();
  impl_->useTls = tls;
}
void HttpTestClient::SetTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
void HttpTestClient::SetKeepAlive(bool keepAlive) { keepAlive_ = keepAlive; }
void HttpTestClient::SetBasicAuth(std::string_view user, std::string_view password) {
  authorization_ = BasicAuthorization(user, password);
}
void HttpTestClient::SetAuthorization(std::string value) { authorization_ = std::move(value); }
void HttpTestClient::ClearBasicAuth() { authorization_.clear(); }
void HttpTestClient::SetTrackSession(bool track) { trackSession_ = track; }

void HttpTestClient::SetDefaultHeader(std::string name, std::string value) {
  for (auto& h : defaultHeaders_) {
    if (SameName(h.first, name)) {
      h.second = std::move(value);
      return;
    }
  }
  defaultHeaders_.emplace_back(std::move(name), std::move(value));
}

void HttpTestClient::Close() { impl_->Close(); }
bool HttpTestClient::IsOpen() const { return impl_->Open(); }

HttpTestResponse HttpTestClient::Request(std::string_view verb, std::string_view target,
                                         std::string_view body, const HttpHeaderList& headers) {
  http::request<http::string_body> request;
  request.method_string(verb);
  request.target(target);
  request.version(11);
  request.set(http::field::host, host_ + ":" + std::to_string(port_));
  request.set(http::field::accept, "application/json");
  request.set(http::field::connection, keepAlive_ ? "Keep-Alive" : "close");
  if (!authorization_.empty()) request.set(http::field::authorization, authorization_);
  if (trackSession_ && !sessionId_.empty())
    request.set(http::field::pragma, "dssession=" + sessionId_);
  for (const auto& [n, v] : defaultHeaders_) request.set(n, v);
  for (const auto& [n, v] : headers) request.set(n, v);
  if (!body.empty() || verb == "POST" || verb == "PUT") {
    request.body() = std::string(body);
    request.prepare_payload();
  }

  HttpTestResponse response;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool reused = impl_->Open();
    if (!reused) {
      if (auto ec = impl_->Connect(host_, port_, timeout_)) {
        response.error = "connect: " + ec.message();
        return response;
      }
      ++connects_;
    }
    http::response_parser<http::string_body> parser;
    parser.body_limit(boost::none);
    parser.header_limit(1024 * 1024);
    bool gotBytes = false;
    beast::error_code ec =
        impl_->tls ? impl_->Exchange(*impl_->tls, request, parser, timeout_, gotBytes)
                   : impl_->Exchange(*impl_->plain, request, parser, timeout_, gotBytes);
    if (ec) {
      impl_->Close();
      // A kept-alive connection the server has closed meanwhile: try once on a new one.
      if (reused && !gotBytes && ec != beast::error::timeout) continue;
      response.error = ec.message();
      return response;
    }
    auto message = parser.release();
    response.status = static_cast<int>(message.result_int());
    response.body = std::move(message.body());
    response.keepAlive = message.keep_alive();
    for (const auto& field : message) {
      response.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    if (!response.keepAlive) impl_->Close();
    break;
  }
  if (trackSession_ && response.status != 0) {
    const std::string pragma = response.Header("Pragma");
    const auto pos = pragma.find("dssession=");
    if (pos == std::string::npos) {
      sessionId_.clear();
    } else {
      const auto start = pos + 10;
      sessionId_ = pragma.substr(start, pragma.find(',', start) - start);
    }
  }
  return response;
}

HttpTestResponse HttpTestClient::Get(std::string_view target, const HttpHeaderList& headers) {
  return Request("GET", target, {}, headers);
}
HttpTestResponse HttpTestClient::Post(std::string_view target, std::string_view body,
                                      std::string_view contentType) {
  return Request("POST", target, body, {{"Content-Type", std::string(contentType)}});
}
HttpTestResponse HttpTestClient::Put(std::string_view target, std::string_view body,
                                     std::string_view contentType) {
  return Request("PUT", target, body, {{"Content-Type", std::string(contentType)}});
}
HttpTestResponse HttpTestClient::Delete(std::string_view target) {
  return Request("DELETE", target);
}

struct RawConnection::Impl {
  net::io_context ioc;
  beast::tcp_stream stream{ioc};
  beast::flat_buffer buffer;
  bool connected = false;
};

RawConnection::RawConnection(uint16_t port, std::string host) : impl_(std::make_unique<Impl>()) {
  impl_->connected =
      !ConnectStream(impl_->ioc, impl_->stream, host, port, std::chrono::seconds(10));
}

RawConnection::~RawConnection() { Close(); }

bool RawConnection::Connected() const { return impl_->connected; }

bool RawConnection::Send(std::string_view bytes) {
  if (!impl_->connected) return false;
  beast::error_code ec;
  impl_->stream.expires_after(std::chrono::seconds(10));
  net::async_write(impl_->stream, net::buffer(bytes.data(), bytes.size()),
                   [&](beast::error_code e, size_t) { ec = e; });
  RunAll(impl_->ioc);
  return !ec;
}

std::string RawConnection::ReadResponse(std::chrono::milliseconds timeout) {
  if (!impl_->connected) return {};
  http::response_parser<http::string_body> parser;
  parser.body_limit(boost::none);
  beast::error_code ec;
  impl_->stream.expires_after(timeout);
  http::async_read(impl_->stream, impl_->buffer, parser,
                   [&](beast::error_code e, size_t) { ec = e; });
  RunAll(impl_->ioc);
  if (ec) return {};
  std::ostringstream out;
  out << parser.get();
  return out.str();
}

std::string RawConnection::ReadUntilClosed(std::chrono::milliseconds timeout, bool* closed) {
  std::string data(static_cast<const char*>(impl_->buffer.data().data()), impl_->buffer.size());
  impl_->buffer.clear();
  if (closed) *closed = false;
  if (!impl_->connected) {
    if (closed) *closed = true;
    return data;
  }
  impl_->stream.expires_after(timeout);
  while (true) {
    char chunk[4096];
    beast::error_code ec;
    size_t got = 0;
    impl_->stream.async_read_some(net::buffer(chunk), [&](beast::error_code e, size_t n) {
      ec = e;
      got = n;
    });
    RunAll(impl_->ioc);
    data.append(chunk, got);
    if (ec) {
      if (closed) *closed = ec != beast::error::timeout;
      return data;
    }
  }
}

void RawConnection::Close() {
  if (!impl_->connected) return;
  beast::error_code ec;
  impl_->stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  impl_->stream.close();
  impl_->connected = false;
}

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string RestPath(std::string_view cls, std::string_view method,
                     const std::vector<std::string>& params, std::string_view prefix) {
  std::string path(prefix);
  path += PercentEncode(cls);
  path += '/';
  path += method;  // as given: callers may quote it (%22Method%22)
  path += '/';
  for (const auto& p : params) {
    path += PercentEncode(p);
    path += '/';
  }
  return path;
}

std::string BasicAuthorization(std::string_view user, std::string_view password) {
  return "Basic " + EncodeBase64(std::string(user) + ":" + std::string(password));
}

int RawStatus(std::string_view raw) {
  if (raw.substr(0, 5) != "HTTP/") return 0;
  const auto space = raw.find(' ');
  if (space == std::string_view::npos || raw.size() < space + 4) return 0;
  return std::atoi(std::string(raw.substr(space + 1, 3)).c_str());
}
