// A server for the HTTP load benchmarks: the real transport with an EchoString class behind
// Basic authentication (user "bench", password "bench"). Prints "PORT <n>" once it listens and
// serves until SIGINT or SIGTERM. Without --serve it only prints its usage (so that running
// every benchmark program in turn does not stop at this one); bench/http_vs_nginx.sh and
// bench/http_idle_keepalive.sh drive it.
//
//   bench_http_server --serve [--port N] [--io-threads N] [--workers N] [--max-connections N]
//                     [--idle-timeout-ms N]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "server/http_server.h"
#include "server/invocation.h"

namespace {

class BenchHooks : public ServerHooks {
 public:
  AuthResult Authenticate(const AuthRequest& request) override {
    AuthResult result;
    result.valid = request.user == "bench" && request.password == "bench";
    if (result.valid) result.roles = {"user"};
    return result;
  }
};

}  // namespace

int main(int argc, char** argv) {
  HttpSettings settings;
  settings.port = 0;
  settings.bind_address = "127.0.0.1";
  if (argc < 2 || std::strcmp(argv[1], "--serve") != 0) {
    std::printf("usage: %s --serve [--port N] [--io-threads N] [--workers N] [--max-connections N] "
                "[--idle-timeout-ms N]\n(run bench/http_vs_nginx.sh or bench/http_idle_keepalive.sh)\n",
                argv[0]);
    return 0;
  }
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const long value = std::strtol(argv[i + 1], nullptr, 10);
    if (key == "--port") {
      settings.port = static_cast<uint16_t>(value);
    } else if (key == "--io-threads") {
      settings.io_threads = static_cast<int>(value);
    } else if (key == "--workers") {
      settings.worker_threads = static_cast<int>(value);
    } else if (key == "--max-connections") {
      settings.max_connections = static_cast<int>(value);
    } else if (key == "--idle-timeout-ms") {
      settings.idle_timeout_ms = value;
    } else {
      std::cerr << "unknown option " << key << "\n";
      return 2;
    }
  }

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // inherited by the server's threads

  HttpServer server;
  ServerClass facade("TFacadePadrao");
  facade.Add("EchoString", {ParamKind::Text}, [](Invocation& call) { return boost::json::value(call.Text(0)); });
  server.Classes().Register(std::move(facade));
  server.SetHooks(std::make_shared<BenchHooks>());
  server.SetSettings(settings);
  try {
    server.Start();
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::printf("PORT %u\n", static_cast<unsigned>(server.Port()));
  std::fflush(stdout);

  int received = 0;
  sigwait(&signals, &received);
  server.Stop();
  return 0;
}
