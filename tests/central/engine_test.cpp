// The call engine: targets, methods, headers, retries, the one-call-at-a-time rule, time-outs
// and the faults of the far side (down, slow, garbage, redirects).
#include <gtest/gtest.h>

#include <future>

#include "central_fixture.h"
#include "http/http_server.h"
#include "http/invocation.h"
#include "support/manual_steady_clock.h"
#include "support/test_certificate.h"
#include "util/text.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::central;
using namespace velmora::http;

namespace central_test {
namespace {

using std::chrono::milliseconds;

// Runs the engine against the fake central service of the fixture. SetUp leaves rest_.Retry at 0,
// so a failed call is made once unless a test raises Retry or passes its own count.
class EngineTest : public CentralTest {
 protected:
  // Makes a body-form call with credentials, so the Authorization header can be tested, whereas
  // Call sends none. The time-out of 0 leaves rest_.Timeout in force, and pRetry -1 leaves the
  // number of retries to rest_.Retry.
  boost::json::array Body(const std::string& url, const std::string& function,
                          const std::string& method, const boost::json::object* header = nullptr,
                          int pRetry = -1) {
    const boost::json::value params = boost::json::object{{"par1", "v"}};
    return rest_.ExecutaComandoRest(url, function, &params, "user", "pass", 0, header, 0, pRetry,
                                    method);
  }

  std::string ResultText(const boost::json::array& envelope) {
    return TRestPadrao::GetResult(envelope);
  }
};

// Covers both ways to form a target. The body form ends the path with "/" after the function; the
// path form appends each argument as a segment and sends a GET without a body.
TEST_F(EngineTest, TargetsOfThePathAndBodyForms) {
  // No scheme: "http://" in front; one trailing "/" dropped from URL and function.
  const std::string bare = "127.0.0.1:" + std::to_string(central_.port()) + "/x/";
  Body(bare, "weblog/", "");
  EXPECT_EQ(central_.last().path, "/x/weblog/");

  rest_.ExecutaComandoRest(central_.url("/x/"), "f", {"A", "B"}, "", "", 0, nullptr, 0, -1);
  FakeCentral::Request r = central_.last();
  EXPECT_EQ(r.path, "/x/f/A/B");
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.body, "");

  // With no segments the path still ends in "/", although the one given with "f/" was dropped:
  // "/x" and "f/" become "/x/f/".
  rest_.ExecutaComandoRest(central_.url("/x"), "f/", {}, "", "", 0, nullptr, 0, -1);
  EXPECT_EQ(central_.last().path, "/x/f/");

  // Segments travel as given: nothing is encoded or normalised on the way.
  rest_.ExecutaComandoRest(central_.url("/x/"), "f", {"a%20b", "..", "c"}, "", "", 0, nullptr, 0,
                           -1);
  EXPECT_EQ(central_.last().path, "/x/f/a%20b/../c");
}

// PUT and DELETE are taken in either case of letters. GET is honoured only together with a header
// object, and everything else, such as PATCH, goes out as POST.
TEST_F(EngineTest, BodyFormMethodMapping) {
  const boost::json::object header{{"X-Token", "t"}};
  struct Case {
    const char* pMethod;
    bool withHeader;
    const char* sent;
  };
  const Case cases[] = {
      {"", false, "POST"},        {"post", false, "POST"},     {"PUT", false, "PUT"},
      {"put", true, "PUT"},       {"DELETE", false, "DELETE"}, {"delete", false, "DELETE"},
      {"GET", false, "POST"},     {"get", true, "GET"},        {"PATCH", false, "POST"},
      {"anything", true, "POST"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pMethod) + (c.withHeader ? " with header" : ""));
    Body(central_.jsonBase(), "m", c.pMethod, c.withHeader ? &header : nullptr);
    const FakeCentral::Request r = central_.last("m");
    EXPECT_EQ(r.method, c.sent);
    // The parameters travel as the JSON body whatever the method, even with GET and DELETE.
    EXPECT_EQ(r.body, R"({"par1":"v"})");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
  }
}

