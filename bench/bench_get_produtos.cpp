// TTirsa.func_GetProdutos on 10,000 active products over HTTP at 16 keep-alive connections,
// next to the JSON table result of the same query computed in-process (one thread, and 16
// threads on connections of their own), in the same run. Prints both and their ratios.
//
//   bench_get_produtos [requests per connection] [connections]
#include <unistd.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_installation.h"
#include "catalogo_servidor.h"
#include "core/app_folder.h"
#include "core/server_info.h"
#include "database/conexao_banco.h"
#include "database/conexao_padrao.h"
#include "database/json_table.h"
#include "demo/erp_fixture.h"
#include "http/http_server.h"
#include "methods/tirsa.h"
#include "operations/const_sql.h"
#include "util/reply_buffers.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::database;
using namespace velmora::operations;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::demo;

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

double Segundos(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Medida {
  double segundos = 0;
  long chamadas = 0;
  size_t bytes = 0;  // of one answer
  double porSegundo() const { return static_cast<double>(chamadas) / segundos; }
};

// `threads` callers, each running `porThread` calls of f(thread) -> answer size.
template <typename F>
Medida EmParalelo(int threads, int porThread, F f) {
  std::atomic<size_t> bytes{0};
  std::atomic<bool> falhou{false};
  const auto t0 = Clock::now();
  std::vector<std::thread> ts;
  for (int t = 0; t < threads; ++t)
    ts.emplace_back([&, t] {
      try {
        auto ctx = f.Prepara(t);
        for (int i = 0; i < porThread; ++i) bytes = f.Chama(ctx);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "caller %d: %s\n", t, e.what());
        falhou = true;
      }
    });
  for (auto& t : ts) t.join();
  if (falhou) std::exit(1);
  return {Segundos(t0), static_cast<long>(threads) * porThread, bytes.load()};
}

struct EmProcesso {
  std::string pasta;
  struct Ctx {
    std::unique_ptr<ConexaoBanco> c;
  };
  Ctx Prepara(int) const {
    Ctx x{std::make_unique<ConexaoBanco>()};
    x.c->Open(std::string("Database=") + kBancoCatalogo +
              ";User_Name=;Password=;Server=sqlite:" + pasta + ";DriverID=MSSQL;MARS=Yes");
    return x;
  }
  // As the service answers: the text built in a reply buffer, which goes back once "sent".
  size_t Chama(Ctx& x) const {
    std::string texto = TextoJSONTable(*x.c, const_sql::kBuscarProdutos, true);
    const size_t n = texto.size();
    replybuffers::GiveBack(std::move(texto));
    return n;
  }
};

struct PorHttp {
  uint16_t porta;
  std::string alvo;
  struct Ctx {
    std::unique_ptr<boost::asio::io_context> io;
    std::unique_ptr<tcp::socket> s;
    beast::flat_buffer buffer;
    std::string sessao;
  };
  Ctx Prepara(int) const {
    Ctx x;
    x.io = std::make_unique<boost::asio::io_context>();
    x.s = std::make_unique<tcp::socket>(*x.io);
    x.s->connect({boost::asio::ip::make_address("127.0.0.1"), porta});
    x.s->set_option(tcp::no_delay(true));
    return x;
  }
  size_t Chama(Ctx& x) const {
    http::request<http::empty_body> req{http::verb::get, alvo, 11};
    req.set(http::field::host, "127.0.0.1");
    req.set(http::field::accept, "application/json");
    if (!x.sessao.empty()) req.set(http::field::pragma, "dssession=" + x.sessao);
    req.keep_alive(true);
    http::write(*x.s, req);
    http::response_parser<http::string_body> p;
    p.body_limit(1ull << 31);
    http::read(*x.s, x.buffer, p);
    const auto& r = p.get();
    if (r.result_int() != 200 || r.body().empty() || r.body()[0] != '[')
      throw std::runtime_error("unexpected answer " + std::to_string(r.result_int()));
    const std::string pragma(r[http::field::pragma]);
    const size_t a = pragma.find("dssession=");
    if (a != std::string::npos) x.sessao = pragma.substr(a + 10, pragma.find(',', a) - a - 10);
    return r.body().size();
  }
};

