#pragma once
// One HTTP exchange, over libcurl (http_transfer_posix.cpp) or WinHTTP (http_transfer_windows.cpp).
// An HttpTransfer owns its handles (curl's easy and multi handles; one WinHTTP session) and reuses
// them (and their kept-alive connections) from call to call; it is not thread-safe: its owner runs
// one Perform at a time. Only http and https are spoken, also across redirects; TLS peers are
// verified.
//
// Abort: a request may name a flag that another thread sets; the exchange then ends within
// kAbortCheckMs whatever it was doing (resolving, connecting, waiting for an answer that never
// comes), as a failure with `aborted` set.
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace velmora::central {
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
  long connectTimeoutMs = 0;  // 0: the transport's default (libcurl: 300 s; WinHTTP: 300 s here)
  long totalTimeoutMs = 0;    // 0: no limit
  bool followRedirects = true;
  std::string caFile;  // PEM bundle that verifies TLS peers; empty: system store
  // "HOST:PORT:TO-HOST:TO-PORT": connections for HOST:PORT of the URL go to TO-HOST:TO-PORT while
  // the URL's host stays the name TLS sends and verifies. Empty: connect where the URL says.
  std::string connectTo;
  // When set and true (now or at any moment of the exchange), the exchange ends as aborted; one
  // already true sends nothing. Read from the Perform thread, written by any.
  const std::atomic<bool>* abort = nullptr;
};

struct HttpResult {
  bool ok = false;    // the exchange completed (whatever the status)
  std::string error;  // the transport's reason when !ok
  long status = 0;
  std::string reason;    // reason phrase of the final status line
  std::string body;      // the answer body, or what arrived before a failure
  bool aborted = false;  // ended by HttpRequest::abort (then !ok)
};

class HttpTransfer {
 public:
  // Answers above this size fail the exchange rather than exhaust memory.
  static constexpr std::size_t kMaxAnswerBytes = 64u * 1024u * 1024u;
  static constexpr long kMaxRedirects = 10;
  // Longest time between two looks at HttpRequest::abort while the exchange waits.
  static constexpr int kAbortCheckMs = 100;

  HttpTransfer();
  ~HttpTransfer();
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  HttpResult Perform(const HttpRequest& request);

 private:
  void* handle_ = nullptr;  // CURL*; on Windows the WinHTTP session (HINTERNET)
  void* multi_ =
      nullptr;  // CURLM*: drives handle_ and keeps its connection cache; unused on Windows
};

}  // namespace velmora::central
