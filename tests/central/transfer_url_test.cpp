// The URL, connection-override and redirect rules of the HTTP exchange. On Windows they decide
// every redirect; here they are checked on every platform.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "central/http_transfer_common.h"

using namespace velmora::central;

namespace {

using transfer::ParseOverride;
using transfer::ParseUrl;
using transfer::Url;

Url Parsed(const char* text) {
  std::string error;
  const std::optional<Url> url = ParseUrl(text, error);
  EXPECT_TRUE(url.has_value()) << text << ": " << error;
  return url.value_or(Url{});
}

TEST(TransferUrlTest, LocationsResolveAgainstTheUrlThatAnswered) {
  // The reference resolutions of RFC 3986, fragments dropped.
  const Url base = Parsed("http://a/b/c/d;p?q");
  const struct {
    const char* location;
    const char* resolved;
  } cases[] = {
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q"},
      {"g#s", "http://a/b/c/g"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"  /g\t", "http://a/g"},
      {"https://other:8443/x/../y", "https://other:8443/x/../y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(transfer::ResolveLocation(base, c.location), c.resolved) << '"' << c.location << '"';
  }
}

TEST(TransferUrlTest, UrlsSplitIntoTheirPartsWithTheTargetAsWritten) {
  const Url plain = Parsed("http://host");
  EXPECT_EQ(plain.scheme, "http");
  EXPECT_EQ(plain.host, "host");
  EXPECT_EQ(plain.port, 80);
  EXPECT_TRUE(plain.defaultPort);
  EXPECT_EQ(plain.target, "/");

  const Url full = Parsed("HTTPS://user:pw@[::1]:8443/a/../b?c=%20#frag");
  EXPECT_EQ(full.scheme, "https");
  EXPECT_EQ(full.authority, "[::1]:8443");
  EXPECT_EQ(full.host, "::1");
  EXPECT_EQ(full.port, 8443);
  EXPECT_FALSE(full.defaultPort);
  EXPECT_EQ(full.target, "/a/../b?c=%20");

  EXPECT_EQ(Parsed("https://h?x").target, "/?x");
  EXPECT_EQ(Parsed("https://h").port, 443);

  const struct {
    const char* url;
    const char* error;
  } refused[] = {
      {"host/x", "URL using bad/illegal format or missing URL"},
      {"http:/host", "URL using bad/illegal format or missing URL"},
      {"ftp://host/", "Protocol \"ftp\" not supported"},
      {"http://:80/", "No host part in the URL"},
      {"http://[::1/", "URL using bad/illegal format or missing URL"},
      {"http://[::1]x/", "URL using bad/illegal format or missing URL"},
      {"http://h:0/", "Port number was not a decimal number between 0 and 65535"},
      {"http://h:65536/", "Port number was not a decimal number between 0 and 65535"},
      {"http://h:8o/", "Port number was not a decimal number between 0 and 65535"},
  };
  for (const auto& c : refused) {
    std::string error;
    EXPECT_FALSE(ParseUrl(c.url, error).has_value()) << c.url;
    EXPECT_EQ(error, c.error) << c.url;
  }
}

TEST(TransferUrlTest, AnOverrideRedirectsOnlyTheHostAndPortItNames) {
  std::string error;
  const auto named = ParseOverride("Api.Example:443:[::1]:8443", error);
  ASSERT_TRUE(named.has_value()) << error;
  auto point = transfer::ConnectPointFor(named, Parsed("https://api.example/x"));
  EXPECT_EQ(point.host, "::1");
  EXPECT_EQ(point.port, 8443);
  EXPECT_TRUE(point.overridden);
  point = transfer::ConnectPointFor(named, Parsed("http://api.example/x"));  // port 80
  EXPECT_EQ(point.host, "api.example");
  EXPECT_FALSE(point.overridden);
  point = transfer::ConnectPointFor(named, Parsed("https://other/x"));
  EXPECT_EQ(point.host, "other");
  EXPECT_FALSE(point.overridden);

  // Empty fields: any host and port, the URL's port.
  const auto any = ParseOverride("::127.0.0.1:", error);
  ASSERT_TRUE(any.has_value()) << error;
  point = transfer::ConnectPointFor(any, Parsed("http://peer:8080/"));
  EXPECT_EQ(point.host, "127.0.0.1");
  EXPECT_EQ(point.port, 8080);
  EXPECT_TRUE(point.overridden);
  // An override that lands where the URL points anyway is none.
  EXPECT_FALSE(transfer::ConnectPointFor(any, Parsed("http://127.0.0.1:8080/")).overridden);
  EXPECT_FALSE(transfer::ConnectPointFor(std::nullopt, Parsed("http://peer/")).overridden);

  for (const char* bad : {"a:b", "h:1:x:2:3", "h:70000:x:1", "h:p:x:1"}) {
    EXPECT_FALSE(ParseOverride(bad, error).has_value()) << bad;
    EXPECT_EQ(error, std::string("Bad connect-to entry: ") + bad);
  }
}

TEST(TransferUrlTest, RedirectRules) {
  for (long status : {301L, 302L, 303L, 307L, 308L}) EXPECT_TRUE(transfer::IsRedirect(status));
  for (long status : {200L, 300L, 304L, 305L, 306L, 309L, 401L}) {
    EXPECT_FALSE(transfer::IsRedirect(status)) << status;
  }
  for (long status : {301L, 302L, 303L}) EXPECT_TRUE(transfer::TurnsPostIntoGet(status));
  for (long status : {307L, 308L}) EXPECT_FALSE(transfer::TurnsPostIntoGet(status));

  EXPECT_TRUE(transfer::SameOrigin(Parsed("http://Host/a"), Parsed("http://host:80/b")));
  EXPECT_FALSE(transfer::SameOrigin(Parsed("http://host/"), Parsed("https://host/")));
  EXPECT_FALSE(transfer::SameOrigin(Parsed("http://host/"), Parsed("http://host:8080/")));
  EXPECT_FALSE(transfer::SameOrigin(Parsed("http://host/"), Parsed("http://other/")));
}

}  // namespace