// The first attempt meets a closed connection and the second the standing answer, so pRetry 1
// gives exactly two requests. Method and body must be the same in both, which shows that the retry
// repeats the whole request.
TEST_F(EngineTest, LowerCaseDeleteIsSentAsDeleteOnTheRetryToo) {
  central_.answerOnce("del", Reply::Close());
  central_.answer("del", Reply::Result("OK"));
  const boost::json::array envelope = Body(central_.jsonBase(), "del", "delete", nullptr, 1);
  EXPECT_EQ(ResultText(envelope), "OK");
  const auto received = central_.requests("del");
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].method, "DELETE");
  EXPECT_EQ(received[1].method, "DELETE");
  EXPECT_EQ(received[1].body, received[0].body);
}

// Goes through the ways a header object changes a request: none, one key/value pair, and plain
// members. Each step reads the last request to "h", so a step must look at its request before the
// next call is made.
TEST_F(EngineTest, HeadersAuthenticationAndUserAgent) {
  // Without a header object: the client's Accept, basic authentication.
  Body(central_.jsonBase(), "h", "");
  FakeCentral::Request r = central_.last("h");
  EXPECT_EQ(r.header("Accept"), "application/json, text/plain; q=0.9, text/html;q=0.8,");
  EXPECT_EQ(r.header("Accept-Charset"), "UTF-8, *;q=0.8");
  EXPECT_EQ(r.header("Authorization"), "Basic dXNlcjpwYXNz");  // user:pass
  EXPECT_EQ(r.header("User-Agent"), "ServerProdutos 1711 - Loja Teste");

  // Empty user and password: no authentication header at all.
  Call("h");
  EXPECT_FALSE(central_.last("h").hasHeader("Authorization"));

  // A key/value header object: that one header, no authentication, the second request's Accept.
  const boost::json::object keyValue{{"key", "X-Api-Key"}, {"value", "segredo"}};
  // Body still passes user and pass here, so the missing Authorization shows that the header
  // object switches authentication off.
  Body(central_.jsonBase(), "h", "", &keyValue);
  r = central_.last("h");
  EXPECT_EQ(r.header("X-Api-Key"), "segredo");
  EXPECT_FALSE(r.hasHeader("key"));
  EXPECT_FALSE(r.hasHeader("Authorization"));
  EXPECT_EQ(r.header("Accept"), "application/json;q=0.9,text/plain;q=0.9,text/html");
  EXPECT_EQ(r.header("Accept-Charset"), "UTF-8");

  // Otherwise one header per member, values as text; an empty value spoils the key/value form.
  const boost::json::object members{{"key", "K"}, {"value", ""}, {"X-Num", 7}};
  // Because value is empty, the object is not read as a pair: "key" itself becomes a header name
  // with the value "K", and the number 7 is sent as the text "7".
  Body(central_.jsonBase(), "h", "", &members);
  r = central_.last("h");
  EXPECT_EQ(r.header("key"), "K");
  EXPECT_EQ(r.header("X-Num"), "7");
  EXPECT_FALSE(r.hasHeader("K"));
}

