// The JSON table result of a 100,000-row products query: the reply text written straight from
// the rows, and the same result built as a JSON array (then written as the reply), each next to
// the same query stepped without any JSON work. Figures of one run, as ratios.
//
//   bench_json_table [rows] [repetitions] [sqlite|odbc]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "database/conexao_banco.h"
#include "database/json_table.h"
#include "demo/erp_fixture.h"
#include "util/json_reply.h"

using namespace velmora::util;
using namespace velmora::database;
using namespace velmora::demo;

namespace {

using Clock = std::chrono::steady_clock;

struct Resultado {
  double segundos = 0;
  size_t bytes = 0;
};

// Best of `n` runs (the least disturbed by the rest of the machine).
Resultado Mede(int n, const std::function<size_t()>& f) {
  Resultado melhor{1e30, 0};
  for (int i = 0; i < n; ++i) {
    const auto t0 = Clock::now();
    const size_t bytes = f();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (s < melhor.segundos) melhor = {s, bytes};
  }
  return melhor;
}

void Linha(const char* nome, const Resultado& r, size_t linhas, const Resultado& base) {
  std::printf("  %-34s %9.1f ms %12.0f rows/s %9.1f MB/s %8.2fx\n", nome, r.segundos * 1e3,
              static_cast<double>(linhas) / r.segundos,
              r.bytes ? static_cast<double>(r.bytes) / r.segundos / 1e6 : 0.0,
              r.segundos / base.segundos);
}

void Roda(const char* titulo, Connection& c, const std::string& sql, size_t linhas, int n,
          bool nativo) {
  const Resultado passo = Mede(n, [&] {
    auto q = c.OpenQuery(sql);
    size_t k = 0;
    while (q->Next()) ++k;
    if (k != linhas) std::abort();
    return size_t{0};
  });
  const Resultado texto = Mede(n, [&] { return TextoJSONTable(c, sql, true).size(); });
  // As the service writes a reply: into a buffer kept from the previous one.
  std::string reuso;
  const Resultado textoReuso = Mede(n, [&] {
    reuso.clear();
    auto q = c.OpenQuery(sql);
    EscreveJSONTable(*q, true, reuso);
    return reuso.size();
  });
  const Resultado dom = Mede(n, [&] { return MontaJSONArray(c, sql, true).size() * 0; });
  const Resultado domTexto =
      Mede(n, [&] { return EscreveRespostaJSON(MontaJSONArray(c, sql, true)).size(); });
  std::printf("%s (%zu rows; time ratio to stepping alone)\n", titulo, linhas);
  Linha("step rows, no JSON", passo, linhas, passo);
  Linha("reply text straight from rows", texto, linhas, passo);
  Linha("the same into a reused buffer", textoReuso, linhas, passo);
  Linha("JSON array (DOM) only", dom, linhas, passo);
  Linha("JSON array, then reply text", domTexto, linhas, passo);
  std::printf("  DOM path / direct text: %.2fx\n", domTexto.segundos / texto.segundos);
  if (nativo)
    std::printf("  reply text into a reused buffer: %.0f rows/s (goal: at least 1,000,000)\n",
                static_cast<double>(linhas) / textoReuso.segundos);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const int linhas = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int n = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::string so = argc > 3 ? argv[3] : "";
  char modelo[] = "/tmp/velmora-bench-XXXXXX";
  if (!::mkdtemp(modelo)) return 1;
  const std::string pasta = std::string(modelo) + "/";
  try {
    const auto t0 = Clock::now();
    CriaBancoSQLiteERP(pasta, "BancoBench", linhas);
    std::printf("fixture: %d products in %.1f s\n\n", linhas,
                std::chrono::duration<double>(Clock::now() - t0).count());
    const std::string sql = "SELECT * FROM PRODUTO";
    if (so != "odbc") {
      ConexaoBanco c;
      c.Open("Database=BancoBench;User_Name=;Password=;Server=sqlite:" + pasta +
             ";DriverID=MSSQL;MARS=Yes");
      Roda("SQLite backend", c, sql, static_cast<size_t>(linhas), n, true);
    }
    if (so != "sqlite") {
      ConexaoBanco c;
      c.Open("Database=BancoBench;User_Name=;Password=;Server=sqlite-odbc:" + pasta +
             ";DriverID=MSSQL;MARS=Yes");
      Roda("ODBC backend (SQLite ODBC driver)", c, sql, static_cast<size_t>(linhas), n, false);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    std::filesystem::remove_all(pasta);
    return 1;
  }
  std::filesystem::remove_all(pasta);
  return 0;
}
