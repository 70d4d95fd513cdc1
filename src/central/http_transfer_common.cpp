/*
 * Takes http(s) URLs apart, resolves redirect targets against them and works out which host and
 * port to connect to. ParseUrl yields the Url that the other URL functions rely on;
 * ResolveLocation combines such a Url with a Location into text, which has to pass through
 * ParseUrl again before the next request. ParseOverride reads the connection override, and
 * ConnectPointFor applies it to a Url. Nothing is kept between calls, and the parsers report
 * failure as an empty optional plus an error text.
 */
#include "central/http_transfer_common.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "util/text.h"

namespace velmora::central {

using namespace velmora::util;

namespace transfer {

namespace {

bool IsSchemeChar(char c, bool first) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

bool Aborted(const HttpRequest& request) {
  // A request without a flag cannot be aborted.
  return request.abort != nullptr && request.abort->load();
}

void MarkAborted(HttpResult& result) {
  // Status, reason and body received so far stay in the result.
  result.aborted = true;
  result.error = "aborted";
}

std::string TooLargeText() {
  return "answer larger than " + std::to_string(HttpTransfer::kMaxAnswerBytes) + " bytes";
}

// The scheme of an absolute reference ("http" of "http://x/"), or empty for a relative one.
std::string SchemeOf(std::string_view reference) {
  for (std::size_t i = 0; i < reference.size(); ++i) {
    const char c = reference[i];
    if (c == ':') return i == 0 ? std::string() : std::string(reference.substr(0, i));
    // A '/', '?' or '#' ahead of the first colon ends the scan, so "/a:b" counts as relative.
    if (!IsSchemeChar(c, i == 0)) return {};
  }
  return {};
}

// Parses an absolute http or https URL; the error text says what is wrong.
std::optional<Url> ParseUrl(std::string_view text, std::string& error) {
  const std::string scheme = SchemeOf(text);
  if (scheme.empty() || text.substr(scheme.size(), 3) != "://") {
    error = "URL using bad/illegal format or missing URL";
    return std::nullopt;
  }
  Url url;
  url.scheme = AsciiLowerCopy(scheme);
  if (url.scheme != "http" && url.scheme != "https") {
    error = "Protocol \"" + scheme + "\" not supported";
    return std::nullopt;
  }
  std::string_view rest = text.substr(scheme.size() + 3);
  const std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) rest = rest.substr(0, hash);
  const std::size_t end = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, end);
  std::string_view target = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  // The last '@' counts, so "u:p@q@x" still yields the host "x".
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority = authority.substr(at + 1);
  url.authority.assign(authority);