TEST_F(EngineTest, RetriesAfterTransportFailuresOneSecondApart) {
  // The pauses pass on this clock, and the fake central service stamps arrivals with it.
  ManualSteadyClock clock;
  central_.answer("down", Reply::Close());
  struct Case {
    int moduleRetry;
    int pRetry;
    std::size_t attempts;
  };
  // Attempts are one more than the retries, and a pRetry of 0 or more replaces the module's value:
  // Retry 5 with pRetry 0 gives 1 attempt, Retry 0 with pRetry 2 gives 3.
  const Case cases[] = {{1, -1, 2}, {0, -1, 1}, {5, 0, 1}, {0, 2, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE("Retry " + std::to_string(c.moduleRetry) + " pRetry " + std::to_string(c.pRetry));
    // Without this the attempts of earlier cases would be counted again.
    central_.clearRequests();
    rest_.Retry = c.moduleRetry;
    const boost::json::array envelope = Call("down", 0, c.pRetry);
    const std::string text = ResultText(envelope);
    EXPECT_TRUE(text.starts_with("error: (down) REST request failed: ")) << text;
    const auto received = central_.requests("down");
    ASSERT_EQ(received.size(), c.attempts);
    for (std::size_t i = 1; i < received.size(); ++i) {
      // The engine pauses one second before each retry; allow for clock granularity.
      EXPECT_GE(received[i].arrived - received[i - 1].arrived, milliseconds(950));
    }
  }
}

// An HTTP error with a readable body is an answer, so one request is made although Retry is 3. The
// body becomes the envelope's element, and its error text is what marks the response invalid and
// reaches the log.
TEST_F(EngineTest, AnswersThatAreNotTransportFailuresAreNotRetried) {
  rest_.Retry = 3;
  central_.answer("e500", Reply::JsonText(R"({"error":"boom"})", 500));
  const boost::json::array envelope = Call("e500");
  EXPECT_EQ(boost::json::serialize(envelope), R"([{"error":"boom"}])");
  EXPECT_EQ(central_.count("e500"), 1u);
  EXPECT_FALSE(TRestPadrao::IsValidResponse(envelope));
  EXPECT_NE(LogText().find("Resposta inválida do servidor: (boom)"), std::string::npos);
}

// Nothing listens on the port, so both attempts fail to connect. No manual clock is used here: the
// pause between them is real and the test takes about a second.
TEST_F(EngineTest, CentralServiceDown) {
  rest_.Retry = 1;
  const std::string closed = "http://127.0.0.1:" + std::to_string(FakeCentral::closedPort()) + "/";
  const auto start = std::chrono::steady_clock::now();
  const boost::json::value params = boost::json::object{};
  const boost::json::array envelope =
      rest_.ExecutaComandoRest(closed, "weblogconfig", &params, "", "", 0, nullptr, 0, -1, "");
  // Two attempts, one second apart.
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(950));
  const std::string text = ResultText(envelope);
  EXPECT_TRUE(text.starts_with("error: (weblogconfig) REST request failed: ")) << text;
  EXPECT_FALSE(TRestPadrao::IsValidResponse(envelope));
  EXPECT_NE(LogText().find("Resposta inválida do servidor: (error: (weblogconfig) REST request"),
            std::string::npos);
}

// Retry is 0, so 300 ms against an answer delayed by 5000 ms gives a single failed attempt.
// Ocupado must be false afterwards, or a timed-out call would block all later ones.
TEST_F(EngineTest, SlowPastTheTimeOut) {
  rest_.Timeout = 300;
  central_.answer("slow", Reply::Result("tarde").after(milliseconds(5000)));
  const boost::json::array envelope = Call("slow");
  const std::string text = ResultText(envelope);
  EXPECT_TRUE(text.starts_with("error: (slow) REST request failed: ")) << text;
  EXPECT_NE(text.find("timed out"), std::string::npos) << text;
  EXPECT_FALSE(rest_.Ocupado());

  // The call's own time-out replaces the module's.
  central_.answer("slow2", Reply::Result("ok").after(milliseconds(600)));
  const boost::json::value params = boost::json::object{};
  // rest_.Timeout is still 300 here, yet an answer after 600 ms arrives because the call brings
  // its own limit of 5000.
  const boost::json::array patient = rest_.ExecutaComandoRest(central_.jsonBase(), "slow2", &params,
                                                              "", "", 0, nullptr, 5000, 0, "");
  EXPECT_EQ(ResultText(patient), "ok");
}

// A waiting of 2000 ms must keep the call from returning for at least 1000 ms when the answer is
// empty. Only the lower bound is checked, so a slow machine cannot fail the test.
TEST_F(EngineTest, EmptyAnswerHoldsTheEngineForHalfTheWaiting) {
  central_.answer("vazio", Reply::Empty());
  const auto start = std::chrono::steady_clock::now();
  const boost::json::array envelope = Call("vazio", 2000);
  EXPECT_TRUE(envelope.empty());
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(1000));
}

