#pragma once
// From one parsed HTTP request to its response: sessions and authentication, the request hook,
// dispatch to the server method, the envelope, the after-response hook and the session header.
// Knows no sockets; the connection runs Handle on a worker thread.
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <memory>
#include <string>
#include <string_view>

#include "http/http_settings.h"

class SessionManager;
class ServerClassRegistry;
class ServerHooks;

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

class RequestPipeline {
 public:
  RequestPipeline(const HttpSettings& settings, SessionManager& sessions,
                  ServerClassRegistry& classes, std::shared_ptr<ServerHooks> hooks);

  // Requests that need no worker (CORS preflight, verbs the server does not serve): fills
  // `response` and returns true. Called on the I/O thread.
  bool HandleInline(const HttpRequest& request, HttpResponse& response) const;

  // The server method a request reached, for the request counters; both empty when it
  // reached none.
  struct Target {
    std::string serverClass;
    std::string method;
  };

  // Everything else. Called on a worker thread; never throws.
  void Handle(const HttpRequest& request, const std::string& remoteIp, HttpResponse& response,
              Target& target) const;

  // A bare error answer of the transport ({"error": message}), e.g. for limits.
  static void ErrorResponse(HttpResponse& response, unsigned status, std::string_view message);

 private:
  void Dispatch(const HttpRequest& request, const std::string& remoteIp, HttpResponse& response,
                Target& target) const;

  std::string prefix_;
  bool tls_;
  SessionManager& sessions_;
  ServerClassRegistry& classes_;
  std::shared_ptr<ServerHooks> hooks_;
};
