// The edge of the transport against hostile and old-fashioned clients: nothing is read for a
// request that is not let in, bodies stay within their budget and their pace, and request lines
// as concatenating clients write them are understood.
#include <cmath>
#include <ctime>
#include <iomanip>
#include <regex>
#include <sstream>

#include "http/request_line.h"
#include "test_server.h"

using namespace velmora::util;
using namespace velmora::http;

namespace {

using namespace std::chrono_literals;

std::string Head(std::string_view verb, std::string_view target, const std::string& extra = {}) {
  return std::string(verb) + " " + std::string(target) + " HTTP/1.1\r\nHost: x\r\n" + extra +
         "\r\n";
}

std::string Credentials(std::string_view user = "user", std::string_view password = "secret") {
  return "Authorization: " + BasicAuthorization(user, password) + "\r\n";
}

std::string Length(size_t n) { return "Content-Length: " + std::to_string(n) + "\r\n"; }

// A header's value in a raw response, empty when absent (names compared without case).
std::string RawHeader(const std::string& response, std::string name) {
  std::string lower = response.substr(0, response.find("\r\n\r\n"));
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t at = lower.find("\r\n" + name + ":");
  if (at == std::string::npos) return {};
  const size_t start = response.find_first_not_of(' ', at + name.size() + 3);
  return response.substr(start, response.find("\r\n", start) - start);
}

template <class Predicate>
bool WaitFor(Predicate done, std::chrono::milliseconds bound = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

uint64_t Answered(HttpServer& server, const std::string& status) {
  uint64_t n = 0;
  for (const auto& [labels, value] : server.Metrics().requests.Read())
    if (labels.at(2) == status) n += value;
  return n;
}

std::string EchoBody(size_t size) { return "\"" + std::string(size - 2, 'v') + "\""; }

TEST_F(ServerTest, RequestsNotLetInAreAnsweredOnTheirHeaderAndTheirBodyIsNeverRead) {
  settings.max_body_bytes = 64 * 1024 * 1024;
  Start();
  const std::string post = RestPath("TTestes", "EchoString");
  struct Case {
    const char* what;
    std::string extra;
    int status;
  } cases[] = {
      {"no credentials", "", 401},
      {"wrong password", Credentials("user", "wrong"), 401},
      {"dead session, no credentials", "Pragma: dssession=gone\r\n", 403},
      {"refused, though it asks to continue", Credentials("user", "x") + "Expect: 100-continue\r\n",
       401},
  };
  for (const auto& c : cases) {
    // Only the header goes out, announcing 60 MB: the answer cannot wait for the body.
    RawConnection raw(server.Port());
    ASSERT_TRUE(raw.Send(Head("POST", post, c.extra + Length(62914560))));
    const std::string answer = raw.ReadResponse();
    EXPECT_EQ(RawStatus(answer), c.status) << c.what << ": " << answer;
    EXPECT_EQ(RawHeader(answer, "Connection"), "close") << c.what;
    if (c.status == 401) {
      EXPECT_EQ(RawHeader(answer, "WWW-Authenticate"), "Basic realm=\"REST\"");
    }
    bool closed = false;
    raw.ReadUntilClosed(20s, &closed);
    EXPECT_TRUE(closed) << c.what;
  }

  // A client that sends its body anyway: the server reads no more of it than the short drain
  // that lets the client see the answer before the connection closes.
  ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() == 0; }));
  const uint64_t before = server.Metrics().received.Value();
  const std::string head = Head("POST", post, Length(8 * 1024 * 1024));
  {
    RawConnection raw(server.Port());
    ASSERT_TRUE(raw.Send(head));
    EXPECT_EQ(RawStatus(raw.ReadResponse()), 401);
    const std::string megabyte(1024 * 1024, 'z');
    for (int i = 0; i < 8 && raw.Send(megabyte); ++i) {
    }
    raw.ReadUntilClosed(20s);
  }
  ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() == 0; }));
  const uint64_t read = server.Metrics().received.Value() - before;
  EXPECT_GE(read, head.size());
  EXPECT_LT(read, head.size() + 300 * 1024) << "of 8 MB sent";

  // Let in on its header, the same request reads its body (a 100 Continue first when asked).
  auto app = App();
  const std::string body = EchoBody(300 * 1024);
  auto r = app.Post(post, body);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body.size(), body.size() + 13);
  // And by its session alone, which serves it as it was admitted (no second login).
  app.ClearBasicAuth();
  ASSERT_FALSE(app.SessionId().empty());
  const int logins = [&] {
    std::lock_guard lock(hooks->mutex);
    return hooks->authentications;
  }();
  r = app.Post(post, body);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.Header("Pragma").rfind("dssession=" + app.SessionId() + ",", 0), 0u);
  {
    std::lock_guard lock(hooks->mutex);
    EXPECT_EQ(hooks->authentications, logins);
  }
  EXPECT_EQ(server.Metrics().bodyBytes.Value(), 0) << "the budget is given back";
}