TEST_F(EngineTest, RedirectsAreFollowed) {
  // One Location is a bare path and the other a full URL, so both forms are followed to "destino".
  central_.answer("moved", Reply::Redirect("/getdadosjson/destino/", 302));
  central_.answer("kept", Reply::Redirect(central_.url("/getdadosjson/destino/"), 307));
  central_.answer("destino", Reply::Result("chegou"));

  EXPECT_EQ(ResultText(Call("moved")), "chegou");
  FakeCentral::Request r = central_.last("destino");
  EXPECT_EQ(r.method, "GET");  // 302 turns the POST into a GET

  EXPECT_EQ(ResultText(Call("kept")), "chegou");
  r = central_.last("destino");
  EXPECT_EQ(r.method, "POST");  // 307 keeps method and body
  EXPECT_EQ(r.body, R"({"par1":"x"})");

  // A redirect that leads back to itself has to end as a transport error instead of going round
  // without end.
  central_.answer("loop", Reply::Redirect("/getdadosjson/loop/", 302));
  const std::string text = ResultText(Call("loop"));
  EXPECT_TRUE(text.starts_with("error: (loop) REST request failed: ")) << text;
}

// A Location with the file scheme makes the call fail as a transport error, so the contents of a
// local file cannot come back as a result.
TEST_F(EngineTest, RedirectsLeadOnlyToHttpOrHttps) {
  central_.answer("tofile", Reply::Redirect("file:///etc/passwd", 302));
  const std::string text = ResultText(Call("tofile"));
  EXPECT_TRUE(text.starts_with("error: (tofile) REST request failed: ")) << text;
}

TEST_F(EngineTest, BusyEngineWithWaitingZeroReturnsAtOnceAndSendsNothing) {
  central_.answer("held", Reply::Result("primeira").held());
  auto first = std::async(std::launch::async, [&] { return Call("held"); });
  // Waits until the first request has reached the service, so the engine is certainly busy when
  // the next calls are made.
  ASSERT_TRUE(central_.waitHeld(1));
  EXPECT_TRUE(rest_.Ocupado());

  EXPECT_TRUE(Call("second", 0).empty());
  EXPECT_TRUE(Call("second", 99).empty());  // under one 100 ms step: no wait at all
  EXPECT_EQ(central_.count("second"), 0u);

  // Must come before first.get(), which would otherwise wait on a reply that is still held.
  central_.release();
  EXPECT_EQ(ResultText(first.get()), "primeira");
  EXPECT_FALSE(rest_.Ocupado());
}

// The second call queues behind the first and is sent once the engine is free. The request list at
// the end proves that both were sent, one after the other.
TEST_F(EngineTest, BusyEngineWithWaitingTenSecondsWaitsForTheCallInProgress) {
  central_.answer("held", Reply::Result("primeira").held());
  central_.answer("second", Reply::Result("segunda"));
  auto first = std::async(std::launch::async, [&] { return Call("held"); });
  ASSERT_TRUE(central_.waitHeld(1));

  auto second = std::async(std::launch::async, [&] { return Call("second", 10000); });
  // Makes sure the second call is really waiting. Without this, the zero count below could just
  // mean that its thread had not started yet.
  ASSERT_TRUE(WaitUntil([&] { return rest_.waitingCallers() == 1; }));
  EXPECT_EQ(central_.count("second"), 0u);

  central_.release();
  EXPECT_EQ(ResultText(first.get()), "primeira");
  EXPECT_EQ(ResultText(second.get()), "segunda");
  const auto all = central_.requests();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].function, "held");
  EXPECT_EQ(all[1].function, "second");
}

// With 300 ms of waiting and a first call that stays held, the second must return an empty
// envelope no sooner than 300 ms and send nothing.
TEST_F(EngineTest, BusyEngineGivesUpAfterTheWaitingTime) {
  central_.answer("held", Reply::Result("primeira").held());
  auto first = std::async(std::launch::async, [&] { return Call("held"); });
  ASSERT_TRUE(central_.waitHeld(1));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Call("second", 300).empty());
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(300));
  EXPECT_EQ(central_.count("second"), 0u);
  central_.release();
  // Ends the first call before the test returns, while the fixture it uses still exists.
  first.get();
}

