// HttpTransfer on WinHTTP in asynchronous mode. The calling thread drives the exchange one step
// at a time (send, receive the headers, read, read...) and waits for each step's completion on an
// event with a time-out of kAbortCheckMs, so the abort flag and the total time-out are seen while
// WinHTTP's worker threads do the I/O.
//
// Redirects are followed here, not by WinHTTP: that keeps the verb rules, the limit, the schemes
// allowed and the connection override under this file's control on every Windows version.
//
// Thread rules: the status callback runs on WinHTTP's threads and touches only the Exchange of the
// request it belongs to (its context value), under Exchange::lock. An Exchange holds everything
// WinHTTP may still read or write for its request (the body sent, the read buffer, the event) and
// is shared: Perform holds one reference, the request handle the other until its HANDLE_CLOSING
// notification, after which WinHTTP makes no more callbacks for it. Perform closes the handle and
// waits a short while for that notification; a WinHTTP that finishes a blocked step only later
// (Wine does not cancel a pending connect or receive on close) then frees the Exchange itself.
#include "central/http_transfer.h"
#include "central/http_transfer_common.h"

// Winsock before windows.h, windows.h before the headers that build on it.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "util/text.h"
#include "util/windows_text.h"

namespace velmora::central {

using namespace velmora::util;

namespace {

using Clock = std::chrono::steady_clock;
using transfer::Aborted;
using transfer::Override;
using transfer::ParseOverride;
using transfer::ParseUrl;
using transfer::ResolveLocation;
using transfer::Url;

// "WinHTTP error 12029: A connection with the server could not be established". WinHTTP's own
// codes have their texts in winhttp.dll, the others (sockets, TLS, crypt32) in the system.
std::string WindowsErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length = 0;
  if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
    length = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                FORMAT_MESSAGE_IGNORE_INSERTS,
                            GetModuleHandleW(L"winhttp.dll"), code, 0,
                            reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  }
  if (length == 0) {
    length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  }
  std::string message;
  if (length != 0 && buffer != nullptr) {
    message = Utf8(std::wstring_view(buffer, length));
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n' ||
                                message.back() == ' ' || message.back() == '.')) {
      message.pop_back();
    }
  }
  if (buffer != nullptr) LocalFree(buffer);
  if (message.empty()) {
    // Some winhttp.dll builds (Wine's) carry no message table.
    switch (code) {
      case ERROR_WINHTTP_TIMEOUT:
        message = "The operation timed out";
        break;
      case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        message = "The server name or address could not be resolved";
        break;
      case ERROR_WINHTTP_CANNOT_CONNECT:
        message = "A connection with the server could not be established";
        break;
      case ERROR_WINHTTP_CONNECTION_ERROR:
        message = "The connection with the server was reset or terminated";
        break;
      case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        message = "The server response could not be parsed";
        break;
      case ERROR_WINHTTP_OPERATION_CANCELLED:
        message = "The operation was canceled";
        break;
      case ERROR_WINHTTP_SECURE_FAILURE:
        message = "A security error occurred (certificate not valid or not trusted)";
        break;
      case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        message = "An error occurred in the secure channel support";
        break;
      case static_cast<DWORD>(CERT_E_CN_NO_MATCH):
        message = "The certificate's name does not match the host name";
        break;
      case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
        message = "The certificate chain ends in a root that is not trusted";
        break;
      case static_cast<DWORD>(CERT_E_EXPIRED):
        message = "The certificate is expired or not yet valid";
        break;
      case static_cast<DWORD>(CERT_E_WRONG_USAGE):
        message = "The certificate is not valid for the requested usage";
        break;
      case static_cast<DWORD>(CERT_E_CHAINING):
        message = "The certificate chain could not be built to a trusted root";
        break;
      default:
        break;
    }
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
  std::string text = "WinHTTP error " + std::to_string(code);
  if (code > 0xFFFF) text = std::string("Windows error ") + hex;
  if (!message.empty()) text += ": " + message;
  return text;
}

// ---------------------------------------------------------------------------------------------
// Certificates.

struct StoreCloser {
  void operator()(void* store) const {
    if (store != nullptr) CertCloseStore(static_cast<HCERTSTORE>(store), 0);
  }
};
using Store = std::unique_ptr<void, StoreCloser>;