TEST_F(ServerTest, BodiesInFlightStayWithinTheBudget) {
  settings.max_body_bytes = 16 * 1024 * 1024;
  settings.body_budget_bytes = 16 * 1024 * 1024;
  Start();
  const std::string post = RestPath("TTestes", "EchoString");
  const std::string five = EchoBody(5 * 1024 * 1024);
  const std::string four = EchoBody(4 * 1024 * 1024);
  const std::string two = EchoBody(2 * 1024 * 1024);

  // 5 MB announced and let in: held for its whole length (twice: bytes and parsed value) while
  // its body arrives.
  RawConnection first(server.Port());
  ASSERT_TRUE(first.Send(Head("POST", post, Credentials() + Length(five.size())) + five[0]));
  ASSERT_TRUE(
      WaitFor([&] { return server.Metrics().bodyBytes.Value() == 2 * int64_t(five.size()); }));

  // 4 MB more would pass the 16 MB budget: refused on its header, to be tried again.
  {
    RawConnection refused(server.Port());
    ASSERT_TRUE(refused.Send(Head("POST", post, Credentials() + Length(four.size()))));
    const std::string answer = refused.ReadResponse();
    EXPECT_EQ(RawStatus(answer), 503) << answer;
    EXPECT_EQ(RawHeader(answer, "Retry-After"), "1");
    bool closed = false;
    refused.ReadUntilClosed(20s, &closed);
    EXPECT_TRUE(closed);
  }
  // 2 MB fits beside the first.
  {
    RawConnection fits(server.Port());
    ASSERT_TRUE(fits.Send(Head("POST", post, Credentials() + Length(two.size())) + two));
    EXPECT_EQ(RawStatus(fits.ReadResponse(60s)), 200);
  }
  ASSERT_TRUE(first.Send(five.substr(1)));
  const std::string answer = first.ReadResponse(60s);
  ASSERT_EQ(RawStatus(answer), 200);
  EXPECT_NE(answer.find("{\"result\":[\"" + five.substr(1, five.size() - 2) + "\"]}"),
            std::string::npos);
  EXPECT_EQ(server.Metrics().bodyBytes.Value(), 0);

  // With the budget free again the refused request goes through, and a chunked body of
  // unknown length is charged as it grows: past the budget it is cut with 503.
  auto app = App();
  EXPECT_EQ(app.Post(post, four).status, 200);
  RawConnection chunked(server.Port());
  ASSERT_TRUE(chunked.Send(Head("POST", post, Credentials() + "Transfer-Encoding: chunked\r\n") +
                           "1\r\n\"\r\n"));
  // In pieces, until the server has answered (it reads what is still under way then for a
  // moment before it closes).
  const std::string piece = "10000\r\n" + std::string(0x10000, 'c') + "\r\n";
  const uint64_t refusals = Answered(server, "503");
  for (int i = 0; i < 256 && Answered(server, "503") == refusals; ++i) {
    ASSERT_TRUE(chunked.Send(piece));
  }
  const std::string cut = chunked.ReadResponse(60s);
  EXPECT_EQ(RawStatus(cut), 503) << cut.substr(0, 300);
  EXPECT_EQ(RawHeader(cut, "Retry-After"), "1");
  ASSERT_TRUE(WaitFor([&] { return server.Metrics().bodyBytes.Value() == 0; }));
}

