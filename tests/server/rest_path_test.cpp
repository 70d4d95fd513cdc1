/*
 * Checks the parsers that turn a request's target and headers into path segments, query
 * parameters, a session name and credentials, using literal input and no server. RestPrefix builds
 * the prefix that SplitRestPath expects at the start of a target, so the two are tested together.
 * The parsers report through a status or bool and write their results into arguments of the
 * caller, so the tests check both, including what is left there after a failure.
 */
#include "http/rest_path.h"

#include <gtest/gtest.h>

using namespace velmora::http;

namespace {

struct PathCase {
  const char* target;
  PathStatus status;
  std::vector<std::string> segments;
};

// Splitting comes before decoding, so "a%2Fb" stays one segment, "a/b". The prefix matches in any
// case, and '+' stays a plus in a path. One final slash closes the last segment and adds none:
// "a/" gives "a", while "a//" gives "a" and an empty segment.
TEST(RestPath, SplitsThenDecodesEachSegment) {
  const std::string prefix = RestPrefix("", "datasnap/", "rest/");
  ASSERT_EQ(prefix, "/datasnap/rest/");
  const PathCase cases[] = {
      {"/datasnap/rest/TFacadePadrao/EchoString/ONLINE/",
       PathStatus::Ok,
       {"TFacadePadrao", "EchoString", "ONLINE"}},
      {"/DataSnap/REST/TFacadePadrao/EchoString/", PathStatus::Ok, {"TFacadePadrao", "EchoString"}},
      {"/datasnap/rest/T/M/a%2Fb/c+d/", PathStatus::Ok, {"T", "M", "a/b", "c+d"}},
      {"/datasnap/rest/T/M/a//b/", PathStatus::Ok, {"T", "M", "a", "", "b"}},
      {"/datasnap/rest/T/M/a//", PathStatus::Ok, {"T", "M", "a", ""}},
      {"/datasnap/rest/T/M/x?_=123&a=b", PathStatus::Ok, {"T", "M", "x"}},
      {"/datasnap/rest/T/%22updateX%22/", PathStatus::Ok, {"T", "\"updateX\""}},
      {"/datasnap/rest/T/M/a%C3%A7%C3%A3o/", PathStatus::Ok, {"T", "M", "a\xC3\xA7\xC3\xA3o"}},
      {"/datasnap/rest/CloseSession/", PathStatus::Ok, {"CloseSession"}},
      {"/datasnap/rest/", PathStatus::NotFound, {}},
      {"/datasnap/json/T/M/", PathStatus::NotFound, {}},
      {"/favicon.ico", PathStatus::NotFound, {}},
      {"/datasnap/rest/T/M/%zz/", PathStatus::Malformed, {}},
      {"/datasnap/rest/T/M/%4/", PathStatus::Malformed, {}},
      {"/datasnap/rest/T/M/%C3%28/", PathStatus::Malformed, {}},     // not UTF-8
      {"/datasnap/rest/T/M/%ED%A0%80/", PathStatus::Malformed, {}},  // a surrogate
  };
  for (const auto& c : cases) {
    std::vector<std::string> segments;
    EXPECT_EQ(SplitRestPath(c.target, prefix, segments), c.status) << c.target;
    // Compared for failures too: with "T/M/%zz/" the good segments "T" and "M" must not be left in
    // the list.
    EXPECT_EQ(segments, c.segments) << c.target;
  }
}

TEST(RestPath, PrefixHonoursMountAndContexts) {
  // Slashes are added or dropped as needed around each part, and an empty part leaves no double
  // slash.
  EXPECT_EQ(RestPrefix("api", "/ds/", "r"), "/api/ds/r/");
  EXPECT_EQ(RestPrefix("", "", "rest/"), "/rest/");
  std::vector<std::string> segments;
  EXPECT_EQ(SplitRestPath("/api/ds/r/T/M/", "/api/ds/r/", segments), PathStatus::Ok);
  EXPECT_EQ(SplitRestPath("/ds/r/T/M/", "/api/ds/r/", segments), PathStatus::NotFound);
}

TEST(RestPath, QueryParametersAreDecoded) {
  std::vector<QueryParam> query;
  // Unlike in a path, '+' means a space here, and a name without '=' still counts as a parameter.
  ASSERT_TRUE(ParseQueryString("/x/?_=1699999&senha=a%20b+c&flag", query));
  ASSERT_EQ(query.size(), 3u);
  EXPECT_EQ(query[0].name, "_");
  EXPECT_EQ(query[0].value, "1699999");
  EXPECT_EQ(query[1].value, "a b c");
  EXPECT_EQ(query[2].name, "flag");
  // The list still holds three entries from the call above; a target without a query must clear
  // them.
  EXPECT_TRUE(ParseQueryString("/x/", query));
  EXPECT_TRUE(query.empty());
  EXPECT_FALSE(ParseQueryString("/x/?a=%G1", query));
}

TEST(RestPath, VerbsQuotesAndPragma) {
  EXPECT_EQ(VerbPrefix("GET"), "");
  EXPECT_EQ(VerbPrefix("POST"), "update");
  EXPECT_EQ(VerbPrefix("PUT"), "accept");
  EXPECT_EQ(VerbPrefix("DELETE"), "cancel");

  std::string m = "\"updateX\"";
  // The result tells whether there were quotes to remove; the name itself is changed in place.
  EXPECT_TRUE(UnquoteMethod(m));
  EXPECT_EQ(m, "updateX");
  m = "EchoString";
  EXPECT_FALSE(UnquoteMethod(m));

  EXPECT_EQ(PragmaSession("dssession=abc"), "abc");
  EXPECT_EQ(PragmaSession("no-cache, dssession=a.b-c_d ,dssessionexpires=10"), "a.b-c_d");
  // "dssessionexpires" begins with "dssession" but must not be taken for it.
  EXPECT_EQ(PragmaSession("dssessionexpires=10"), "");
  EXPECT_EQ(PragmaSession("no-cache"), "");
}

TEST(RestPath, BasicCredentials) {
  struct Case {
    const char* header;
    // ok and present are independent: a missing header or another scheme is fine but not present,
    // while broken Basic data is present but not ok.
    bool ok;
    bool present;
    const char* user;
    const char* password;
  } cases[] = {
      {"", true, false, "", ""},
      {"Basic Og==", true, true, "", ""},
      {"Basic dXNlcjpzZWNyZXQ=", true, true, "user", "secret"},
      {"basic dXNlcjpwYTpzcw==", true, true, "user", "pa:ss"},  // only the first ':' splits
      {"Basic dXNlcg==", true, true, "user", ""},
      {"Bearer abc", true, false, "", ""},
      {"Basic !!!!", false, true, "", ""},
      {"Basic abc", false, true, "", ""},
  };
  for (const auto& c : cases) {
    std::string user, password;
    bool present = false;
    EXPECT_EQ(ParseBasicAuthorization(c.header, user, password, present), c.ok) << c.header;
    EXPECT_EQ(present, c.present) << c.header;
    if (c.ok) {
      EXPECT_EQ(user, c.user) << c.header;
      EXPECT_EQ(password, c.password) << c.header;
    }
  }
}

}  // namespace
