// The cost of a posting against the size of its tables: each posting of the apps (consumption,
// transfer, inventory, production order, requisition), run in this process through the same
// operation functions the HTTP methods call, on an SQLite ERP database whose document and
// movement tables hold 100 rows, then on one whose tables hold 100,000 (booked history, as a
// store's database has). Prints the median time of each posting on both and the ratio, with the
// goal (at most 1.5x): a posting must touch only the rows it concerns, not read its tables whole.
//
//   bench_postings [rows-large] [postings-per-kind]
#include <unistd.h>

#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/app_folder.h"
#include "bench_installation.h"
#include "core/server_info.h"
#include "database/conexao_banco.h"
#include "database/conexao_padrao.h"
#include "demo/erp_fixture.h"
#include "methods/respostas.h"
#include "operations/lancamentos_estoque.h"
#include "operations/producao.h"
#include "operations/requisicoes.h"

namespace json = boost::json;
using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::database;
using namespace velmora::operations;
using namespace velmora::demo;
using namespace velmora::methods;
using Clock = std::chrono::steady_clock;

namespace {

// The server part is the same "sqlite:" plus folder that main puts in Instancia, so the history is
// filled in the database files created in that folder.
std::string Definicao(const std::string& pasta, const std::string& banco) {
  return "Database=" + banco + ";User_Name=;Password=;Server=sqlite:" + pasta +
         ";DriverID=MSSQL;MARS=Yes";
}

// Booked history: `n` rows in every table the postings read or write, all already booked, as a
// store's database holds them after months of use.
void Historico(const std::string& pasta, const std::string& banco, int n) {
  ConexaoBanco c;
  c.Open(Definicao(pasta, banco));
  // One transaction spans all the inserts, so the fill pays for a single commit at the end rather
  // than one per statement.
  c.StartTransaction();
  // A recursive query that yields i = 1 to n, one history row each. The WHERE tests i before
  // adding one, so with n = 100 the last step is 99 to 100. The first row comes unconditionally,
  // so even n = 0 gives one row.
  const std::string seq =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(n) + ") ";
  // Header tables get a tenth of the rows, so n = 100 gives 10 headers with 10 items each. The
  // minimum of 1 keeps the i % notas expressions below from dividing by zero when n is under 10.
  const std::string notas = std::to_string(std::max(1, n / 10));
  // Document numbers start at 1001. The product is 1 + i % 50, which stays in 1 to 50, the
  // products main asks the fixture to create. Keep the two in step if either changes.
  c.ExecuteBatch(seq +
                 "INSERT INTO CONSUMO (COD_CONSUMO, COD_FUNC, COD_LOJA, COD_PROD, QUANTIDADE, "
                 "FLG_PERDA, DATA, COD_ESTOQUE, CHK_ESTOQUE) SELECT 1000 + i, 1, 1, 1 + i % 50, 1, "
                 "'N', '2024-01-01 00:00:00', 1, 'T' FROM n");
  c.ExecuteBatch(seq +
                 "INSERT INTO PRODUCAO (COD_PRODUCAO, COD_PROD, QUANTIDADE, DATA, FLG_PERDA, "
                 "COD_ESTOQUE, CHK_ESTOQUE) SELECT 1000 + i, 1 + i % 50, 2, '2024-01-01 00:00:00', "
                 "'N', 1, 'T' FROM n");
  c.ExecuteBatch(seq +
                 "INSERT INTO PRODUTO_MOVIMENTACAO (DATA_SERVER, DATA, COD_ESTOQUE, COD_PROD, "
                 "QUANTIDADE, FLG_TIPO_MOV, ORIGEM_TABELA, ORIGEM_TELA, DOCUMENTO_NOTA, "
                 "DOCUMENTO_ITEM, CHK_PROD_ESTOQUE) SELECT '2024-01-01 00:00:00', '2024-01-01 "
                 "00:00:00', 1, 1 + i % 50, 1, 'S', 1, 'HIST', 1000 + i, 1000 + i, 'T' FROM n");
  c.ExecuteBatch(seq +
                 "INSERT INTO INVENTARIO (COD_INV, COD_LOJA, COD_PROD, DATA, QUANTIDADE, "
                 "COD_ESTOQUE, CHK_ESTOQUE) SELECT 1000 + i, 1, 1 + i % 50, '2024-01-01 00:00:00', "
                 "1, 1, 'T' FROM n");
  c.ExecuteBatch(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + notas +
      ") INSERT INTO TRANSFERE_NOTA (COD_NOTA, DATA, COD_FUNC, COD_ORIG, COD_DEST, "
      "COD_LOJA, VLR_TOTAL) SELECT 1000 + i, '2024-01-01 00:00:00', 1, 1, 2, 1, 10 FROM n");
  // 1001 + i % notas falls only on headers inserted just above: with 10 of them, i = 9 gives 1010
  // and i = 10 gives 1001, within their range of 1001 to 1010.
  c.ExecuteBatch(seq +
                 "INSERT INTO TRANSFERE_ITEM (COD_NOTA, ITEM, COD_PROD, QUANTIDADE, COD_ORIG, "
                 "COD_DEST, COD_FUNC, COD_LOJA, CHK_ESTOQUE) SELECT 1001 + i % " +
                 notas + ", 1000 + i, 1 + i % 50, 1, 1, 2, 1, 1, 'T' FROM n");
  c.ExecuteBatch("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 notas +
                 ") INSERT INTO PRODUCAO_PEDIDO_NOTA (NUMERO, DATA_PRODUCAO, COD_RESPONSAVEL, "
                 "COD_LOJA, CHK_PEDIDO_CONCLUIDO) SELECT 1000 + i, '2024-01-01 00:00:00', 1, 1, "
                 "'T' FROM n");
  c.ExecuteBatch(seq +
                 "INSERT INTO PRODUCAO_PEDIDO_ITEM (NUMERO, COD_PROD, COD_FUNC, QTDE_PEDIDA, "
                 "COD_LOJA) SELECT 1001 + i % " +
                 notas + ", 1 + i % 50, 1, 5, 1 FROM n");
  // No id is given here, while the item and separation rows below refer to requisitions 1 to
  // notas. That relies on the database numbering these rows from 1, so the table must be empty
  // beforehand. The 'hist-' prefix keeps these hashes apart from the 'bench-' ones the measured
  // postings send.
  c.ExecuteBatch("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 notas +
                 ") INSERT INTO REQUISICAO_NOTA (HASH_REQUISICAO, COD_FUNC, COD_ESTOQUE_ORIG, "
                 "COD_ESTOQUE_DEST, FLG_STATUS, FLG_VINC, COD_VINC) SELECT 'hist-' || i, 1, 2, 1, "
                 "'F', 'T', 1001 FROM n");
  c.ExecuteBatch(seq +
                 "INSERT INTO REQUISICAO_ITEM (ID_REQUISICAO, COD_PROD, QTDE_REQUISITADA, "
                 "FLG_ESTOQUE) SELECT 1 + i % " +
                 notas + ", 1 + i % 50, 1, 'T' FROM n");
  // Row i points to item i and repeats the item insert's 1 + i % notas, so a separation names the
  // same requisition as its item. Changing one expression without the other would break that link.
  c.ExecuteBatch(seq +
                 "INSERT INTO REQUISICAO_SEPARACAO (ID_REQUISICAO, ID_ITEM, QTDE_SEPARADA) SELECT "
                 "1 + i % " +
                 notas + ", i, 1 FROM n");
  c.Commit();
}

// One kind of posting, with what is needed to run it and judge its answer. A null sucesso means
// that the answer must be a nonempty run of digits; otherwise the answer must equal the text
// exactly.
struct Tipo {
  const char* nome;
  const char* sucesso;  // the answer's first character class: digits, or "777"
  // The database name is a parameter so that the same call can be timed on the small and the large
  // database; i varies the content from one posting to the next.
  std::function<std::string(TConexaoPadrao&, const std::string& banco, int i)> posta;
};

std::vector<Tipo> Tipos() {
  return {
      {"consumption", "777",
       [](TConexaoPadrao& m, const std::string& banco, int i) {
         json::array r{json::object{{"cod_prod", std::to_string(1 + i % 50)}, {"QUANTIDADE", "2"}}};
         return RespostaLancamento(LancarConsumoPerda(m, banco, "2", "C", "", r));
       }},
      {"transfer", nullptr,
       [](TConexaoPadrao& m, const std::string& banco, int i) {
         // The two items never name the same product. i % 50 and i % 40 always differ by a
         // multiple of 10, so 1 + i % 50 cannot equal 2 + i % 40: i = 0 gives products 1 and 2, i
         // = 45 gives 46 and 7.
         json::array r{
             json::object{{"cod_prod", std::to_string(1 + i % 50)}, {"quantidade", "1.5"}},
             json::object{{"cod_prod", std::to_string(2 + i % 40)}, {"quantidade", "3"}}};
         return RespostaLancamento(
             LancarTransferencia(m, nullptr, banco, "7", "P", "TIRSA", r, ""));
       }},
      {"inventory", "777",
       [](TConexaoPadrao& m, const std::string& banco, int i) {
         json::array r{json::object{{"COD_PROD", std::to_string(1 + i % 50)},
                                    {"QUANTIDADE", "3"},
                                    {"DATA", "01/06/2024"}}};
         return RespostaLancamento(GravarInventario(m, banco, r, ""));
       }},
      {"production", nullptr,
       [](TConexaoPadrao& m, const std::string& banco, int i) {
         // The body is an array of two arrays, first the header and then the items. The
         // requisition below has the same shape.
         json::array r{json::array{json::object{{"DATA_PRODUCAO", "20/03/2024"},
                                                {"COD_RESPONSAVEL", "1"},
                                                {"OBSERVACAO", "bench"}}},
                       json::array{json::object{{"COD_PROD", std::to_string(1 + i % 50)},
                                                {"COD_FUNC", "1"},
                                                {"QTDE_PEDIDA", "10"}}}};
         return RespostaLancamento(GravarOrdemProducao(m, banco, r, ""));
       }},
      {"requisition", nullptr,
       [](TConexaoPadrao& m, const std::string& banco, int i) {
         // The hash comes from i, so it is new for each posting as long as the caller never
         // repeats an i. Mediana sees to that with its running counter.
         json::array r{json::array{json::object{{"HASH_REQUISICAO", "bench-" + std::to_string(i)},
                                                {"COD_FUNC", "2"},
                                                {"COD_ESTOQUE_ORIG", "2"},
                                                {"COD_ESTOQUE_DEST", "1"},
                                                {"FLG_STATUS", "A"},
                                                {"FLG_VINC", "T"}}},
                       json::array{json::object{{"COD_PROD", std::to_string(1 + i % 50)},
                                                {"DESCRICAO", "Item"},
                                                {"QTDE_REQUISITADA", "4"}}}};
         return RespostaLancamento(GravarRequisicao(m, banco, r, ""));
       }},
  };
}

bool Sucesso(const Tipo& t, const std::string& r) {
  if (t.sucesso) return r == t.sucesso;
  // An empty answer has no non-digit either, so it has to be refused separately. "1205" passes,
  // while any text with a letter or a space fails.
  return !r.empty() && r.find_first_not_of("0123456789") == std::string::npos;
}

// Median milliseconds of `n` postings of the kind (after a few to warm the caches).
double Mediana(TConexaoPadrao& m, const Tipo& t, const std::string& banco, int n, int& base) {
  std::vector<double> ms;
  for (int i = 0; i < n + 5; ++i) {
    const auto t0 = Clock::now();
    // The counter belongs to the caller and keeps rising across kinds and databases. With 200
    // postings, the first call uses 0 to 204 and the next starts at 205, so no requisition hash is
    // sent twice.
    const std::string r = t.posta(m, banco, base++);
    const double d = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // Checked after the clock is read, so the check is not timed, and on warm-up postings too. One
    // refused posting ends the whole run, since the time of a refusal would say nothing about the
    // cost of a posting.
    if (!Sucesso(t, r)) throw std::runtime_error(std::string(t.nome) + " on " + banco + ": " + r);
    if (i >= 5) ms.push_back(d);
  }
  std::sort(ms.begin(), ms.end());
  // With an even count this takes the upper of the two middle values: of 200 times, the 101st
  // smallest.
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int grande = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int postagens = argc > 2 ? std::atoi(argv[2]) : 200;
  // In memory where there is /dev/shm: a commit's sync to this machine's disk (some milliseconds,
  // the same whatever the tables hold) would hide what the statements cost.
  const bool memoria = std::filesystem::is_directory("/dev/shm");
  std::string textoModelo = memoria ? "/dev/shm/velmora-bench-XXXXXX" : "/tmp/velmora-bench-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable buffer that ends in a null
  // character.
  std::vector<char> modelo(textoModelo.begin(), textoModelo.end());
  modelo.push_back('\0');
  if (!::mkdtemp(modelo.data())) return 1;
  const std::string pasta = std::string(modelo.data()) + "/";
  int rc = 0;
  try {
    SetApplicationFolder(pasta);
    BenchInstallation instalacao;  // LogExtenso off, MovimentaEstoque on
    instalacao.Instancia = "sqlite:" + pasta;
    // Both databases start from the same fixture with the same 50 products, so the amount of
    // history is what sets them apart.
    CriaBancoSQLiteERP(pasta, "BancoPequeno", 50);
    CriaBancoSQLiteERP(pasta, "BancoGrande", 50);
    Historico(pasta, "BancoPequeno", 100);
    const auto t0 = Clock::now();
    Historico(pasta, "BancoGrande", grande);
    std::printf(
        "postings: %d of each kind, in-process (the operation functions the HTTP methods "
        "call), SQLite in %s; history of 100 and %d rows per table (filled in %.1fs)\n",
        postagens, memoria ? "/dev/shm" : "/tmp", grande,
        std::chrono::duration<double>(Clock::now() - t0).count());
    TConexaoPadrao modulo{instalacao, instalacao.login};
    // Shared by all the measurements below; resetting it between them would repeat requisition
    // hashes.
    int base = 0;
    bool ok = true;
    for (const Tipo& t : Tipos()) {
      // Each kind is timed on the small database and then directly on the large one. Earlier
      // postings stay booked, so the row counts printed are those of the history at the start.
      const double pequeno = Mediana(modulo, t, "BancoPequeno", postagens, base);
      const double g = Mediana(modulo, t, "BancoGrande", postagens, base);
      const double razao = g / pequeno;
      // A missed goal only turns the last line into NO; the exit code stays 0. Inside this block,
      // only an exception makes it 1.
      ok = ok && razao <= 1.5;
      std::printf("  %-12s 100 rows %.2f ms, %d rows %.2f ms: ratio %.2f (goal: at most 1.5)\n",
                  t.nome, pequeno, grande, g, razao);
    }
    std::printf("postings within 1.5x of their time with 100 rows: %s\n", ok ? "yes" : "NO");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_postings: %s\n", e.what());
    rc = 1;
  }
  // Reached after a failure as well, so the folder is removed either way, unless BENCH_KEEP is set
  // to whatever value. With the error code, a failed removal does not throw and the result stands.
  std::error_code ec;
  if (std::getenv("BENCH_KEEP"))
    std::printf("kept: %s\n", pasta.c_str());
  else
    std::filesystem::remove_all(pasta, ec);
  return rc;
}