TEST_F(ServerTest, ABodyThatTricklesIsCutWith408) {
  settings.read_timeout_ms = 10000;
  settings.body_grace_ms = 200;
  settings.body_min_rate = 1000;
  Start();
  RawConnection slow(server.Port());
  ASSERT_TRUE(slow.Send(
      Head("POST", RestPath("TTestes", "EchoString"), Credentials() + Length(100000)) + "\""));
  // 10 bytes every 50 ms: 200 bytes a second, each piece well within the read time-out.
  bool cut = false;
  for (int i = 0; i < 400 && !cut; ++i) {
    std::this_thread::sleep_for(50ms);
    cut = Answered(server, "408") > 0;
    if (!cut) {
      ASSERT_TRUE(slow.Send(std::string(10, 't')));
    }
  }
  ASSERT_TRUE(cut);
  bool closed = false;
  const std::string answer = slow.ReadUntilClosed(20s, &closed);
  EXPECT_EQ(RawStatus(answer), 408) << answer;
  EXPECT_TRUE(closed);
  EXPECT_EQ(server.Metrics().bodyBytes.Value(), 0);

  // A body at a fair pace is not cut however long it takes past the grace period.
  RawConnection steady(server.Port());
  const std::string body = EchoBody(4000);
  ASSERT_TRUE(steady.Send(
      Head("POST", RestPath("TTestes", "EchoString"), Credentials() + Length(body.size()))));
  for (size_t i = 0; i < body.size(); i += 400) {
    std::this_thread::sleep_for(50ms);  // 8000 bytes a second
    ASSERT_TRUE(steady.Send(body.substr(i, 400)));
  }
  EXPECT_EQ(RawStatus(steady.ReadResponse()), 200);
}

TEST_F(ServerTest, HeadIs405WithoutABodyAndTheNextRequestKeepsItsFraming) {
  Start();
  RawConnection raw(server.Port());
  ASSERT_TRUE(raw.Send(Head("HEAD", Echo("x"), Credentials()) +
                       Head("GET", Echo("after"), Credentials() + "Connection: close\r\n")));
  bool closed = false;
  const std::string both = raw.ReadUntilClosed(20s, &closed);
  ASSERT_TRUE(closed);
  EXPECT_EQ(RawStatus(both), 405) << both;
  EXPECT_EQ(RawHeader(both, "Allow"), "GET, POST, PUT, DELETE, OPTIONS");
  EXPECT_EQ(RawHeader(both, "Content-Length"), "0");
  // The second answer starts right after the first one's header block.
  const size_t end = both.find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos);
  const std::string second = both.substr(end + 4);
  EXPECT_EQ(RawStatus(second), 200) << second;
  EXPECT_NE(second.find(R"({"result":["after"]})"), std::string::npos) << second;
  EXPECT_EQ(hooks->lastMethod, "TTestes.EchoString");
}