// Requests per second wrk measures over 10 s at `conexoes` connections; 0 without wrk.
double PorWrk(uint16_t porta, const std::string& alvo, int conexoes) {
  const std::string url = "http://127.0.0.1:" + std::to_string(porta) + alvo;
  const std::string comando =
      "wrk -t2 -c" + std::to_string(conexoes) + " -d10s '" + url + "' 2>/dev/null";
  FILE* p = ::popen(comando.c_str(), "r");
  if (!p) return 0;
  char linha[512];
  double porSegundo = 0;
  bool erros = false;
  while (std::fgets(linha, sizeof linha, p)) {
    if (std::sscanf(linha, "Requests/sec: %lf", &porSegundo) == 1) continue;
    if (std::strstr(linha, "Non-2xx") || std::strstr(linha, "Socket errors")) erros = true;
  }
  ::pclose(p);
  if (erros) {
    std::fprintf(stderr, "wrk saw errors\n");
    std::exit(1);
  }
  return porSegundo;
}

void Imprime(const char* nome, const Medida& m, const Medida& base) {
  std::printf("  %-44s %8.1f results/s %9.2f ms/result %6.2f MB  %6.2fx\n", nome, m.porSegundo(),
              1e3 / m.porSegundo(), static_cast<double>(m.bytes) / 1e6,
              base.porSegundo() / m.porSegundo());
}

}  // namespace

int main(int argc, char** argv) {
  const int porConexao = argc > 1 ? std::atoi(argv[1]) : 8;
  const int conexoes = argc > 2 ? std::atoi(argv[2]) : 16;
  char modelo[] = "/tmp/velmora-bench-XXXXXX";
  if (!::mkdtemp(modelo)) return 1;
  const std::string pasta = std::string(modelo) + "/";
  int rc = 0;
  try {
    SetApplicationFolder(pasta);
    const auto t0 = Clock::now();
    CriaBancoSQLiteERP(pasta, kBancoCatalogo, kProdutosCatalogo);
    std::printf("fixture: %d products (10,000 active) in %.1f s\n", kProdutosCatalogo,
                Segundos(t0));

    BenchInstallation instalacao_;
    instalacao_.Instancia = "sqlite:" + pasta;
    TConexaoPadrao modulo{instalacao_, instalacao_.login};
    HttpServer servidor;
    IniciaServidorCatalogo(servidor, modulo, pasta, conexoes);
    const std::string alvo = AlvoGetProdutos();

    // Warm-up: the first calls open the sessions and page the database in.
    EmParalelo(2, 2, EmProcesso{pasta});
    EmParalelo(2, 2, PorHttp{servidor.Port(), alvo});

    const Medida um = EmParalelo(1, porConexao, EmProcesso{pasta});
    const Medida varios = EmParalelo(conexoes, porConexao, EmProcesso{pasta});
    const Medida rede = EmParalelo(conexoes, porConexao, PorHttp{servidor.Port(), alvo});
    // The same load from wrk, a client that reads answers without keeping them: the figure of
    // the server, with less of the client's own work on the shared cores.
    const double wrk = PorWrk(servidor.Port(), alvo, conexoes);
    servidor.Stop();

    std::printf(
        "\nfunc_GetProdutos, %d callers x %d calls (%u cores); ratio: in-process at %d "
        "callers / this\n",
        conexoes, porConexao, std::thread::hardware_concurrency(), conexoes);
    Imprime("in-process JSON table result, 1 caller", um, varios);
    Imprime("in-process JSON table result, N callers", varios, varios);
    Imprime("HTTP func_GetProdutos, N keep-alive connections", rede, varios);
    if (wrk > 0) {
      std::printf("  %-44s %8.1f results/s %9.2f ms/result %6.2f MB  %6.2fx\n",
                  "HTTP func_GetProdutos, wrk, N connections", wrk, 1e3 / wrk,
                  static_cast<double>(rede.bytes) / 1e6, varios.porSegundo() / wrk);
      std::printf(
          "  HTTP throughput (wrk) is %.0f%% of the in-process result's at %d callers "
          "(goal: at least 80%%)\n",
          100.0 * wrk / varios.porSegundo(), conexoes);
    }
    std::printf("  HTTP answer / in-process answer size: %zu / %zu bytes\n", rede.bytes,
                varios.bytes);
    // This client parses and keeps every 4 MB answer on the same two cores as the server: a
    // figure of client and server together, shown beside the goal's measure (wrk's, above).
    std::printf(
        "  HTTP throughput with this program's own client (reading every answer whole) is %.0f%% "
        "of the in-process result's\n",
        100.0 * rede.porSegundo() / varios.porSegundo());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    rc = 1;
  }
  std::filesystem::remove_all(pasta);
  return rc;
}