// This form takes a number for the method and a complete URL, with no function name. Both the
// answer and the lookups use "/gen/", which matches the paths /gen/a and /gen/b alike.
TEST_F(EngineTest, GenericForm) {
  central_.answer("/gen/", Reply::Result("feito"));
  struct Case {
    int pMETHOD;
    const char* method;
  };
  // 1 to 4 select a method of their own; numbers outside that range, here 0 and 9, become GET.
  for (const Case c : {Case{1, "POST"}, Case{2, "PUT"}, Case{3, "DELETE"}, Case{4, "PATCH"},
                       Case{0, "GET"}, Case{9, "GET"}}) {
    SCOPED_TRACE(c.pMETHOD);
    const boost::json::array envelope =
        rest_.ExecutaComandoRest(c.pMETHOD, central_.url("/gen/a/"), nullptr, nullptr, "", 0, 0);
    EXPECT_EQ(ResultText(envelope), "feito");
    const FakeCentral::Request r = central_.last("/gen/");
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.path, "/gen/a");  // the normalised URL is the whole target
    EXPECT_FALSE(r.hasHeader("Authorization"));
  }

  struct BodyCase {
    const char* type;
    boost::json::value body;
    const char* contentType;
    const char* sent;
  };
  // Only URLENCODED reshapes the body, into name=value pairs with a space as %20 and é as its two
  // UTF-8 bytes. The other types send JSON text, so a string keeps its quotes, and the type name
  // is accepted in small letters too.
  const BodyCase bodies[] = {
      {"JSON", boost::json::object{{"a", 1}}, "application/json", R"({"a":1})"},
      {"XML", boost::json::value("<x/>"), "application/xml", R"("<x/>")"},
      {"URLENCODED", boost::json::object{{"nome", "Zé Silva"}, {"n", 2}},
       "application/x-www-form-urlencoded", "nome=Z%C3%A9%20Silva&n=2"},
      {"TEXT_PLAIN", boost::json::value("oi"), "text/plain", R"("oi")"},
      {"json", boost::json::array{1}, "application/json", "[1]"},
  };
  const boost::json::object header{{"X-A", "1"}, {"X-B", "dois"}};
  for (const auto& b : bodies) {
    SCOPED_TRACE(b.type);
    rest_.ExecutaComandoRest(1, central_.url("/gen/b"), &header, &b.body, b.type, 0, 0);
    const FakeCentral::Request r = central_.last("/gen/");
    EXPECT_EQ(r.header("Content-Type"), b.contentType);
    EXPECT_EQ(r.body, b.sent);
    EXPECT_EQ(r.header("X-A"), "1");
    EXPECT_EQ(r.header("X-B"), "dois");
  }

  // Error texts carry the URL in place of a function name.
  const std::string closed = "http://127.0.0.1:" + std::to_string(FakeCentral::closedPort()) + "/g";
  const std::string text =
      ResultText(rest_.ExecutaComandoRest(0, closed, nullptr, nullptr, "", 0, 0));
  EXPECT_TRUE(text.starts_with("error: (" + closed + ") REST request failed: ")) << text;
}

