#include "central/http_transfer.h"

#include <curl/curl.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "central/http_transfer_common.h"

namespace velmora::central {

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw std::runtime_error("curl_global_init failed");
    }
  });
}

struct Received {
  std::string body;
  bool tooLarge = false;
  std::string reason;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  const size_t bytes = size * count;
  if (received->body.size() + bytes > HttpTransfer::kMaxAnswerBytes) {
    received->tooLarge = true;
    return 0;  // makes libcurl fail the transfer with CURLE_WRITE_ERROR
  }
  received->body.append(data, bytes);
  return bytes;
}

// Keeps the reason phrase of the last status line (a redirect chain has several).
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  const size_t bytes = size * count;
  std::string_view line(data, bytes);
  if (line.starts_with("HTTP/")) {
    received->reason.clear();
    // "HTTP/1.1 500 Internal Server Error\r\n"
    const size_t code = line.find(' ');
    if (code != std::string_view::npos) {
      const size_t text = line.find(' ', code + 1);
      if (text != std::string_view::npos) {
        std::string_view rest = line.substr(text + 1);
        while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
        received->reason.assign(rest);
      }
    }
  }
  return bytes;
}

using transfer::Aborted;

// The lists a transfer's options point into; they outlive the transfer.
struct Lists {
  curl_slist* headers = nullptr;
  curl_slist* connectTo = nullptr;

  Lists() = default;
  Lists(const Lists&) = delete;
  Lists& operator=(const Lists&) = delete;
  ~Lists() {
    curl_slist_free_all(headers);
    curl_slist_free_all(connectTo);
  }
};

// Where to connect, how long to wait, whom to trust, what to send along; the answer's bytes go
// to `received`.
void SetOptions(CURL* curl, const HttpRequest& request, Received& received, char* errorBuffer,
                Lists& lists) {
  for (const auto& line : request.headerLines) {
    lists.headers = curl_slist_append(lists.headers, line.c_str());
  }
  // A large body would otherwise wait a second for a "100 Continue" many servers never send.
  lists.headers = curl_slist_append(lists.headers, "Expect:");
  if (!request.connectTo.empty())
    lists.connectTo = curl_slist_append(lists.connectTo, request.connectTo.c_str());

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, HttpTransfer::kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &received);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, lists.headers);
  // A connection opened under an override is cached apart from plain ones: a later call without
  // it never reuses that connection.
  if (lists.connectTo != nullptr) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, lists.connectTo);
  if (request.connectTimeoutMs > 0) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
  }
  if (request.totalTimeoutMs > 0)
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
  if (!request.userAgent.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
  }
  if (request.basicAuth) {
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(curl, CURLOPT_USERNAME, request.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, request.password.c_str());
  }
}

// POST goes as a plain POST, so that 301/302/303 turn it into a GET as browsers do; the other
// methods keep their verb across redirects.
void SetMethodAndBody(CURL* curl, const HttpRequest& request) {
  if (request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
  } else if (request.method != "GET" || request.hasBody) {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.hasBody || request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
  }
}

// How the transfer ended, as far as the multi interface tells.
struct Driven {
  CURLcode code = CURLE_OK;
  std::string multiError;  // the multi interface itself failed
  bool aborted = false;
};

// The multi interface instead of curl_easy_perform: its wait can be cut short, so the abort
// flag is seen within kAbortCheckMs even while no byte moves (libcurl's own progress callback
// runs only about once a second then).
Driven Drive(CURLM* multi, CURL* curl, const HttpRequest& request) {
  Driven driven;
  CURLMcode added = curl_multi_add_handle(multi, curl);
  if (added != CURLM_OK) {
    driven.multiError = curl_multi_strerror(added);
    return driven;
  }
  bool done = false;
  for (;;) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi, &running);
    if (mc == CURLM_OK && running == 0) {
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
          driven.code = message->data.result;
          done = true;
        }
      }
      if (!done) driven.multiError = "transfer ended without a result";
      break;
    }
    if (mc == CURLM_OK && Aborted(request)) {
      driven.aborted = true;
      break;
    }
    if (mc == CURLM_OK)
      mc = curl_multi_poll(multi, nullptr, 0, HttpTransfer::kAbortCheckMs, nullptr);
    if (mc != CURLM_OK) {
      driven.multiError = curl_multi_strerror(mc);
      break;
    }
  }
  // A connection left in the middle of an exchange is closed here, never reused.
  curl_multi_remove_handle(multi, curl);
  return driven;
}

// The answer, or the reason there is none.
HttpResult Collect(CURL* curl, Received& received, const Driven& driven, const char* errorBuffer) {
  HttpResult result;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  result.reason = std::move(received.reason);
  result.body = std::move(received.body);
  if (driven.aborted) {
    transfer::MarkAborted(result);
  } else if (!driven.multiError.empty()) {
    result.error = driven.multiError;
  } else if (driven.code == CURLE_OK) {
    result.ok = true;
  } else if (received.tooLarge) {
    result.error = transfer::TooLargeText();
  } else {
    result.error =
        errorBuffer[0] != '\0' ? std::string(errorBuffer) : curl_easy_strerror(driven.code);
  }
  return result;
}

}  // namespace

HttpTransfer::HttpTransfer() {
  GlobalInit();
  handle_ = curl_easy_init();
  if (handle_ == nullptr) throw std::runtime_error("curl_easy_init failed");
  multi_ = curl_multi_init();
  if (multi_ == nullptr) {
    curl_easy_cleanup(static_cast<CURL*>(handle_));
    throw std::runtime_error("curl_multi_init failed");
  }
}

HttpTransfer::~HttpTransfer() {
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
  curl_easy_cleanup(static_cast<CURL*>(handle_));
}

HttpResult HttpTransfer::Perform(const HttpRequest& request) {
  if (Aborted(request)) {
    HttpResult refused;
    transfer::MarkAborted(refused);
    return refused;
  }
  CURL* curl = static_cast<CURL*>(handle_);
  CURLM* multi = static_cast<CURLM*>(multi_);
  // Reset keeps the connection cache, so consecutive calls to one host reuse the connection.
  curl_easy_reset(curl);

  Received received;
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  Lists lists;
  SetOptions(curl, request, received, errorBuffer, lists);
  SetMethodAndBody(curl, request);
  const Driven driven = Drive(multi, curl, request);
  HttpResult result = Collect(curl, received, driven, errorBuffer);
  // The handle must not keep pointers into this call's buffers.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_CONNECT_TO, nullptr);
  return result;
}

}  // namespace velmora::central
