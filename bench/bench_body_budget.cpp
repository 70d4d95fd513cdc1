// Resident memory of a server under large and hostile uploads, with the transport's default
// limits (64 MB a body, 256 MB of bodies in flight). The server is a child process, so the
// figures are its own; it runs as the service does (allocator arenas bounded). Three rounds:
//
//   1. `clients` authenticated clients each upload a 60 MB body (retrying after a 503 as its
//      Retry-After asks) until every upload went through once;
//   2. 8 connections without credentials each send a 60 MB body;
//   3. 300 authenticated connections only announce Content-Length: 62914560 and wait.
//
// For each round it prints the server's resident memory idle and at its peak (sampled every
// 20 ms), the peak's growth beside the budget, and the answers. The peak growth of round 1
// must stay under the budget plus a small margin; rounds 2 and 3 must stay near idle.
//
//   bench_body_budget [clients]   (default 24)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/json/value.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/http_server.h"
#include "http/invocation.h"
#include "util/base64.h"
#include "util/process_info.h"

using namespace velmora::util;
using namespace velmora::http;

using tcp = boost::asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

constexpr uint64_t kBody = 62914560;  // 60 MB

class Hooks : public ServerHooks {
 public:
  AuthResult Authenticate(const AuthRequest& request) override {
    AuthResult r;
    r.valid = request.user == "user" && request.password == "secret";
    return r;
  }
};

[[noreturn]] void Serve(int out) {
  LimitaArenasMemoria();
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  HttpServer server;
  server.SetHooks(std::make_shared<Hooks>());
  ServerClass c("TCarga");
  c.Add("Tamanho", {ParamKind::Text}, [](Invocation& call) {
    return boost::json::value(static_cast<int64_t>(call.Text(0).size()));
  });
  server.Classes().Register(std::move(c));
  HttpSettings settings;
  settings.port = 0;
  settings.bind_address = "127.0.0.1";
  server.SetSettings(settings);
  server.Start();
  const uint16_t port = server.Port();
  if (::write(out, &port, sizeof port) != sizeof port) std::_Exit(1);
  ::close(out);
  int got = 0;
  sigwait(&signals, &got);
  server.Stop();
  std::_Exit(0);
}

double RssMB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

std::string Head(bool credentials) {
  std::string head = "POST /datasnap/rest/TCarga/Tamanho/ HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (credentials) head += "Authorization: Basic " + EncodeBase64("user:secret") + "\r\n";
  return head + "Content-Length: " + std::to_string(kBody) + "\r\n\r\n";
}

// One upload: the header, the body in 1 MB writes, the status of the answer (0: none).
int Upload(uint16_t port, bool credentials) {
  static const std::string piece = std::string(1024 * 1024, 'x');
  try {
    boost::asio::io_context io;
    tcp::socket s(io);
    s.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    boost::asio::write(s, boost::asio::buffer(Head(credentials)));
    boost::system::error_code ec;
    std::string first = "\"" + piece.substr(1);
    boost::asio::write(s, boost::asio::buffer(first), ec);
    for (uint64_t sent = piece.size(); !ec && sent < kBody; sent += piece.size()) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size(), kBody - sent));
      if (sent + n == kBody) {
        std::string last = piece.substr(0, n - 1) + "\"";
        boost::asio::write(s, boost::asio::buffer(last), ec);
      } else {
        boost::asio::write(s, boost::asio::buffer(piece.data(), n), ec);
      }
    }
    char answer[512];
    const size_t n = s.read_some(boost::asio::buffer(answer), ec);
    if (n < 12) return 0;
    return std::atoi(answer + 9);
  } catch (const std::exception&) {
    return 0;
  }
}

struct Round {
  double idle = 0, peak = 0;
};

// Samples the server's resident memory while `work` runs.
template <class Work>
Round Measure(pid_t server, Work work) {
  Round r;
  r.idle = RssMB(server);
  r.peak = r.idle;
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    while (!done.load()) {
      r.peak = std::max(r.peak, RssMB(server));
      std::this_thread::sleep_for(20ms);
    }
  });
  work();
  done = true;
  sampler.join();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--serve") Serve(std::atoi(argv[2]));
  const int clients = argc > 1 ? std::atoi(argv[1]) : 24;

  int channel[2];
  if (::pipe(channel) != 0) return 1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    const std::string fd = std::to_string(channel[1]);
    ::execl("/proc/self/exe", "bench_body_budget", "--serve", fd.c_str(),
            static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  ::close(channel[1]);
  uint16_t port = 0;
  if (::read(channel[0], &port, sizeof port) != sizeof port) return 1;
  ::close(channel[0]);
  std::this_thread::sleep_for(500ms);
  const double budgetMB = static_cast<double>(HttpSettings{}.body_budget_bytes) / 1048576.0;

  std::atomic<int> ok{0}, refused{0};
  const Round uploads = Measure(child, [&] {
    std::vector<std::thread> ts;
    for (int i = 0; i < clients; ++i) {
      ts.emplace_back([&] {
        for (int attempt = 0; attempt < 200; ++attempt) {
          const int status = Upload(port, true);
          if (status == 200) {
            ++ok;
            return;
          }
          ++refused;
          std::this_thread::sleep_for(1s);  // Retry-After
        }
      });
    }
    for (auto& t : ts) t.join();
  });
  std::printf(
      "%d clients x 60 MB, authenticated: RSS idle %.0f MB, peak %.0f MB (+%.0f MB; "
      "budget %.0f MB): %d uploads done, %d refusals retried\n",
      clients, uploads.idle, uploads.peak, uploads.peak - uploads.idle, budgetMB, ok.load(),
      refused.load());

  std::atomic<int> unauthorized{0};
  const Round anonymous = Measure(child, [&] {
    std::vector<std::thread> ts;
    for (int i = 0; i < 8; ++i)
      ts.emplace_back([&] { unauthorized += Upload(port, false) == 401 ? 1 : 0; });
    for (auto& t : ts) t.join();
  });
  std::printf(
      "8 connections x 60 MB without credentials: RSS idle %.0f MB, peak %.0f MB "
      "(+%.0f MB): %d of 8 saw their 401 (an answer can be lost to the reset that\n"
      "  closing on an unread body causes)\n",
      anonymous.idle, anonymous.peak, anonymous.peak - anonymous.idle, unauthorized.load());

  const Round announced = Measure(child, [&] {
    boost::asio::io_context io;
    std::vector<tcp::socket> sockets;
    for (int i = 0; i < 300; ++i) {
      sockets.emplace_back(io);
      boost::system::error_code ec;
      sockets.back().connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
      if (!ec) boost::asio::write(sockets.back(), boost::asio::buffer(Head(true)), ec);
    }
    std::this_thread::sleep_for(2s);
  });
  std::printf(
      "300 connections announcing 60 MB each, no body: RSS idle %.0f MB, peak %.0f MB "
      "(+%.0f MB)\n",
      announced.idle, announced.peak, announced.peak - announced.idle);

  ::kill(child, SIGTERM);
  int status = 0;
  ::waitpid(child, &status, 0);
  return 0;
}