TEST_F(ServerTest, RequestLinesAsConcatenatingClientsAndProxiesWriteThem) {
  Start();
  const std::string port = std::to_string(server.Port());
  struct Case {
    std::string target;  // as sent, raw
    std::string result;  // the decoded text the method received
  } cases[] = {
      {"/datasnap/rest/TTestes/EchoString/descricao like 'CAFE%'/", "descricao like 'CAFE%'"},
      {"/datasnap/rest/TTestes/Join3/a b/ c /d/", "a b| c |d"},
      {"/datasnap/rest/TTestes/EchoString/AÇÚCAR MASCAVO/", "AÇÚCAR MASCAVO"},
      {"/datasnap/rest/TTestes/EchoString/pão/", "pão"},
      {"/datasnap/rest/TTestes/EchoString/a+b/", "a+b"},
      {"/datasnap/rest/TTestes/EchoString/a+b c/", "a+b c"},
      // Escapes the client did write stay escapes; a lone '%' beside raw bytes is itself.
      {"/datasnap/rest/TTestes/EchoString/50%25 off/", "50% off"},
      {"/datasnap/rest/TTestes/EchoString/100% é/", "100% é"},
      // The absolute form, any case of scheme, with or without a port.
      {"http://127.0.0.1:" + port + "/datasnap/rest/TTestes/EchoString/abs/", "abs"},
      {"HTTP://other.example/datasnap/rest/TTestes/EchoString/a b/", "a b"},
      {"https://h/datasnap/rest/TTestes/EchoString/x/?k=1", "x"},
  };
  // All on one keep-alive connection, sent at once: each mended line leaves the next
  // request's bytes in place.
  RawConnection raw(server.Port());
  std::string all;
  for (const auto& c : cases) all += Head("GET", c.target, Credentials());
  ASSERT_TRUE(raw.Send(all));
  for (const auto& c : cases) {
    const std::string answer = raw.ReadResponse();
    ASSERT_EQ(RawStatus(answer), 200) << c.target << " -> " << answer;
    EXPECT_NE(answer.find("{\"result\":[\"" + c.result + "\"]}"), std::string::npos)
        << c.target << " -> " << answer;
  }

  // Raw bytes in the query too.
  ASSERT_TRUE(raw.Send(
      Head("GET", "/datasnap/rest/TTestes/EchoString/q/?busca=pão doce&x=1", Credentials())));
  ASSERT_EQ(RawStatus(raw.ReadResponse()), 200);
  {
    std::lock_guard lock(hooks->mutex);
    ASSERT_EQ(hooks->lastQuery.size(), 2u);
    EXPECT_EQ(hooks->lastQuery[0].name, "busca");
    EXPECT_EQ(hooks->lastQuery[0].value, "pão doce");
  }

  // Everything else about the line stays strict.
  const std::string strict[] = {
      "GET /datasnap/rest/TTestes/EchoString/a\tb/ HTTP/1.1\r\nHost: x\r\n\r\n",
      "GET /datasnap/rest/TTestes/EchoString/a\x01 b/ HTTP/1.1\r\nHost: x\r\n\r\n",
      "GET /datasnap/rest/TTestes/EchoString/a b/ HTTP/1.1 \r\nHost: x\r\n\r\n",
      "GET /datasnap/rest/TTestes/EchoString/a b/ HTTX/1.1\r\nHost: x\r\n\r\n",
  };
  for (const auto& line : strict) {
    RawConnection bad(server.Port());
    ASSERT_TRUE(bad.Send(line));
    EXPECT_EQ(RawStatus(bad.ReadResponse()), 400) << line;
  }
  // Raw bytes that are not UTF-8 are a malformed address.
  auto app = App();
  RawConnection latin1(server.Port());
  ASSERT_TRUE(latin1.Send(Head("GET", "/datasnap/rest/TTestes/EchoString/p\xE3o/", Credentials())));
  const std::string answer = latin1.ReadResponse();
  EXPECT_EQ(RawStatus(answer), 400) << answer;
  EXPECT_NE(answer.find("Malformed URL."), std::string::npos);
}

// The rewriting itself, at the edges of a line: what is changed and what is left alone.
TEST(RequestLine, RewritesOnlyRawBytesAndTheAbsoluteForm) {
  struct Case {
    std::string line;
    const char* expected;  // null: left as it is
  } cases[] = {
      {"GET /a/b/ HTTP/1.1", nullptr},
      {"GET /a%20b/%zz/ HTTP/1.1", nullptr},  // escapes judged later, as before
      {"OPTIONS * HTTP/1.1", nullptr},
      {"GET /a b/", nullptr},  // no version: the parser refuses it
      {"GET /a b/ HTTP/1.1 ", nullptr},
      {" /a b/ HTTP/1.1", nullptr},
      {"GET /a b/ HTTP/1.0", "GET /a%20b/ HTTP/1.0"},
      {"GET /a HTTP/1.1/ HTTP/1.1", "GET /a%20HTTP/1.1/ HTTP/1.1"},  // the last version counts
      {"GET /x/\xC3\xA7/ HTTP/1.1", "GET /x/%C3%A7/ HTTP/1.1"},
      {"GET /x/5% off% HTTP/1.1", "GET /x/5%25%20off%25 HTTP/1.1"},
      {"GET /x/%4 HTTP/1.1", nullptr},
      {"GET /x/a b%4 HTTP/1.1", "GET /x/a%20b%254 HTTP/1.1"},
      {"GET /x/a b%41 HTTP/1.1", "GET /x/a%20b%41 HTTP/1.1"},
      {"GET http://h:1/a?b HTTP/1.1", "GET /a?b HTTP/1.1"},
      {"GET http://h:1 HTTP/1.1", "GET / HTTP/1.1"},
      {"GET http://h?q=1 HTTP/1.1", "GET /?q=1 HTTP/1.1"},
      {"POST HtTpS://h/a b/ HTTP/1.1", "POST /a%20b/ HTTP/1.1"},
      {"GET httpx://h/a HTTP/1.1", nullptr},
  };
  for (const auto& c : cases) {
    std::string out = "unchanged";
    const bool changed = NormalizeRequestLine(c.line, out);
    if (c.expected) {
      EXPECT_TRUE(changed) << c.line;
      EXPECT_EQ(out, c.expected) << c.line;
    } else {
      EXPECT_FALSE(changed) << c.line << " -> " << out;
    }
  }
}