  std::string_view port;
  // The colons inside an IPv6 literal are no port separator: "[::1]:8080" has its bracket closed
  // at index 4, giving host "::1" and port "8080".
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      error = "URL using bad/illegal format or missing URL";
      return std::nullopt;
    }
    url.host.assign(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') {
        error = "URL using bad/illegal format or missing URL";
        return std::nullopt;
      }
      port = after.substr(1);
    }
  } else {
    const std::size_t colon = authority.rfind(':');
    url.host.assign(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (url.host.empty()) {
    error = "No host part in the URL";
    return std::nullopt;
  }
  url.port = url.scheme == "https" ? 443 : 80;
  if (!port.empty()) {
    int value = 0;
    for (char c : port) {
      // Checking the value before each further digit keeps it at 655359 or less, so a long digit
      // string cannot overflow the int.
      if (c < '0' || c > '9' || value > 65535) {
        error = "Port number was not a decimal number between 0 and 65535";
        return std::nullopt;
      }
      value = value * 10 + (c - '0');
    }
    if (value == 0 || value > 65535) {
      error = "Port number was not a decimal number between 0 and 65535";
      return std::nullopt;
    }
    url.port = value;
    url.defaultPort = false;
  }
  url.target =
      target.empty() || target.front() != '/' ? "/" + std::string(target) : std::string(target);
  return url;
}

// Removes "." and ".." segments from a path, as a redirect's resolution requires.
std::string RemoveDotSegments(std::string_view path) {
  std::string output;
  while (!path.empty()) {
    if (path.starts_with("../")) {
      path.remove_prefix(3);
    } else if (path.starts_with("./")) {
      path.remove_prefix(2);
    } else if (path.starts_with("/./")) {
      // Removes only "/.", leaving the slash that starts the next segment.
      path.remove_prefix(2);
    } else if (path == "/.") {
      path = "/";
    } else if (path.starts_with("/../") || path == "/..") {
      // A final "/.." leaves "/", so the result keeps its trailing slash. For "/a/b/../c" the
      // output "/a/b" is cut back to "/a" and then grows to "/a/c".
      path = path.size() == 3 ? std::string_view("/") : path.substr(3);
      const std::size_t slash = output.rfind('/');
      // With nothing left to drop, ".." has no effect: "/../c" gives "/c".
      output.erase(slash == std::string::npos ? 0 : slash);
    } else if (path == "." || path == "..") {
      path = {};
    } else {
      // The search starts at 1 to skip the segment's own leading slash; from 0 it would take
      // nothing and the loop would never end.
      const std::size_t next = path.find('/', 1);
      const std::size_t take = next == std::string_view::npos ? path.size() : next;
      output.append(path.substr(0, take));
      path.remove_prefix(take);
    }
  }
  return output;
}

// The absolute URL a Location names, resolved against the URL that answered with it.
std::string ResolveLocation(const Url& base, std::string_view location) {
  while (!location.empty() && (location.front() == ' ' || location.front() == '\t')) {
    location.remove_prefix(1);
  }
  while (!location.empty() && (location.back() == ' ' || location.back() == '\t')) {
    location.remove_suffix(1);
  }
  // An absolute reference passes through whatever its scheme; ParseUrl then refuses anything but
  // http and https.
  if (!SchemeOf(location).empty()) return std::string(location);
  const std::size_t hash = location.find('#');
  if (hash != std::string_view::npos) location = location.substr(0, hash);
  const std::string origin = base.scheme + "://" + base.authority;
  // Must come before the test for a single leading slash, since "//host/path" names a new host and
  // keeps only the scheme.
  if (location.starts_with("//")) return base.scheme + ":" + std::string(location);
  if (location.empty()) return origin + base.target;
  const std::size_t baseQuery = base.target.find('?');
  const std::string basePath = base.target.substr(0, baseQuery);
  if (location.front() == '?') return origin + basePath + std::string(location);
  std::string_view path = location;
  std::string_view query;
  // The query is set aside so that dots and slashes in it are not treated as path segments.
  const std::size_t q = location.find('?');
  if (q != std::string_view::npos) {
    path = location.substr(0, q);
    query = location.substr(q);
  }
  std::string merged;
  if (path.starts_with("/")) {
    merged.assign(path);
  } else {
    // The base's last segment is replaced: base "/a/b?x=1" with "../c?y=2" merges to "/a/../c" and
    // ends as "/c?y=2".
    merged = basePath.substr(0, basePath.rfind('/') + 1);
    merged.append(path);
  }
  return origin + RemoveDotSegments(merged) + std::string(query);
}

std::optional<Override> ParseOverride(std::string_view text, std::string& error) {
  std::vector<std::string> fields;
  std::string field;
  bool bracket = false;
  for (char c : text) {
    if (c == '[') bracket = true;
    if (c == ']') bracket = false;
    if (c == ':' && !bracket) {
      fields.push_back(std::move(field));
      // A moved-from string has an unspecified value, so it is cleared before reuse.
      field.clear();
    } else {
      field.push_back(c);
    }
  }
  fields.push_back(std::move(field));
  // Empty digits give 0, which ConnectPointFor reads as any port or the URL's own.
  const auto port = [](const std::string& digits, int& value) {
    value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9' || value > 65535) return false;
      value = value * 10 + (c - '0');
    }
    return value <= 65535;
  };
  // Url::host carries no brackets either, so the two can be compared.
  const auto unbracket = [](std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    }
    return host;
  };
  Override parsed;
  // The count is tested first, because the port checks index into the fields.
  if (fields.size() != 4 || !port(fields[1], parsed.port) || !port(fields[3], parsed.toPort)) {
    error = "Bad connect-to entry: " + std::string(text);
    return std::nullopt;
  }
  parsed.host = unbracket(fields[0]);
  parsed.toHost = unbracket(fields[2]);
  return parsed;
}

bool SameOrigin(const Url& a, const Url& b) {
  return a.scheme == b.scheme && EqualsIgnoreCase(a.host, b.host) && a.port == b.port;
}

ConnectPoint ConnectPointFor(const std::optional<Override>& override, const Url& url) {
  ConnectPoint point{url.host, url.port, false};
  if (override && (override->host.empty() || EqualsIgnoreCase(override->host, url.host)) &&
      (override->port == 0 || override->port == url.port)) {
    if (!override->toHost.empty()) point.host = override->toHost;
    if (override->toPort != 0) point.port = override->toPort;
    // An override that leads back to the URL's own host and port does not count. On Windows the
    // flag adds a Host header and, for https, turns off WinHTTP's own name check.
    point.overridden = !EqualsIgnoreCase(point.host, url.host) || point.port != url.port;
  }
  return point;
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Looks at the status alone; the caller must check that the method is POST. After 307 and 308 the
// POST is repeated with its body.
bool TurnsPostIntoGet(long status) { return status == 301 || status == 302 || status == 303; }

std::string TooManyRedirectsText() {
  return "Maximum (" + std::to_string(HttpTransfer::kMaxRedirects) + ") redirects followed";
}

}  // namespace transfer

}  // namespace velmora::central