// The authorities of a PEM bundle in a memory store; empty error on success.
Store LoadAuthorities(const std::string& path, std::string& error) {
  std::ifstream file(std::filesystem::path(Utf16(path)), std::ios::binary);
  std::string pem((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file.good() && !file.eof()) pem.clear();
  Store store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr));
  if (!store) {
    error =
        "error setting certificate file: " + path + " (" + WindowsErrorText(GetLastError()) + ")";
    return nullptr;
  }
  static constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  static constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  int loaded = 0;
  for (std::size_t at = pem.find(kBegin); at != std::string::npos; at = pem.find(kBegin, at)) {
    const std::size_t end = pem.find(kEnd, at);
    if (end == std::string::npos) break;
    const std::string_view block(pem.data() + at, end + kEnd.size() - at);
    at = end + kEnd.size();
    DWORD size = 0;
    if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
      continue;
    }
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr)) {
      continue;
    }
    if (CertAddEncodedCertificateToStore(static_cast<HCERTSTORE>(store.get()), X509_ASN_ENCODING,
                                         der.data(), size, CERT_STORE_ADD_USE_EXISTING, nullptr)) {
      ++loaded;
    }
  }
  if (loaded == 0) {
    error = "error setting certificate file: " + path + " (no certificate could be read from it)";
    return nullptr;
  }
  return store;
}

// The address bytes of an IP literal host ("127.0.0.1", "::1"); empty for a name.
std::vector<BYTE> IpBytes(const std::wstring& host) {
  IN_ADDR v4{};
  if (InetPtonW(AF_INET, host.c_str(), &v4) == 1) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&v4);
    return std::vector<BYTE>(bytes, bytes + sizeof v4);
  }
  IN6_ADDR v6{};
  if (InetPtonW(AF_INET6, host.c_str(), &v6) == 1) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&v6);
    return std::vector<BYTE>(bytes, bytes + sizeof v6);
  }
  return {};
}

// Whether the certificate's subject alternative names hold this IP address. The system's SSL
// policy matches names; addresses are matched here, the same way on every Windows and on Wine.
bool NamesAddress(PCCERT_CONTEXT certificate, const std::vector<BYTE>& address) {
  const CERT_INFO* info = certificate->pCertInfo;
  PCERT_EXTENSION extension =
      CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
  if (extension == nullptr) return false;
  CERT_ALT_NAME_INFO* names = nullptr;
  DWORD size = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                           extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names,
                           &size)) {
    return false;
  }
  bool found = false;
  for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
    const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
    found = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS &&
            entry.IPAddress.cbData == address.size() &&
            std::equal(address.begin(), address.end(), entry.IPAddress.pbData);
  }
  LocalFree(names);
  return found;
}

// Verifies a TLS peer's certificate for `host`: a chain to an authority of the system's store (no
// `authorities`) or to one of `authorities` only, valid now, for server use, naming the host.
// Returns the reason of a refusal, empty when the peer is verified.
std::string VerifyPeer(PCCERT_CONTEXT certificate, const std::wstring& host,
                       HCERTSTORE authorities) {
  // The peer's intermediates travel in the certificate's own store; the bundle's authorities
  // join them so the chain can end there.
  Store pool(CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
  if (!pool) return "SSL: certificate check failed (" + WindowsErrorText(GetLastError()) + ")";
  if (certificate->hCertStore != nullptr) {
    CertAddStoreToCollection(static_cast<HCERTSTORE>(pool.get()), certificate->hCertStore, 0, 0);
  }
  if (authorities != nullptr) {
    CertAddStoreToCollection(static_cast<HCERTSTORE>(pool.get()), authorities, 0, 0);
  }
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  LPSTR serverUse[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = serverUse;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  if (!CertGetCertificateChain(nullptr, certificate, nullptr, static_cast<HCERTSTORE>(pool.get()),
                               &para, 0, nullptr, &chain)) {
    return "SSL: certificate chain could not be built (" + WindowsErrorText(GetLastError()) + ")";
  }
  std::string refusal;
  if (chain->cChain == 0 || chain->rgpChain[0]->cElement == 0) {
    refusal = "SSL: certificate chain is empty";
  } else if (authorities != nullptr) {
    // Trusted only when the chain ends in one of the bundle's certificates; the system's roots
    // are no authority here.
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    PCCERT_CONTEXT top = simple->rgpElement[simple->cElement - 1]->pCertContext;
    PCCERT_CONTEXT known = CertFindCertificateInStore(authorities, X509_ASN_ENCODING, 0,
                                                      CERT_FIND_EXISTING, top, nullptr);
    if (known == nullptr) {
      refusal = "SSL certificate problem: unable to get local issuer certificate";
    } else {
      CertFreeCertificateContext(known);
    }
  }
  const std::vector<BYTE> address = IpBytes(host);
  if (refusal.empty() && !address.empty() && !NamesAddress(certificate, address)) {
    refusal = "SSL: no alternative certificate subject name matches target host name '" +
              Utf8(host) + "'";
  }
  if (refusal.empty()) {
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.fdwChecks = authorities != nullptr ? SECURITY_FLAG_IGNORE_UNKNOWN_CA : 0;
    // An address was matched above; the policy then checks the chain without a name.
    if (!address.empty()) ssl.fdwChecks |= SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
    ssl.pwszServerName = address.empty() ? const_cast<wchar_t*>(host.c_str()) : nullptr;
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.dwFlags = authorities != nullptr ? CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG : 0;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status)) {
      refusal = "SSL: certificate policy check failed (" + WindowsErrorText(GetLastError()) + ")";
    } else if (status.dwError != 0) {
      refusal = "SSL peer certificate was not OK for " + Utf8(host) + " (" +
                WindowsErrorText(status.dwError) + ")";
    }
  }
  CertFreeCertificateChain(chain);
  return refusal;
}