TEST_F(ServerTest, TwoPragmaLinesAreOneListAndKeepTheSession) {
  Start();
  auto app = App();
  ASSERT_EQ(app.Get(Echo("open")).status, 200);
  const std::string id = app.SessionId();
  ASSERT_FALSE(id.empty());
  RawConnection raw(server.Port());
  ASSERT_TRUE(
      raw.Send(Head("GET", Echo("again"), "Pragma: no-cache\r\nPragma: dssession=" + id + "\r\n")));
  const std::string answer = raw.ReadResponse();
  ASSERT_EQ(RawStatus(answer), 200) << answer;
  EXPECT_EQ(RawHeader(answer, "Pragma").rfind("dssession=" + id + ",", 0), 0u) << answer;
  std::lock_guard lock(hooks->mutex);
  EXPECT_EQ(hooks->authentications, 1) << "no new session was opened";
}

TEST_F(ServerTest, EveryAnswerCarriesTheDate) {
  settings.max_connections = 1;
  Start();
  const std::regex form(R"([A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} GMT)");
  auto near = [](const std::string& date) {
    std::tm parts{};
    std::istringstream in(date);
    in.imbue(std::locale::classic());
    in >> std::get_time(&parts, "%a, %d %b %Y %H:%M:%S GMT");
    if (in.fail()) return false;
#ifdef _WIN32
    const std::time_t when = _mkgmtime(&parts);
#else
    const std::time_t when = timegm(&parts);
#endif
    return std::abs(std::difftime(when, std::time(nullptr))) < 120;
  };
  std::vector<std::string> answers;
  {
    RawConnection raw(server.Port());
    ASSERT_TRUE(raw.Send(Head("GET", Echo("x"), Credentials())));  // 200
    answers.push_back(raw.ReadResponse());
    ASSERT_TRUE(raw.Send(Head("GET", "/nowhere/", Credentials())));  // 404
    answers.push_back(raw.ReadResponse());
    ASSERT_TRUE(raw.Send(Head("HEAD", Echo("x"))));  // 405
    answers.push_back(raw.ReadResponse());
    ASSERT_TRUE(raw.Send(Head("GET", Echo("x"))));  // 401
    answers.push_back(raw.ReadResponse());
    // The only connection allowed is open: the next one is refused by the runtime itself.
    RawConnection beyond(server.Port());
    answers.push_back(beyond.ReadUntilClosed(20s));  // 503
  }
  ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() == 0; }));
  RawConnection raw(server.Port());
  ASSERT_TRUE(raw.Send(Head("GET", Echo("x"), "X-Filler: " + std::string(9000, 'f') + "\r\n")));
  answers.push_back(raw.ReadResponse());  // 431
  const int statuses[] = {200, 404, 405, 401, 503, 431};
  ASSERT_EQ(answers.size(), std::size(statuses));
  for (size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(RawStatus(answers[i]), statuses[i]) << answers[i];
    const std::string date = RawHeader(answers[i], "Date");
    EXPECT_TRUE(std::regex_match(date, form)) << statuses[i] << ": " << date;
    EXPECT_TRUE(near(date)) << date;
  }
}

}  // namespace