// Unlike the engine calls, the one-shot request returns the bare body and reports failure by
// throwing, for an HTTP error status as well as for a transport failure.
TEST_F(EngineTest, ExecuteRestRequest) {
  central_.answer("/one/ok", Reply::Text("corpo"));
  central_.answer("/one/missing", Reply::Text("nada", 404));

  EXPECT_EQ(rest_.ExecuteRestRequest(central_.url("/one/ok"), "post", "a=1", {}), "corpo");
  FakeCentral::Request r = central_.last("/one/");
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.body, "a=1");
  // No content type was given, so this is the default for a body; the GET below has none.
  EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");

  EXPECT_EQ(rest_.ExecuteRestRequest(central_.url("/one/ok"), "GET", "", {{"X-H", "v"}}), "corpo");
  r = central_.last("/one/");
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.header("X-H"), "v");
  EXPECT_FALSE(r.hasHeader("Content-Type"));

  try {
    rest_.ExecuteRestRequest(central_.url("/one/missing"), "GET", "", {});
    // FAIL records the failure and returns from the test without throwing, so the handler below
    // sees only exceptions from the request.
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Erro HTTP 404: Not Found");
  }
  try {
    // The URL would answer normally, so the error comes from the method alone, and its text
    // repeats the method as the caller wrote it.
    rest_.ExecuteRestRequest(central_.url("/one/ok"), "patch", "", {});
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Método HTTP não suportado: patch");
  }
  EXPECT_THROW(
      rest_.ExecuteRestRequest(
          "http://127.0.0.1:" + std::to_string(FakeCentral::closedPort()) + "/", "GET", "", {}),
      std::runtime_error);
}

// Every case passes "a=1", but GET and DELETE must drop it. Method names in small letters are sent
// as capitals.
TEST_F(EngineTest, ExecuteRestRequestSendsABodyOnlyWithPostAndPut) {
  central_.answer("/one/ok", Reply::Text("corpo"));
  const struct {
    const char* method;
    const char* sent;
  } cases[] = {{"GET", ""}, {"delete", ""}, {"POST", "a=1"}, {"put", "a=1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    EXPECT_EQ(rest_.ExecuteRestRequest(central_.url("/one/ok"), c.method, "a=1", {}), "corpo");
    const FakeCentral::Request r = central_.last("/one/");
    EXPECT_EQ(r.method, UpperText(c.method));
    EXPECT_EQ(r.body, c.sent);
    // The three bytes of "a=1" give "3". For the others the header must be absent or blank, as a
    // "Content-Length: 0" would read "0" and fail.
    EXPECT_EQ(r.header("Content-Length"), *c.sent ? "3" : "") << "no empty body announced either";
  }
}

// An https server whose class TEco echoes its text, on a port of the system's choosing.
void StartEchoPeer(HttpServer& peer, const TestCertificate& certificate) {
  ServerClass echo("TEco");
  echo.Add("EchoString", {ParamKind::Text},
           [](Invocation& call) { return boost::json::value(call.Text(0)); });
  peer.Classes().Register(std::move(echo));
  HttpSettings settings;
  // Port 0 lets the system pick a free port; callers read the real one from Port() once Start has
  // run.
  settings.port = 0;
  settings.certificate_file = certificate.cert();
  settings.private_key_file = certificate.key();
  peer.SetSettings(settings);
  peer.Start();
}

// An https peer is verified: a certificate nobody vouches for fails the call as a transport
// error; naming it in CAFile lets both the engine and the one-shot request through.
TEST_F(EngineTest, HttpsPeersAreVerifiedAgainstTheConfiguredAuthorities) {
  VELMORA_SKIP_WITHOUT_TLS();
  TestCertificate certificate;
  HttpServer peer;
  StartEchoPeer(peer, certificate);
  const std::string port = std::to_string(peer.Port());
  const std::string base = "https://localhost:" + port + "/datasnap/rest/TEco";
  // The one-shot URL uses the address and the engine's URL the name localhost. Both succeed later,
  // so the default certificate has to cover both.
  const std::string oneShot =
      "https://127.0.0.1:" + port + "/datasnap/rest/TEco/EchoString/avulso/";

  // CAFile is not set yet. The last argument allows no retries, so the refusal comes back without
  // a one-second pause.
  const std::string refused = ResultText(
      rest_.ExecutaComandoRest(base, "EchoString", {"ONLINE"}, "", "", 0, nullptr, 0, 0));
  EXPECT_TRUE(refused.starts_with("error: (EchoString) REST request failed: ")) << refused;
  try {
    rest_.ExecuteRestRequest(oneShot, "GET", "", {});
    FAIL() << "an unverified peer must fail";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("REST request failed: ")) << e.what();
  }

  // Only this setting changes between the refused calls and the accepted ones, so it alone
  // accounts for the difference.
  rest_.CAFile = certificate.cert();
  EXPECT_EQ(ResultText(
                rest_.ExecutaComandoRest(base, "EchoString", {"ONLINE"}, "", "", 0, nullptr, 0, 0)),
            "ONLINE");
  EXPECT_EQ(rest_.ExecuteRestRequest(oneShot, "GET", "", {}), R"({"result":["avulso"]})");
  peer.Stop();
}

