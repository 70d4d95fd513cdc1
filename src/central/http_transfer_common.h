#pragma once
// What both HttpTransfer implementations share: the abort check and the texts of their own
// failures, and the platform-neutral half of URL and redirect handling (parsing an http(s) URL
// with its target kept byte for byte, resolving a Location, the connection override, the redirect
// rules). libcurl follows redirects itself; WinHTTP is made to leave them to these rules, so that
// both platforms answer alike.
//
// Pure functions of their arguments; callable from any thread.
#include <optional>
#include <string>
#include <string_view>

#include "central/http_transfer.h"

namespace velmora::central {
namespace transfer {

// ---------------------------------------------------------------------------------------------
// The exchange.

// The request's abort flag is set.
bool Aborted(const HttpRequest& request);
// The result of an exchange ended by its abort flag.
void MarkAborted(HttpResult& result);
// The failure of an answer above HttpTransfer::kMaxAnswerBytes.
std::string TooLargeText();

// ---------------------------------------------------------------------------------------------
// URLs.

struct Url {
  std::string scheme;     // lower case
  std::string authority;  // host[:port] as written, without user information
  std::string host;       // without the brackets of an IPv6 literal
  int port = 0;           // the effective port
  bool defaultPort = true;
  std::string target;  // path and query, sent as given; "/" when the URL has no path
};

// The scheme of an absolute reference ("http" of "http://x/"), or empty for a relative one.
std::string SchemeOf(std::string_view reference);
// Parses an absolute http or https URL; the error text says what is wrong.
std::optional<Url> ParseUrl(std::string_view text, std::string& error);
// Removes "." and ".." segments from a path, as a redirect's resolution requires.
std::string RemoveDotSegments(std::string_view path);
// The absolute URL a Location names, resolved against the URL that answered with it.
std::string ResolveLocation(const Url& base, std::string_view location);
// Same scheme, host and port: credentials may go along.
bool SameOrigin(const Url& a, const Url& b);

// ---------------------------------------------------------------------------------------------
// Connection override "HOST:PORT:TO-HOST:TO-PORT"; an empty HOST or PORT matches any, an empty
// TO-HOST or TO-PORT keeps the URL's. IPv6 literals go in brackets.

struct Override {
  std::string host, toHost;
  int port = 0, toPort = 0;  // 0: any / the URL's
};

std::optional<Override> ParseOverride(std::string_view text, std::string& error);

// Where a connection for a URL goes.
struct ConnectPoint {
  std::string host;
  int port = 0;
  bool overridden = false;  // elsewhere than the URL's own host and port
};
// The override applies to every URL whose host and port it names.
ConnectPoint ConnectPointFor(const std::optional<Override>& override, const Url& url);

// ---------------------------------------------------------------------------------------------
// Redirects.

// An answer with this status and a Location is a redirect to follow.
bool IsRedirect(long status);
// POST becomes GET on 301, 302 and 303, as browsers do; other verbs go on unchanged.
bool TurnsPostIntoGet(long status);
// The failure after HttpTransfer::kMaxRedirects redirects.
std::string TooManyRedirectsText();

}  // namespace transfer

}  // namespace velmora::central
