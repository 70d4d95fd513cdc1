#pragma once
// One HTTP exchange over libcurl. An HttpTransfer owns one easy handle and reuses it (and its
// kept-alive connections) from call to call; it is not thread-safe: its owner runs one Perform at
// a time. Only http and https are spoken, also across redirects; TLS peers are verified.
#include <cstddef>
#include <string>
#include <vector>

struct HttpRequest {
  std::string url;             // sent as given: never percent-encoded or normalised
  std::string method = "GET";  // GET, POST, PUT, DELETE, PATCH
  bool hasBody = false;
  std::string body;
  std::vector<std::string> headerLines;  // "Name: value", in order
  bool basicAuth = false;
  std::string user;
  std::string password;
  std::string userAgent;      // left out when empty
  long connectTimeoutMs = 0;  // 0: libcurl's default
  long totalTimeoutMs = 0;    // 0: no limit
  bool followRedirects = true;
  std::string caFile;  // PEM bundle that verifies TLS peers; empty: system store
  // "HOST:PORT:TO-HOST:TO-PORT": connections for HOST:PORT of the URL go to TO-HOST:TO-PORT while
  // the URL's host stays the name TLS sends and verifies. Empty: connect where the URL says.
  std::string connectTo;
};

struct HttpResult {
  bool ok = false;    // the exchange completed (whatever the status)
  std::string error;  // the transport's reason when !ok
  long status = 0;
  std::string reason;  // reason phrase of the final status line
  std::string body;    // the answer body, or what arrived before a failure
};

class HttpTransfer {
 public:
  // Answers above this size fail the exchange rather than exhaust memory.
  static constexpr std::size_t kMaxAnswerBytes = 64u * 1024u * 1024u;
  static constexpr long kMaxRedirects = 10;

  HttpTransfer();
  ~HttpTransfer();
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  HttpResult Perform(const HttpRequest& request);

 private:
  void* handle_ = nullptr;  // CURL*
};
