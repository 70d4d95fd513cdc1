// Resident memory of a server after a burst of large replies: TTirsa.func_GetProdutos (10,000
// active products, about 4 MB an answer) served to 16 keep-alive clients for a minute, then a
// minute of rest. Prints the server's resident memory idle, at the burst's peak and after the
// rest, and the ratio after / idle: for the server as the service runs (allocator arenas bounded
// to the processors, two to four; reply buffers released and the allocator trimmed after ten
// idle seconds), and
// with glibc's default arenas (the trimming alone), to show what each remedy gives. The server
// is a child process, so the figures are its own.
//
//   bench_memory_burst [burst seconds] [rest seconds] [clients]   (default 60 60 16)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_installation.h"
#include "catalogo_servidor.h"
#include "core/app_folder.h"
#include "demo/erp_fixture.h"
#include "util/process_info.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::database;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::demo;

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// The server: serves until SIGTERM, after writing its port to `out`.
[[noreturn]] void Servidor(const std::string& pasta, int workers, int out) {
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
  SetApplicationFolder(pasta);
  BenchInstallation instalacao_;
  instalacao_.Instancia = "sqlite:" + pasta;
  TConexaoPadrao modulo{instalacao_, instalacao_.login};
  HttpServer servidor;
  IniciaServidorCatalogo(servidor, modulo, pasta, workers);
  const uint16_t porta = servidor.Port();
  if (::write(out, &porta, sizeof porta) != sizeof porta) std::_Exit(1);
  ::close(out);
  int recebido = 0;
  sigwait(&sinais, &recebido);
  servidor.Stop();
  std::_Exit(0);
}

double RssMB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string linha;
  while (std::getline(in, linha))
    if (linha.rfind("VmRSS:", 0) == 0) return std::atof(linha.c_str() + 6) / 1024.0;
  return 0;
}

// One client: keep-alive calls until `fim`; false on an unexpected answer.
bool Cliente(uint16_t porta, const std::string& alvo, const std::atomic<bool>& fim,
             std::atomic<long>& chamadas) {
  try {
    boost::asio::io_context io;
    tcp::socket s(io);
    s.connect({boost::asio::ip::make_address("127.0.0.1"), porta});
    beast::flat_buffer buffer;
    std::string sessao;
    while (!fim.load()) {
      http::request<http::empty_body> req{http::verb::get, alvo, 11};
      req.set(http::field::host, "127.0.0.1");
      if (!sessao.empty()) req.set(http::field::pragma, "dssession=" + sessao);
      req.keep_alive(true);
      http::write(s, req);
      http::response_parser<http::string_body> p;
      p.body_limit(1ull << 31);
      http::read(s, buffer, p);
      if (p.get().result_int() != 200 || p.get().body().size() < 1000000) return false;
      const std::string pragma(p.get()[http::field::pragma]);
      const size_t a = pragma.find("dssession=");
      if (a != std::string::npos) sessao = pragma.substr(a + 10, pragma.find(',', a) - a - 10);
      ++chamadas;
    }
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "client: %s\n", e.what());
    return false;
  }
}

struct Resultado {
  double ocioso = 0, pico = 0, depois = 0;
  long chamadas = 0;
};

bool Mede(const std::string& pasta, bool padrao, int rajada, int repouso, int clientes,
          Resultado& r) {
  int canal[2];
  if (::pipe(canal) != 0) return false;
  const pid_t filho = ::fork();
  if (filho == 0) {
    // A fresh process (arenas are fixed once threads allocate), in server mode.
    ::close(canal[0]);
    if (padrao) ::setenv("VELMORA_BENCH_DEFAULT_ARENAS", "1", 1);
    const std::string fd = std::to_string(canal[1]), n = std::to_string(clientes);
    ::execl("/proc/self/exe", "bench_memory_burst", "--serve", pasta.c_str(), n.c_str(), fd.c_str(),
            static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  ::close(canal[1]);
  uint16_t porta = 0;
  const bool ok = ::read(canal[0], &porta, sizeof porta) == sizeof porta;
  ::close(canal[0]);
  if (!ok) return false;

  const std::string alvo = AlvoGetProdutos();
  std::atomic<bool> fim{false};
  std::atomic<long> chamadas{0};
  {
    std::atomic<bool> um{false};
    std::thread t([&] { Cliente(porta, alvo, um, chamadas); });
    while (chamadas.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    um = true;
    t.join();
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  r.ocioso = RssMB(filho);

  std::atomic<bool> falhou{false};
  std::vector<std::thread> ts;
  chamadas = 0;
  for (int i = 0; i < clientes; ++i)
    ts.emplace_back([&] {
      if (!Cliente(porta, alvo, fim, chamadas)) falhou = true;
    });
  const auto t0 = Clock::now();
  while (Clock::now() - t0 < std::chrono::seconds(rajada)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    r.pico = std::max(r.pico, RssMB(filho));
  }
  fim = true;
  for (auto& t : ts) t.join();
  r.chamadas = chamadas.load();
  std::this_thread::sleep_for(std::chrono::seconds(repouso));
  r.depois = RssMB(filho);
  ::kill(filho, SIGTERM);
  int status = 0;
  ::waitpid(filho, &status, 0);
  return !falhou.load();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--serve") {
    if (!std::getenv("VELMORA_BENCH_DEFAULT_ARENAS")) LimitaArenasMemoria();  // as main() does
    Servidor(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  }
  const int rajada = argc > 1 ? std::atoi(argv[1]) : 60;
  const int repouso = argc > 2 ? std::atoi(argv[2]) : 60;
  const int clientes = argc > 3 ? std::atoi(argv[3]) : 16;
  char modelo[] = "/tmp/velmora-bench-XXXXXX";
  if (!::mkdtemp(modelo)) return 1;
  const std::string pasta = std::string(modelo) + "/";
  int rc = 0;
  try {
    CriaBancoSQLiteERP(pasta, kBancoCatalogo, kProdutosCatalogo);
    std::printf(
        "resident memory of the server: %d clients reading func_GetProdutos (10,000 "
        "products) for %d s, then %d s of rest\n",
        clientes, rajada, repouso);
    std::printf("  %-34s %8s %8s %8s %8s %7s\n", "", "idle MB", "peak MB", "after MB", "answers",
                "after/idle");
    for (const bool padrao : {false, true}) {
      Resultado r;
      if (!Mede(pasta, padrao, rajada, repouso, clientes, r)) {
        std::fprintf(stderr, "the burst failed\n");
        rc = 1;
        break;
      }
      const std::string nome = padrao ? "glibc's default arenas, trimmed" : "as the service runs";
      // The goal is the service's; the default arenas are shown for comparison.
      std::printf("  %-34s %8.1f %8.1f %8.1f %8ld %7.2fx%s\n", nome.c_str(), r.ocioso, r.pico,
                  r.depois, r.chamadas, r.depois / r.ocioso,
                  padrao ? " (comparison)" : " (goal: below 2x)");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    rc = 1;
  }
  std::filesystem::remove_all(pasta);
  return rc;
}
