// A server for the HTTP load benchmarks: TServerPadrao configured from a local configuration
// copy (account "bench", password "bench", role user), so every call goes through the whole
// pipeline the service runs: authentication against ROLES, the request hook, TFacadePadrao's
// EchoString with its session closing, and the after-response hook. Prints "PORT <n>" once it
// listens and serves until SIGINT or SIGTERM. Without --serve it only prints its usage (so that
// running every benchmark program in turn does not stop at this one); bench/http_vs_nginx.sh and
// bench/http_idle_keepalive.sh drive it. --log-extenso 1 turns request logging on
// (LogExtenso: the request hook writes two detail lines per call into the day's log).
//
//   bench_http_server --serve [--port N] [--io-threads N] [--workers N] [--max-connections N]
//                     [--idle-timeout-ms N] [--log-extenso 0|1]
#include <stdlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "bench_installation.h"
#include "app/server_padrao.h"
#include "central/rest_padrao.h"
#include "core/app_folder.h"
#include "core/server_info.h"
#include "database/conexao_padrao.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::database;
using namespace velmora::central;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::app;

int main(int argc, char** argv) {
  HttpSettings settings;
  settings.port = 0;
  settings.bind_address = "127.0.0.1";
  if (argc < 2 || std::strcmp(argv[1], "--serve") != 0) {
    std::printf(
        "usage: %s --serve [--port N] [--io-threads N] [--workers N] [--max-connections N] "
        "[--idle-timeout-ms N] [--log-extenso 0|1]\n(run bench/http_vs_nginx.sh or "
        "bench/http_idle_keepalive.sh)\n",
        argv[0]);
    return 0;
  }
  bool logExtenso = false;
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
    } else if (key == "--log-extenso") {
      logExtenso = value != 0;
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

  // Logs of this run go to a folder of its own, removed at the end.
  std::string home =
      (std::filesystem::temp_directory_path() / "velmora-bench-home-XXXXXX").string();
  if (!::mkdtemp(home.data())) {
    std::cerr << "mkdtemp failed\n";
    return 1;
  }
  SetApplicationFolder(home + "/");
  SetExecutableName("bench_http_server");
  BenchInstallation instalacao_;
  instalacao_.CNPJ = "12345678000190";
  instalacao_.Appname = "ServerProdutos";
  instalacao_.SiglaApp = "S01";

  int status = 0;
  {
    TRestPadrao rest{instalacao_};
    TConexaoPadrao conexao{instalacao_, instalacao_.login};
    TServerPadrao server(rest, conexao);
    velmora::logging::SetLogSwitches(&server.Switches);  // as the service object does
    server.DSServer1().SetSettings(settings);
    boost::json::object config{{"port", settings.port},
                               {"context", "datasnap/"},
                               {"restcontext", "rest/"},
                               {"hostname", "127.0.0.1"},
                               {"session_timeout", 600000}};
    boost::json::object role{
        {"rolename", "user"}, {"username", "bench"}, {"password", "bench"}, {"flg_cripto", "N"}};
    server.SetCfgOffline(boost::json::object{{"serverconfig", boost::json::array{config}},
                                             {"serverroles", boost::json::array{role}}});
    try {
      server.SetConfiguration(true);
      // After the configuration, which may set the switch from the configuration copy.
      server.Switches.LogExtenso = logExtenso;
      std::printf("PORT %u\n", static_cast<unsigned>(server.DSServer1().Port()));
      std::fflush(stdout);
      int received = 0;
      sigwait(&signals, &received);
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      status = 1;
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return status;
}
