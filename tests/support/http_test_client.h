#pragma once
// An HTTP client for tests that talks to the server the way the field apps do: Basic
// credentials, the session id carried back in the Pragma header, keep-alive, JSON bodies sent
// as text/plain. Synchronous from the caller's view; every exchange is bounded by a time-out.
//
//   HttpTestClient app(server.Port());
//   app.SetBasicAuth("user", "secret");
//   auto r = app.Get(RestPath("TFacadePadrao", "EchoString", {"ONLINE"}));
//   // r.status == 200, r.Json() == {"result":["ONLINE"]}, app.SessionId() now set
//   app.ClearBasicAuth();   // later calls go with the Pragma header only
#include <boost/json/value.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using HttpHeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpTestResponse {
  int status = 0;  // 0: no answer (connection failed, closed or timed out)
  std::string body;
  HttpHeaderList headers;
  bool keepAlive = false;
  std::string error;  // why there is no answer

  // Value of the header (case-insensitive name), empty when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  // The body parsed as JSON; throws when it is not JSON.
  boost::json::value Json() const;
};

class HttpTestClient {
 public:
  explicit HttpTestClient(uint16_t port, std::string host = "127.0.0.1");
  ~HttpTestClient();
  HttpTestClient(HttpTestClient&&) noexcept;
  HttpTestClient& operator=(HttpTestClient&&) noexcept;
  HttpTestClient(const HttpTestClient&) = delete;
  HttpTestClient& operator=(const HttpTestClient&) = delete;

  void SetTls(bool tls);  // HTTPS without certificate verification (test servers)
  void SetTimeout(std::chrono::milliseconds timeout);
  void SetKeepAlive(bool keepAlive);  // default true

  // Sent on every request until cleared. SetAuthorization sends a header value as given
  // (e.g. "Basic Og==").
  void SetBasicAuth(std::string_view user, std::string_view password);
  void SetAuthorization(std::string value);
  void ClearBasicAuth();

  // The session id: taken from each response's Pragma header (and dropped when a response has
  // none, as the apps do) and sent back as "Pragma: dssession=<id>".
  void SetTrackSession(bool track);  // default true
  const std::string& SessionId() const { return sessionId_; }
  void SetSessionId(std::string id) { sessionId_ = std::move(id); }
  void ForgetSession() { sessionId_.clear(); }

  // Headers added to every request (replaced when set again).
  void SetDefaultHeader(std::string name, std::string value);

  HttpTestResponse Request(std::string_view verb, std::string_view target,
                           std::string_view body = {}, const HttpHeaderList& headers = {});
  HttpTestResponse Get(std::string_view target, const HttpHeaderList& headers = {});
  HttpTestResponse Post(std::string_view target, std::string_view body,
                        std::string_view contentType = "text/plain;charset=UTF-8");
  HttpTestResponse Put(std::string_view target, std::string_view body,
                       std::string_view contentType = "text/plain;charset=UTF-8");
  HttpTestResponse Delete(std::string_view target);

  void Close();
  bool IsOpen() const;
  int ConnectionsOpened() const { return connects_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string host_;
  uint16_t port_;
  std::chrono::milliseconds timeout_{10000};
  bool keepAlive_ = true;
  bool trackSession_ = true;
  std::string authorization_;
  std::string sessionId_;
  HttpHeaderList defaultHeaders_;
  int connects_ = 0;
};

// A plain TCP connection for malformed and slow requests.
class RawConnection {
 public:
  explicit RawConnection(uint16_t port, std::string host = "127.0.0.1");
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool Connected() const;
  // False when the bytes could not be written (peer gone).
  bool Send(std::string_view bytes);
  // Reads one response (header and Content-Length body); empty when none came in time.
  std::string ReadResponse(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads until the peer closes; returns what came. `closed` tells whether it closed in time.
  std::string ReadUntilClosed(std::chrono::milliseconds timeout, bool* closed = nullptr);
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// "/datasnap/rest/Class/Method/p1/p2/" with every segment percent-encoded as the clients do.
std::string RestPath(std::string_view cls, std::string_view method,
                     const std::vector<std::string>& params = {},
                     std::string_view prefix = "/datasnap/rest/");
std::string PercentEncode(std::string_view text);
// Basic credentials as a header value.
std::string BasicAuthorization(std::string_view user, std::string_view password);
// Status line's code of a raw response ("HTTP/1.1 413 ..." -> 413), 0 when there is none.
int RawStatus(std::string_view rawResponse);