// A connection override sends one call to another address while TLS still verifies the URL's
// host name (here one that resolves nowhere). It belongs to its call: the next call on the same
// engine neither inherits it nor reuses the connection it opened.
TEST_F(EngineTest, AConnectionOverrideServesOnlyItsOwnCall) {
  VELMORA_SKIP_WITHOUT_TLS();
  // The certificate names just this host, so a connection succeeds only if the name checked is the
  // one in the URL.
  TestCertificate certificate({"loja.velmora.test"});  // not 127.0.0.1
  HttpServer peer;
  StartEchoPeer(peer, certificate);
  rest_.CAFile = certificate.cert();
  const std::string port = std::to_string(peer.Port());
  const auto url = [&](const std::string& host) {
    return "https://" + host + ":" + port + "/datasnap/rest/TEco";
  };
  const auto toLoopback = [&](const std::string& host) {
    return host + ":" + port + ":127.0.0.1:" + port;
  };

  EXPECT_TRUE(
      rest_.ServerOnline(url("loja.velmora.test"), "", "", toLoopback("loja.velmora.test")));
  // The same URL without the override has to fail at name resolution. Had the engine reused the
  // connection just opened, this would succeed.
  EXPECT_FALSE(rest_.ServerOnline(url("loja.velmora.test"), "", ""));
  EXPECT_NE(LogText().find("Could not resolve host: loja.velmora.test"), std::string::npos)
      << LogText();
  // Reaching the peer is not enough: the name verified is the URL's.
  EXPECT_FALSE(
      rest_.ServerOnline(url("outra.velmora.test"), "", "", toLoopback("outra.velmora.test")));
  // An override for another host leaves this URL alone.
  EXPECT_FALSE(
      rest_.ServerOnline(url("loja.velmora.test"), "", "", toLoopback("outra.velmora.test")));
  // Repeating the first call shows that the peer was still up, so the failures between came from
  // the names and overrides.
  EXPECT_TRUE(
      rest_.ServerOnline(url("loja.velmora.test"), "", "", toLoopback("loja.velmora.test")));
  peer.Stop();
}

TEST_F(EngineTest, SettingsDefaultsAndTheConfigurationDump) {
  // A new object is needed because SetUp has already changed Retry and Timeout on rest_.
  TRestPadrao fresh{instalacao_};
  EXPECT_EQ(fresh.Timeout.load(), 30000);
  EXPECT_EQ(fresh.Retry.load(), 1);
  // Only the end of each address is compared, so the test does not depend on the host in front.
  EXPECT_TRUE(fresh.QN_URL.get().ends_with("getdadosfuncao/"));
  EXPECT_TRUE(fresh.QN_URL_JSON.get().ends_with("getdadosjson/"));
  EXPECT_FALSE(fresh.Ocupado());

  fresh.Timeout = 15000;
  fresh.Retry = 2;
  // The dump shows what its caller (the container) reads from the module.
  const std::string dump = TextoConfiguracao({.identidade = instalacao_,
                                              .chaves = instalacao_,
                                              .restTimeout = fresh.Timeout.load(),
                                              .restRetry = fresh.Retry.load()});
  // The dump writes one setting per line, closed by ";" and CR LF; the values are those set above,
  // not the defaults.
  EXPECT_NE(dump.find("REST.Timeout = 15000;\r\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("REST.Retry = 2;\r\n"), std::string::npos) << dump;
}

}  // namespace
}  // namespace central_test