std::string Base64(std::string_view data) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    const auto n = (static_cast<unsigned char>(data[i]) << 16) |
                   (static_cast<unsigned char>(data[i + 1]) << 8) |
                   static_cast<unsigned char>(data[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += kDigits[(n >> 6) & 63];
    out += kDigits[n & 63];
  }
  if (i + 1 == data.size()) {
    const auto n = static_cast<unsigned char>(data[i]) << 16;
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += "==";
  } else if (i + 2 == data.size()) {
    const auto n = (static_cast<unsigned char>(data[i]) << 16) |
                   (static_cast<unsigned char>(data[i + 1]) << 8);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += kDigits[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// One request handle's life, shared between Perform and the status callback.

struct Exchange {
  std::atomic<int> references{1};
  std::mutex lock;
  HANDLE event = nullptr;  // auto-reset: set after each notification Perform waits for
  HINTERNET request = nullptr;
  // Written by the callback, read by Perform after the event.
  bool completed = false;  // the step in flight finished
  DWORD error = 0;         // ...with this error (0: success)
  DWORD bytes = 0;         // READ_COMPLETE's count
  bool closing = false;    // HANDLE_CLOSING arrived: no more callbacks for `request`
  bool closeIssued = false;
  // The peer check made just before the request leaves (see OnSendingRequest).
  bool checkPeer = false;
  std::wstring peerName;
  HCERTSTORE authorities = nullptr;
  std::string peerRefusal;
  // What WinHTTP reads from and writes to while a step is in flight.
  std::string body;
  std::vector<char> buffer = std::vector<char>(64 * 1024);

  Exchange() : event(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    if (event == nullptr) throw std::runtime_error("CreateEvent failed");
  }
  ~Exchange() { CloseHandle(event); }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  void Release() {
    if (references.fetch_sub(1) == 1) delete this;
  }

  // Closes the request handle once, whoever asks first (Perform or the callback).
  void Close() {
    HINTERNET handle = nullptr;
    {
      std::lock_guard guard(lock);
      if (closeIssued || request == nullptr) return;
      closeIssued = true;
      handle = request;
    }
    WinHttpCloseHandle(handle);
  }
};

// Runs on the WinHTTP thread that is about to write the request, with the TLS session (new or
// reused) in place. Every https request is checked here, not only new connections: WinHTTP's
// pool may hand over a connection opened under other verification settings.
void OnSendingRequest(Exchange& exchange, HINTERNET handle) {
  if (!exchange.checkPeer) return;
  PCCERT_CONTEXT certificate = nullptr;
  DWORD size = sizeof certificate;
  std::string refusal;
  if (!WinHttpQueryOption(handle, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate, &size) ||
      certificate == nullptr) {
    refusal = "SSL: no server certificate to verify (" + WindowsErrorText(GetLastError()) + ")";
  } else {
    refusal = VerifyPeer(certificate, exchange.peerName, exchange.authorities);
    CertFreeCertificateContext(certificate);
  }
  if (refusal.empty()) return;
  {
    std::lock_guard guard(exchange.lock);
    exchange.peerRefusal = std::move(refusal);
  }
  // On Windows, closing the handle here cancels the request before it is written. Wine writes it
  // all the same (its send goes on after the callback); there the refused peer gets the request,
  // but its answer is never taken: the exchange fails with the refusal.
  exchange.Close();
}

void CALLBACK OnStatus(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                       DWORD length) {
  auto* exchange = reinterpret_cast<Exchange*>(context);
  if (exchange == nullptr || handle != exchange->request) return;
  if (status == WINHTTP_CALLBACK_STATUS_SENDING_REQUEST) {
    OnSendingRequest(*exchange, handle);
    return;
  }
  {
    std::lock_guard guard(exchange->lock);
    switch (status) {
      case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
      case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        exchange->completed = true;
        break;
      case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        exchange->completed = true;
        exchange->bytes = length;
        break;
      case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
        const auto* result = static_cast<const WINHTTP_ASYNC_RESULT*>(info);
        exchange->completed = true;
        exchange->error = result != nullptr && result->dwError != 0 ? result->dwError
                                                                    : ERROR_WINHTTP_INTERNAL_ERROR;
        break;
      }
      case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        exchange->closing = true;
        break;
      default:
        return;
    }
  }
  SetEvent(exchange->event);
  // The handle's reference: nothing of this request calls back after HANDLE_CLOSING.
  if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) exchange->Release();
}

// A header line's name, trimmed ("Content-Type" of "Content-Type: x").
std::string_view HeaderName(std::string_view line) {
  std::string_view name = line.substr(0, line.find_first_of(":;"));
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  return name;
}

struct HandleCloser {
  void operator()(void* handle) const {
    if (handle != nullptr) WinHttpCloseHandle(static_cast<HINTERNET>(handle));
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Where one hop of the exchange goes and what it sends.
struct Hop {
  Url url;
  std::string method;
  bool sendBody = false;
  bool sameOrigin = true;  // scheme, host and port of the first URL: credentials go along
};

enum class Outcome { kDone, kFailed, kAborted, kTimedOut };

class Runner {
 public:
  Runner(HINTERNET session, const HttpRequest& request, HttpResult& result)
      : session_(session), request_(request), result_(result), start_(Clock::now()) {
    if (request.totalTimeoutMs > 0)
      deadline_ = start_ + std::chrono::milliseconds(request.totalTimeoutMs);
  }

  void Run();

 private:
  // One hop's request on its way: what the steps after the handle's opening share.
  struct HopRun {
    const Hop& hop;
    const transfer::ConnectPoint& point;
    Exchange& exchange;
    DWORD_PTR context = 0;  // the handle's context value: the Exchange
  };

  // One request/response on the wire; fills `status` and, for a redirect to follow, `location`.
  // The body goes to result_.body, except a followed redirect's, which is dropped. The steps
  // below report their failures through Fail; from SetOptions on, a step that fails leaves the
  // handle closed.
  Outcome RunHop(const Hop& hop, bool followable, long& status, std::string& location);
  // The CA bundle's store, loaded on first use; false: it could not be.
  bool Authorities(HCERTSTORE& authorities);
  bool OpenRequest(HopRun& run, HINTERNET connection, bool secure, HCERTSTORE authorities);
  // The handle's options; the failure's text, or empty.
  std::string SetOptions(HopRun& run, bool secure, HCERTSTORE authorities) const;
  std::vector<std::string> HeaderLines(const Hop& hop, bool overridden) const;
  std::string AddHeaders(HopRun& run, const std::vector<std::string>& lines) const;
  std::string FailureText(HopRun& run, DWORD code, const char* api) const;
  Outcome Step(HopRun& run, const char* api, BOOL started);
  Outcome Send(HopRun& run);
  Outcome ReceiveHeaders(HopRun& run, bool followable, long& status, std::string& location,
                         bool& keepBody);
  Outcome ReadBody(HopRun& run, bool keepBody);
  // Waits for the step in flight, looking at the abort flag and the deadline in between.
  Outcome Wait(Exchange& exchange);
  void CloseAndDrain(Exchange& exchange);
  void Fail(std::string text) {
    if (result_.error.empty()) result_.error = std::move(text);
  }
  std::string TimeoutText() const {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(timedOutAt_ - start_).count();
    return "Operation timed out after " + std::to_string(elapsed) + " milliseconds with " +
           std::to_string(result_.body.size()) + " bytes received";
  }

  HINTERNET session_;
  const HttpRequest& request_;
  HttpResult& result_;
  Clock::time_point start_;
  std::optional<Clock::time_point> deadline_;
  Clock::time_point timedOutAt_;
  std::optional<Override> override_;
  Store authorities_;
  bool authoritiesLoaded_ = false;
};

Outcome Runner::Wait(Exchange& exchange) {
  for (;;) {
    {
      std::lock_guard guard(exchange.lock);
      if (exchange.completed) {
        exchange.completed = false;
        return exchange.error == 0 ? Outcome::kDone : Outcome::kFailed;
      }
    }
    if (Aborted(request_)) return Outcome::kAborted;
    DWORD wait = HttpTransfer::kAbortCheckMs;
    if (deadline_) {
      const auto now = Clock::now();
      if (now >= *deadline_) {
        timedOutAt_ = now;
        return Outcome::kTimedOut;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - now).count() + 1;
      wait = static_cast<DWORD>(std::min<long long>(wait, left));
    }
    WaitForSingleObject(exchange.event, wait);
  }
}

// Closes the request handle and waits, for half of kAbortCheckMs at most, for its last
// notification, so that in the usual case the connection is back in the pool (or closed) when
// Perform returns.
void Runner::CloseAndDrain(Exchange& exchange) {
  exchange.Close();
  const auto until = Clock::now() + std::chrono::milliseconds(HttpTransfer::kAbortCheckMs / 2);
  for (;;) {
    {
      std::lock_guard guard(exchange.lock);
      if (exchange.closing) return;
    }
    const auto now = Clock::now();
    if (now >= until) return;
    WaitForSingleObject(
        exchange.event,
        static_cast<DWORD>(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1));
  }
}

Outcome Runner::RunHop(const Hop& hop, bool followable, long& status, std::string& location) {
  const bool secure = hop.url.scheme == "https";
  const transfer::ConnectPoint point = transfer::ConnectPointFor(override_, hop.url);
  HCERTSTORE authorities = nullptr;
  if (secure && !Authorities(authorities)) return Outcome::kFailed;

  Handle connection(WinHttpConnect(session_, Utf16(point.host).c_str(),
                                   static_cast<INTERNET_PORT>(point.port), 0));
  if (!connection) {
    Fail("WinHttpConnect failed: " + WindowsErrorText(GetLastError()));
    return Outcome::kFailed;
  }
  struct Held {
    Exchange* exchange = new Exchange;
    ~Held() { exchange->Release(); }
  } held;
  HopRun run{hop, point, *held.exchange};
  if (!OpenRequest(run, static_cast<HINTERNET>(connection.get()), secure, authorities)) {
    return Outcome::kFailed;
  }

  // From here on the handle is closed through CloseAndDrain only.
  std::string setupError = SetOptions(run, secure, authorities);
  if (setupError.empty()) setupError = AddHeaders(run, HeaderLines(hop, point.overridden));
  if (!setupError.empty()) {
    CloseAndDrain(run.exchange);
    Fail(setupError);
    return Outcome::kFailed;
  }
  if (Aborted(request_)) {
    CloseAndDrain(run.exchange);
    return Outcome::kAborted;
  }

  Outcome outcome = Send(run);
  if (outcome != Outcome::kDone) return outcome;
  bool keepBody = true;
  outcome = ReceiveHeaders(run, followable, status, location, keepBody);
  if (outcome != Outcome::kDone) return outcome;
  outcome = ReadBody(run, keepBody);
  if (outcome != Outcome::kDone) return outcome;
  CloseAndDrain(run.exchange);
  return Outcome::kDone;
}

bool Runner::Authorities(HCERTSTORE& authorities) {
  if (request_.caFile.empty()) return true;
  if (!authoritiesLoaded_) {
    std::string error;
    authorities_ = LoadAuthorities(request_.caFile, error);
    authoritiesLoaded_ = true;
    if (!authorities_) {
      Fail(error);
      return false;
    }
  }
  authorities = static_cast<HCERTSTORE>(authorities_.get());
  return true;
}

bool Runner::OpenRequest(HopRun& run, HINTERNET connection, bool secure, HCERTSTORE authorities) {
  const Url& url = run.hop.url;
  Exchange& exchange = run.exchange;
  const std::wstring verb = Utf16(run.hop.method);
  const std::wstring target = Utf16(url.target);
  DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
  if (secure) flags |= WINHTTP_FLAG_SECURE;
  exchange.request = WinHttpOpenRequest(connection, verb.c_str(), target.c_str(), nullptr,
                                        WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
  if (exchange.request == nullptr) {
    Fail("WinHttpOpenRequest failed: " + WindowsErrorText(GetLastError()));
    return false;
  }
  run.context = reinterpret_cast<DWORD_PTR>(&exchange);
  exchange.references.fetch_add(1);  // the handle's, given back at HANDLE_CLOSING
  if (!WinHttpSetOption(exchange.request, WINHTTP_OPTION_CONTEXT_VALUE, &run.context,
                        sizeof run.context)) {
    // Without its context the handle's notifications never reach the Exchange.
    const DWORD error = GetLastError();
    WinHttpCloseHandle(exchange.request);
    exchange.Release();
    Fail("WINHTTP_OPTION_CONTEXT_VALUE: " + WindowsErrorText(error));
    return false;
  }
  exchange.checkPeer = secure;
  exchange.peerName = Utf16(url.host);
  exchange.authorities = authorities;
  return true;
}

std::string Runner::SetOptions(HopRun& run, bool secure, HCERTSTORE authorities) const {
  Exchange& exchange = run.exchange;
  std::string setupError;
  const auto set = [&](DWORD option, DWORD value, const char* what) {
    if (!setupError.empty()) return;
    if (!WinHttpSetOption(exchange.request, option, &value, sizeof value)) {
      setupError = std::string(what) + ": " + WindowsErrorText(GetLastError());
    }
  };
  set(WINHTTP_OPTION_DISABLE_FEATURE,
      WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION,
      "WINHTTP_OPTION_DISABLE_FEATURE");
  if (secure) {
    // WinHTTP checks what it can; the check before sending (OnSendingRequest) covers what these
    // flags leave out: the bundle's authorities, and the URL's host when connecting elsewhere.
    DWORD relaxed = 0;
    if (authorities != nullptr) relaxed |= SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    if (run.point.overridden || !IpBytes(Utf16(run.hop.url.host)).empty()) {
      relaxed |= SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
    }
    if (relaxed != 0) set(WINHTTP_OPTION_SECURITY_FLAGS, relaxed, "WINHTTP_OPTION_SECURITY_FLAGS");
  }
  // The total time-out is this file's own (Wait); WinHTTP's per-step limits stay out of its way.
  // They are in milliseconds, so the largest int is weeks.
  const int patient =
      request_.totalTimeoutMs > 0
          ? static_cast<int>(std::min<long>(request_.totalTimeoutMs + 1000, 0x7FFFFFFF))
          : 0x7FFFFFFF;
  const int connectLimit =
      request_.connectTimeoutMs > 0
          ? static_cast<int>(std::min<long>(request_.connectTimeoutMs, 0x7FFFFFFF))
          : std::min(patient, 300000);
  if (setupError.empty() &&
      !WinHttpSetTimeouts(exchange.request, 0, connectLimit, patient, patient)) {
    setupError = "WinHttpSetTimeouts: " + WindowsErrorText(GetLastError());
  }
  set(WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, static_cast<DWORD>(patient),
      "WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT");
  return setupError;
}

// Header lines in order. A line "Name:" with nothing after it asks for no such header, and
// "Name;" for one with an empty value.
std::vector<std::string> Runner::HeaderLines(const Hop& hop, bool overridden) const {
  std::vector<std::string> lines;
  bool hasAccept = false, hasContentType = false, hasContentLength = false;
  for (const std::string& line : request_.headerLines) {
    const std::size_t mark = line.find_first_of(":;");
    if (mark == std::string::npos) continue;
    const std::string_view name = HeaderName(line);
    if (name.empty()) continue;
    std::string_view value = std::string_view(line).substr(mark + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    if (value.empty() && line[mark] == ':') continue;
    if (!value.empty() && line[mark] == ';') continue;
    if (!hop.sameOrigin &&
        (EqualsIgnoreCase(name, "Authorization") || EqualsIgnoreCase(name, "Cookie")))
      continue;
    if (EqualsIgnoreCase(name, "Accept")) hasAccept = true;
    if (EqualsIgnoreCase(name, "Content-Type")) hasContentType = true;
    if (EqualsIgnoreCase(name, "Content-Length")) hasContentLength = true;
    lines.push_back(std::string(name) + ": " + std::string(value));
  }
  if (overridden) lines.insert(lines.begin(), "Host: " + hop.url.authority);
  if (request_.basicAuth && hop.sameOrigin) {
    lines.push_back("Authorization: Basic " + Base64(request_.user + ":" + request_.password));
  }
  if (!request_.userAgent.empty()) lines.push_back("User-Agent: " + request_.userAgent);
  if (!hasAccept) lines.push_back("Accept: */*");
  if (hop.sendBody && !hasContentType) {
    lines.push_back("Content-Type: application/x-www-form-urlencoded");
  }
  // WinHTTP announces a length itself for a non-empty body and for POST; an empty body of
  // another verb is announced here.
  if (hop.sendBody && request_.body.empty() && hop.method != "POST" && !hasContentLength) {
    lines.push_back("Content-Length: 0");
  }
  return lines;
}

std::string Runner::AddHeaders(HopRun& run, const std::vector<std::string>& lines) const {
  for (const std::string& line : lines) {
    const std::wstring wide = Utf16(line);
    if (!WinHttpAddRequestHeaders(run.exchange.request, wide.c_str(),
                                  static_cast<DWORD>(wide.size()), WINHTTP_ADDREQ_FLAG_ADD)) {
      return "header \"" + line + "\" refused: " + WindowsErrorText(GetLastError());
    }
  }
  return {};
}

// `api` names the step in error texts.
std::string Runner::FailureText(HopRun& run, DWORD code, const char* api) const {
  std::string peerRefusal;
  {
    std::lock_guard guard(run.exchange.lock);
    peerRefusal = run.exchange.peerRefusal;
  }
  if (!peerRefusal.empty()) return peerRefusal;
  const std::string windows = WindowsErrorText(code);
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "Could not resolve host: " + run.point.host + " (" + windows + ")";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "Failed to connect to " + run.point.host + " port " + std::to_string(run.point.port) +
             " (" + windows + ")";
    case ERROR_WINHTTP_TIMEOUT:
      return "Operation timed out in " + std::string(api) + " (" + windows + ")";
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      return "SSL peer verification failed for " + run.hop.url.host + " (" + windows + ")";
    default:
      return std::string(api) + " failed: " + windows;
  }
}

// Each step: start it, wait for its completion; anything but kDone leaves the handle closed.
Outcome Runner::Step(HopRun& run, const char* api, BOOL started) {
  Exchange& exchange = run.exchange;
  if (!started) {
    const DWORD code = GetLastError();
    CloseAndDrain(exchange);
    Fail(FailureText(run, code, api));
    return Outcome::kFailed;
  }
  const Outcome outcome = Wait(exchange);
  if (outcome == Outcome::kFailed) {
    DWORD code = 0;
    {
      std::lock_guard guard(exchange.lock);
      code = exchange.error;
    }
    CloseAndDrain(exchange);
    Fail(FailureText(run, code, api));
  } else if (outcome != Outcome::kDone) {
    CloseAndDrain(exchange);
  }
  return outcome;
}

Outcome Runner::Send(HopRun& run) {
  Exchange& exchange = run.exchange;
  if (run.hop.sendBody) exchange.body = request_.body;
  const DWORD bodySize = static_cast<DWORD>(exchange.body.size());
  const Outcome outcome =
      Step(run, "WinHttpSendRequest",
           WinHttpSendRequest(exchange.request, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                              bodySize != 0 ? exchange.body.data() : WINHTTP_NO_REQUEST_DATA,
                              bodySize, bodySize, run.context));
  if (outcome != Outcome::kDone) return outcome;
  std::string refusal;
  {
    std::lock_guard guard(exchange.lock);
    refusal = exchange.peerRefusal;
  }
  if (!refusal.empty()) {
    CloseAndDrain(exchange);
    Fail(refusal);
    return Outcome::kFailed;
  }
  return Outcome::kDone;
}

// The status line, the Location of a redirect to follow, and whether the body is kept.
Outcome Runner::ReceiveHeaders(HopRun& run, bool followable, long& status, std::string& location,
                               bool& keepBody) {
  Exchange& exchange = run.exchange;
  const Outcome outcome =
      Step(run, "WinHttpReceiveResponse", WinHttpReceiveResponse(exchange.request, nullptr));
  if (outcome != Outcome::kDone) return outcome;

  DWORD code = 0;
  DWORD size = sizeof code;
  if (!WinHttpQueryHeaders(exchange.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX)) {
    const DWORD error = GetLastError();
    CloseAndDrain(exchange);
    Fail("WinHttpQueryHeaders failed: " + WindowsErrorText(error));
    return Outcome::kFailed;
  }
  status = static_cast<long>(code);
  const auto textHeader = [&](DWORD query) {
    DWORD bytes = 0;
    WinHttpQueryHeaders(exchange.request, query, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &bytes, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) return std::string();
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(exchange.request, query, WINHTTP_HEADER_NAME_BY_INDEX, text.data(),
                             &bytes, WINHTTP_NO_HEADER_INDEX)) {
      return std::string();
    }
    text.resize(bytes / sizeof(wchar_t));
    return Utf8(text);
  };
  result_.status = status;
  result_.reason = textHeader(WINHTTP_QUERY_STATUS_TEXT);
  location.clear();
  const bool redirect = followable && transfer::IsRedirect(status);
  if (redirect) location = textHeader(WINHTTP_QUERY_LOCATION);
  keepBody = location.empty();
  if (!keepBody) return Outcome::kDone;
  result_.body.clear();

  // A declared length above the limit fails at once rather than after the bytes arrive.
  std::string length = textHeader(WINHTTP_QUERY_CONTENT_LENGTH);
  unsigned long long declared = 0;
  bool number = !length.empty();
  for (char c : length) {
    if (c < '0' || c > '9' || declared > HttpTransfer::kMaxAnswerBytes) {
      number = false;
      break;
    }
    declared = declared * 10 + static_cast<unsigned>(c - '0');
  }
  if (number && declared > HttpTransfer::kMaxAnswerBytes) {
    CloseAndDrain(exchange);
    Fail(transfer::TooLargeText());
    return Outcome::kFailed;
  }
  return Outcome::kDone;
}

// The body: a redirect's is read and dropped so its connection can serve the next hop.
Outcome Runner::ReadBody(HopRun& run, bool keepBody) {
  Exchange& exchange = run.exchange;
  std::vector<char>& buffer = exchange.buffer;
  std::size_t dropped = 0;
  for (;;) {
    {
      std::lock_guard guard(exchange.lock);
      exchange.bytes = 0;
    }
    const Outcome outcome = Step(run, "WinHttpReadData",
                                 WinHttpReadData(exchange.request, buffer.data(),
                                                 static_cast<DWORD>(buffer.size()), nullptr));
    if (outcome != Outcome::kDone) return outcome;
    DWORD bytes = 0;
    {
      std::lock_guard guard(exchange.lock);
      bytes = exchange.bytes;
    }
    if (bytes == 0) return Outcome::kDone;
    if (keepBody) {
      if (result_.body.size() + bytes > HttpTransfer::kMaxAnswerBytes) {
        CloseAndDrain(exchange);
        Fail(transfer::TooLargeText());
        return Outcome::kFailed;
      }
      result_.body.append(buffer.data(), bytes);
    } else {
      dropped += bytes;
      // A redirect with a long body is not worth reading to keep its connection.
      if (dropped > buffer.size() * 4) return Outcome::kDone;
    }
  }
}

void Runner::Run() {
  if (!request_.connectTo.empty()) {
    std::string error;
    override_ = ParseOverride(request_.connectTo, error);
    if (!override_) {
      result_.error = error;
      return;
    }
  }
  std::string error;
  std::optional<Url> first = ParseUrl(request_.url, error);
  if (!first) {
    result_.error = error;
    return;
  }
  // The target is sent exactly as the caller wrote it, also "." and ".." segments.
  Hop hop{*first, request_.method, request_.hasBody || request_.method == "POST", true};
  for (long redirects = 0;; ++redirects) {
    long status = 0;
    std::string location;
    const Outcome outcome = RunHop(hop, request_.followRedirects, status, location);
    if (outcome == Outcome::kAborted) {
      transfer::MarkAborted(result_);
      return;
    }
    if (outcome == Outcome::kTimedOut) {
      result_.error = TimeoutText();
      return;
    }
    if (outcome == Outcome::kFailed) return;
    if (location.empty()) {
      result_.ok = true;
      return;
    }
    if (redirects >= HttpTransfer::kMaxRedirects) {
      result_.error = transfer::TooManyRedirectsText();
      return;
    }
    std::optional<Url> next = ParseUrl(ResolveLocation(hop.url, location), error);
    if (!next) {
      result_.error = error;
      return;
    }
    if (hop.method == "POST" && transfer::TurnsPostIntoGet(status)) {
      hop.method = "GET";
      hop.sendBody = false;
    }
    hop.sameOrigin = hop.sameOrigin && transfer::SameOrigin(*next, *first);
    hop.url = std::move(*next);
  }
}

}  // namespace

HttpTransfer::HttpTransfer() {
  // InetPtonW (the IP literal check) belongs to Winsock; a reference for the process's life.
  static std::once_flag winsock;
  std::call_once(winsock, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
  HINTERNET session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
  if (session == nullptr) {
    throw std::runtime_error("WinHttpOpen failed: " + WindowsErrorText(GetLastError()));
  }
  // TLS 1.2 and 1.3 where the system has 1.3, TLS 1.2 alone where it does not.
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  if (!WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
    protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
  }
  const DWORD notifications = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS |
                              WINHTTP_CALLBACK_FLAG_HANDLES | WINHTTP_CALLBACK_FLAG_SEND_REQUEST;
  if (WinHttpSetStatusCallback(session, &OnStatus, notifications, 0) ==
      WINHTTP_INVALID_STATUS_CALLBACK) {
    const DWORD error = GetLastError();
    WinHttpCloseHandle(session);
    throw std::runtime_error("WinHttpSetStatusCallback failed: " + WindowsErrorText(error));
  }
  handle_ = session;
}

HttpTransfer::~HttpTransfer() {
  auto* session = static_cast<HINTERNET>(handle_);
  WinHttpSetStatusCallback(session, nullptr, 0, 0);
  WinHttpCloseHandle(session);
}

HttpResult HttpTransfer::Perform(const HttpRequest& request) {
  HttpResult result;
  if (Aborted(request)) {
    transfer::MarkAborted(result);
    return result;
  }
  Runner(static_cast<HINTERNET>(handle_), request, result).Run();
  if (!result.ok && result.error.empty()) result.error = "the exchange failed";
  return result;
}

}  // namespace velmora::central
