#pragma once
// FakeCentral: the maker's central web service, played by a real HTTP server inside the test
// process (127.0.0.1, a free port, its own thread). It answers what each test scripts, per
// central function, and records every request it receives.
//
//   FakeCentral central;                     // listening; stops (and frees held answers) at scope
//   end TRestPadrao rest{instalacao_}; central.pointAt(rest);                   // rest.QN_URL /
//   QN_URL_JSON now lead here
//
//   using R = FakeCentral::Reply;
//   central.answer("weblogconfig", R::Json({{"chk_ativo", "T"}, {"chk_log_ext", "F"}}));
//   central.answer("serverconfig", R::Rows(rows));      // {"result":[[ ...rows... ]]}
//   central.answer("palvoversaoapp", R::Result("OK"));  // {"result":["OK"]}
//   central.answer("getwebmethods", R::Error("sem acesso"));   // {"erro":"sem acesso"}
//   central.answerOnce("weblog", R::Close());           // next call only: connection closed
//   central.answer("weblog", R::Json("[]").held());     // answers wait for central.release()
//   central.answer("weblogdia", R::Text("ok", 500).after(std::chrono::seconds(2)));
//   central.answer("/srv/EchoString/", R::Result("ONLINE"));   // a key starting with "/" is a
//                                                              // path prefix (server addresses)
//
//   ... run the code under test ...
//   ASSERT_TRUE(central.waitForRequests(1, "weblog"));  // generous bound, never a sleep
//   FakeCentral::Request r = central.last("weblog");
//   EXPECT_EQ(r.method, "POST");  r.par(4);  r.header("User-Agent");  r.json();  r.arrived;
//
// Keys: a request to <base>/getdadosjson/<f>/... or <base>/getdadosfuncao/<f>/... belongs to
// function <f> (Request::function; the path-form arguments are Request::args). Any other path
// is matched against the path-prefix keys (longest first). Order of answers for a request:
// the key's answerOnce queue, then its standing answer(), then setDefault() (initially 200 "[]").
//
// Held answers: a Reply marked held() waits until release() (which frees every answer held at
// that moment); waitHeld(n) waits until n answers are being held, which is how a test knows
// that a client is inside a call (e.g. the central-service engine is busy).
#include <boost/json.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::central {
class TRestPadrao;
}  // namespace velmora::central

class FakeCentral {
 public:
  using Headers = std::vector<std::pair<std::string, std::string>>;
  static constexpr std::chrono::milliseconds kBound{10000};

  struct Reply {
    int status = 200;
    std::string body = "[]";
    std::string contentType = "application/json";
    Headers headers;  // extra headers
    std::chrono::milliseconds delay{0};
    bool hold = false;
    bool close = false;  // close the connection instead of answering

    static Reply Json(const boost::json::value& value, int status = 200);
    static Reply JsonText(std::string text, int status = 200);             // body as written
    static Reply Rows(const boost::json::array& rows);                     // {"result":[rows]}
    static Reply Result(std::string text);                                 // {"result":["text"]}
    static Reply Error(std::string message, std::string member = "erro");  // {member: message}
    static Reply Text(std::string text, int status = 200);                 // text/plain
    static Reply Empty(int status = 200);                                  // no body at all
    static Reply Redirect(std::string location, int status = 302);
    static Reply Close();

    Reply& after(std::chrono::milliseconds d) {
      delay = d;
      return *this;
    }
    Reply& held() {
      hold = true;
      return *this;
    }
    Reply& header(std::string name, std::string value) {
      headers.emplace_back(std::move(name), std::move(value));
      return *this;
    }
  };

  struct Request {
    std::string method;  // "GET", "POST", ...
    std::string target;  // as sent: path and query
    std::string path;
    std::string query;              // after "?", empty when none
    std::string function;           // the central function, empty for other paths
    std::vector<std::string> args;  // path segments after the function (or all, without one)
    Headers headers;
    std::string body;
    std::chrono::steady_clock::time_point arrived;

    std::string header(std::string_view name) const;  // case-insensitive; "" when absent
    bool hasHeader(std::string_view name) const;
    boost::json::value json() const;  // the body parsed; null when not JSON
    std::string par(int n) const;     // member "par<n>" of a JSON object body; "" when absent
  };

  FakeCentral();
  ~FakeCentral();
  FakeCentral(const FakeCentral&) = delete;
  FakeCentral& operator=(const FakeCentral&) = delete;

  uint16_t port() const;
  std::string url(std::string_view path = "/") const;       // "http://127.0.0.1:<port>" + path
  std::string jsonBase() const;                             // url("/getdadosjson/")
  std::string funcBase() const;                             // url("/getdadosfuncao/")
  void pointAt(velmora::central::TRestPadrao& rest) const;  // QN_URL and QN_URL_JSON

  void answer(const std::string& key, Reply reply);
  void answerOnce(const std::string& key, Reply reply);
  void setDefault(Reply reply);

  void release();
  std::size_t heldCount() const;
  bool waitHeld(std::size_t n, std::chrono::milliseconds bound = kBound) const;

  std::vector<Request> requests(const std::string& key = "") const;  // "" = all
  std::size_t count(const std::string& key = "") const;
  Request last(const std::string& key = "") const;  // throws std::out_of_range when none
  bool waitForRequests(std::size_t n, const std::string& key = "",
                       std::chrono::milliseconds bound = kBound) const;
  void clearRequests();

  // A port on 127.0.0.1 where nothing listens (bound once, then closed).
  static uint16_t closedPort();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};
