// Holds many idle keep-alive connections open to a server while one more client keeps calling
// it, and prints that client's latency without and with the idle crowd.
//
//   bench_idle_connections PORT [IDLE=10000] [SAMPLES=2000] [TARGET] [AUTHORIZATION]
// Connects to 127.0.0.1 only. Each idle connection first completes one request, so the server
// holds it as a kept-alive connection waiting for its next request.
#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  unsigned short port = 0;
  int idle = 10000;
  int samples = 2000;
  std::string target = "/datasnap/rest/TFacadePadrao/EchoString/ONLINE/";
  std::string authorization = "Basic YmVuY2g6YmVuY2g=";  // bench:bench
};

http::request<http::empty_body> MakeRequest(const Options& o) {
  http::request<http::empty_body> req{http::verb::get, o.target, 11};
  req.set(http::field::host, "127.0.0.1");
  req.set(http::field::authorization, o.authorization);
  req.keep_alive(true);
  return req;
}

// One idle connection: connect, one request, then keep the socket open doing nothing.
class IdleConnection : public std::enable_shared_from_this<IdleConnection> {
 public:
  IdleConnection(net::io_context& ioc, const Options& o, int& ready, int& failed)
      : stream_(ioc), request_(MakeRequest(o)), ready_(ready), failed_(failed), port_(o.port) {}

  void Start(std::function<void()> done) {
    done_ = std::move(done);
    stream_.expires_after(std::chrono::seconds(30));
    stream_.async_connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port_),
                          [self = shared_from_this()](beast::error_code ec) {
                            if (ec) return self->Fail();
                            http::async_write(
                                self->stream_, self->request_, [self](beast::error_code e, size_t) {
                                  if (e) return self->Fail();
                                  http::async_read(self->stream_, self->buffer_, self->response_,
                                                   [self](beast::error_code e2, size_t) {
                                                     if (e2 || self->response_.result_int() != 200)
                                                       return self->Fail();
                                                     self->stream_.expires_never();
                                                     ++self->ready_;
                                                     self->done_();
                                                   });
                                });
                          });
  }

 private:
  void Fail() {
    ++failed_;
    done_();
  }

  beast::tcp_stream stream_;
  http::request<http::empty_body> request_;
  beast::flat_buffer buffer_;
  http::response<http::string_body> response_;
  int& ready_;
  int& failed_;
  unsigned short port_;
  std::function<void()> done_;
};

struct Latency {
  double p50 = 0, p99 = 0, max = 0;
  int errors = 0;
};

Latency MeasureClient(const Options& o) {
  net::io_context ioc;
  tcp::socket socket(ioc);
  socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), o.port));
  socket.set_option(tcp::no_delay(true));
  auto request = MakeRequest(o);
  beast::flat_buffer buffer;
  std::vector<double> ms;
  Latency result;
  for (int i = 0; i < o.samples; ++i) {
    const auto start = Clock::now();
    http::write(socket, request);
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (response.result_int() != 200) ++result.errors;
  }
  std::sort(ms.begin(), ms.end());
  result.p50 = ms[ms.size() / 2];
  result.p99 = ms[ms.size() * 99 / 100];
  result.max = ms.back();
  return result;
}

void Print(const char* label, const Latency& l) {
  std::printf("%-34s p50 %.3f ms   p99 %.3f ms   max %.3f ms   errors %d\n", label, l.p50, l.p99,
              l.max, l.errors);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf(
        "usage: %s PORT [IDLE] [SAMPLES] [TARGET] [AUTHORIZATION]\n(run "
        "bench/http_idle_keepalive.sh)\n",
        argv[0]);
    return 0;
  }
  Options o;
  o.port = static_cast<unsigned short>(std::atoi(argv[1]));
  if (argc > 2) o.idle = std::atoi(argv[2]);
  if (argc > 3) o.samples = std::atoi(argv[3]);
  if (argc > 4) o.target = argv[4];
  if (argc > 5) o.authorization = argv[5];

  const Latency before = MeasureClient(o);

  // Open the idle crowd, at most 200 handshakes in flight so the listen backlog never overflows.
  net::io_context ioc;
  std::vector<std::shared_ptr<IdleConnection>> crowd;
  int ready = 0, failed = 0, started = 0, inFlight = 0;
  const auto opening = Clock::now();
  std::function<void()> next = [&] {
    while (inFlight < 200 && started < o.idle) {
      ++started;
      ++inFlight;
      auto c = std::make_shared<IdleConnection>(ioc, o, ready, failed);
      crowd.push_back(c);
      c->Start([&] {
        --inFlight;
        next();
      });
    }
  };
  next();
  while (ready + failed < o.idle) ioc.run_one();
  const double openSeconds = std::chrono::duration<double>(Clock::now() - opening).count();
  std::printf("idle keep-alive connections open: %d (failed %d, opened in %.1f s)\n", ready, failed,
              openSeconds);

  const Latency during = MeasureClient(o);
  Print("client latency, no idle crowd:", before);
  char label[64];
  std::snprintf(label, sizeof label, "client latency, %d idle:", ready);
  Print(label, during);
  return failed == 0 && during.errors == 0 ? 0 : 1;
}
