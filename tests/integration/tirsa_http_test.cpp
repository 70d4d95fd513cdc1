// The stock-collector app's server class over HTTP against the SQLite ERP fixture, called the
// way the app calls it, with the database checked after each posting.
#include <boost/json.hpp>
#include <sqlite3.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/server_padrao.h"
#include "central/rest_padrao.h"
#include "database/connection_cache.h"
#include "database/database_settings.h"
#include "http/http_server.h"
#include "methods/tirsa.h"
#include "operations/concurrent_postings.h"
#include "operations/operations_test.h"
#include "support/http_test_client.h"
#include "support/platform_skips.h"
#include "tirsa_server.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::central;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::app;
using namespace velmora::demo;

namespace json = boost::json;

namespace {

// Starts the TTirsa class on an HTTP server over the database fixture of OperationsTest, posts to
// it as the app does, and then queries the same database directly to see what was written. Reads
// answer a bare JSON array, while postings answer a text inside the "result" envelope, and the
// helpers here follow that split. The tests on concurrency and locking stop the shared server
// first, because they need a different number of workers.
class TirsaHttpTest : public OperationsTest {
 protected:
  void SetUp() override {
    OperationsTest::SetUp();
    StartTirsaServer(server_, modulo_, 4);
    app_ = std::make_unique<HttpTestClient>(server_.Port());
  }
  void TearDown() override {
    // Goes in reverse order of SetUp: the server must stop before the base class takes down the
    // module and database its requests use.
    app_.reset();
    server_.Stop();
    OperationsTest::TearDown();
  }

  HttpTestResponse Get(const char* method, const std::vector<std::string>& params) {
    return app_->Get(RestPath("TTirsa", method, params));
  }
  // The path carries the leading parameters and the body the last one, for example "M" and "5" in
  // the path and the item list in the body.
  HttpTestResponse Post(const char* method, const std::vector<std::string>& params,
                        const std::string& body) {
    return app_->Post(RestPath("TTirsa", method, params), body);
  }
  // The text result of a posting in the framework's envelope.
  static std::string Resultado(const HttpTestResponse& r) {
    // A string comes back without quotes, so {"result":["777"]} gives 777; other values are
    // serialised, so a null gives "null". A body without the envelope makes at() throw.
    const json::value v = r.Json();
    const json::value& x = v.at("result").at(0);
    return x.is_string() ? std::string(x.get_string()) : json::serialize(x);
  }

  HttpServer server_;
  std::unique_ptr<HttpTestClient> app_;
};

TEST_F(TirsaHttpTest, ReadsAnswerTheArrayItself) {
  // The parameters are database, column list and filter. Two columns are asked for, so each object
  // must have exactly two members.
  auto r = Get("func_GetProdutos", {"M", "cod_prod, descricao", "cod_depart = 3"});
  ASSERT_EQ(r.status, 200);
  ASSERT_EQ(r.body.substr(0, 2), "[{") << r.body;
  json::array produtos = r.Json().as_array();
  EXPECT_FALSE(produtos.empty());
  for (const auto& p : produtos) EXPECT_EQ(p.as_object().size(), 2u);

  // An unknown database reads as an empty array, not as an error.
  EXPECT_EQ(Get("func_GetProdutos", {"BancoQueNaoExiste", "", ""}).body, "[]");
  EXPECT_EQ(Get("func_GetConfiguracao", {"M", "estoque", ""}).Json().as_array().size(), 1u);
  EXPECT_EQ(Get("func_GetTipoEstoque", {"M", "", ""}).Json().as_array().size(), 3u);

  // A stored line break, backslash and quote reach the app's parser as they are stored.
  Executa("INSERT INTO DEPARTAMENTO (COD_DEPART, DESCRICAO) VALUES (9, 'A\nB \\ \"C\"')");
  auto dep = Get("func_GetDepartamentos", {"M", "descricao", "cod_depart = 9"});
  EXPECT_EQ(Membro(dep.Json().as_array().at(0), "descricao"), "A\nB \\ \"C\"");

  // Stock position with and without a total; the detailed one.
  json::array pos = Get("func_GetPosicaoEstoque", {"M", "cod_prod in (1, 7)"}).Json().as_array();
  ASSERT_EQ(pos.size(), 2u);
  // Product 1 has a total and product 7 has none; the member is then left out instead of being
  // sent as null. The indexes rely on the rows coming back in product order.
  EXPECT_NE(BuscaValor(pos[0].as_object(), "estoque_total"), nullptr);
  EXPECT_EQ(BuscaValor(pos[1].as_object(), "estoque_total"), nullptr);
  EXPECT_FALSE(Get("func_GetPosicaoEstoqueDetalhado", {"M", "1", "2"}).Json().as_array().empty());
  EXPECT_EQ(Get("func_ConsultarProduto", {"M", "7890000000005"}).Json().as_array().size(), 1u);
}

TEST_F(TirsaHttpTest, Login) {
  auto ok = Post("func_LoginFunc", {}, R"([{"banco":"M","cod_func":"1","senha":"1234"}])");
  ASSERT_EQ(ok.status, 200);
  ASSERT_EQ(ok.Json().as_array().size(), 1u);
  EXPECT_EQ(Membro(ok.Json().as_array()[0], "nome"), "João da Silva");
  // A wrong password gives an empty array, whereas an unreachable database gives a null in the
  // envelope, so the app can tell the two apart.
  EXPECT_EQ(Post("func_LoginFunc", {}, R"([{"banco":"M","cod_func":"1","senha":"x"}])").body, "[]");
  auto semBanco =
      Post("func_LoginFunc", {}, R"([{"banco":"BancoQueNaoExiste","cod_func":"1","senha":"1"}])");
  EXPECT_EQ(json::serialize(semBanco.Json()), R"({"result":[null]})");
}

TEST_F(TirsaHttpTest, PostingsAnswerTheirTextInTheEnvelope) {
  auto inv = Post(
      "func_PostInventario", {"M"},
      R"([{"COD_INV":0,"COD_PROD":"2","QUANTIDADE":"3","COD_ESTOQUE":"1","DATA":"01/06/2024"}])");
  EXPECT_EQ(Resultado(inv), "777");
  EXPECT_EQ(Numero("select count(*) from INVENTARIO"), 1);
  EXPECT_EQ(Get("func_GetInventario", {"M", "01/06/2024", "1"}).Json().as_array().size(), 1u);

  auto transf = Post("func_PostTransferencia", {"M", "5"},
                     R"([{"cod_prod":"1","quantidade":"2"},{"cod_prod":"2","quantidade":"1"}])");
  // A transfer answers 1, not the 777 of the other postings, and the next query finds both items
  // under COD_NOTA 1.
  EXPECT_EQ(Resultado(transf), "1");
  EXPECT_EQ(Numero("select count(*) from TRANSFERE_ITEM where COD_NOTA = 1"), 2);
  // Each of the two items leaves two movement rows, hence 4.
  EXPECT_EQ(Numero("select count(*) from PRODUTO_MOVIMENTACAO where ORIGEM_TELA = 'TIRSA_TRANSF'"),
            4);

  EXPECT_EQ(
      Resultado(Post("func_LancarConsumo", {"M", "5"}, R"([{"cod_prod":"1","QUANTIDADE":"1"}])")),
      "777");
  EXPECT_EQ(
      Resultado(Post("func_LancarPerda", {"M", "5"}, R"([{"cod_prod":"2","QUANTIDADE":"1"}])")),
      "777");
  // Consumption and loss share one table and differ in FLG_PERDA: the first posting wrote N and
  // the second S, joined in key order. The condition on COD_CONSUMO skips a row that was there
  // before.
  EXPECT_EQ(Valor("select group_concat(FLG_PERDA, '') from (select FLG_PERDA from CONSUMO where "
                  "COD_CONSUMO > 1 order by COD_CONSUMO)"),
            "NS");
  EXPECT_EQ(Numero("select count(*) from PRODUTO_MOVIMENTACAO where ORIGEM_TELA in "
                   "('TIRSA_CONSUMO', 'TIRSA_PERDA') and ID > 3"),
            2);

  EXPECT_EQ(
      Resultado(Post("func_RetirarProdutos", {"M", "5"}, R"([{"COD_PROD":"3","quantidade":"2"}])")),
      "777");
  EXPECT_EQ(Numero("select count(*) from TRANSF_PROD_RETIRADO"), 1);

  // Failures: the operation's text, or empty without a connection.
  EXPECT_EQ(Resultado(Post("func_PostInventario", {"BancoQueNaoExiste"}, "[]")), "");
  // "x" is no product number, so the operation fails and its error text comes back in the
  // envelope.
  const std::string erro = Resultado(
      Post("func_PostTransferencia", {"M", "5"}, R"([{"cod_prod":"x","quantidade":"2"}])"));
  // rfind with position 0 tests for a prefix; the detail after it is left open.
  EXPECT_EQ(erro.rfind("Erro ao lançar transferência: ", 0), 0u) << erro;
}

TEST_F(TirsaHttpTest, ConnectionKeyAndReset) {
  ASSERT_EQ(Get("func_GetTipoPerda", {"M", "", ""}).status, 200);
  EXPECT_EQ(ConnectionCache::Current().IdleCount(), 1u);  // the unbound slot's session
  instalacao_.ConexaoIP = true;
  ASSERT_EQ(Get("func_GetTipoPerda", {"M", "", ""}).status, 200);
  bool ligado = false;
  for (const ConexTemp& s : modulo_.ConexTempArray()) ligado = ligado || s.Chave == "127.0.0.1/M";
  EXPECT_TRUE(ligado) << "the slot stays bound to the caller and database";

  EXPECT_EQ(Resultado(Get("ResetarConexoes", {})), "Conexões resetadas.");
  EXPECT_TRUE(modulo_.ConexTempArray().empty());
  EXPECT_EQ(ConnectionCache::Current().IdleCount(), 0u);  // none kept for the next requests
}

// The head office's file copied aside, deleted and copied back while the service runs: the
// sessions opened on the deleted file can only refuse writes, and none of them may go on
// serving postings, whether it idles in the cache, stays bound to its caller or is reset.
TEST_F(TirsaHttpTest, ADatabaseFileDeletedAndPutBackTakesPostingsAgainWithoutARestart) {
  // The scenario needs a system that lets an open file be deleted while old handles go on using
  // it.
  VELMORA_SKIP_ON_WINDOWS(kOpenFilesStay);
  namespace fs = std::filesystem;
  const fs::path arquivo = Pasta() + "BancoPalvoMatriz.db";
  const fs::path copia = Pasta() + "copia.db";
  int contagens = 0;
  auto inventario = [&] {
    return Resultado(Post("func_PostInventario", {"M"},
                          R"([{"COD_INV":0,"COD_PROD":"2","QUANTIDADE":"3","COD_ESTOQUE":"1",)"
                          R"("DATA":"01/06/2024"}])"));
  };
  auto devolveArquivo = [&] {
    // Moves the write-ahead log into the main file. Only the main file is copied, so rows still in
    // the log would be lost and the counts below would fall short.
    Executa("PRAGMA wal_checkpoint(TRUNCATE)");
    // The test's own connection must also leave the old file, or its counts would be read from the
    // deleted one.
    db_.Close();
    fs::copy_file(arquivo, copia, fs::copy_options::overwrite_existing);
    // The side files go too, since a leftover log or shared-memory file must not be paired with
    // the restored database.
    for (const char* parte : {"", "-wal", "-shm"}) fs::remove(arquivo.string() + parte);
    fs::copy_file(copia, arquivo);
    db_.OpenFile(arquivo.string(), false);
  };

  struct Caso {
    bool conexaoIP;  // the slot stays bound to the caller and database
    bool resetar;    // ResetarConexoes between the file's return and the postings
  } casos[] = {{false, false}, {true, false}, {true, true}};
  // Rows survive the copy, so the expected count runs on across the cases: 3, 6, then 9.
  for (const Caso& caso : casos) {
    SCOPED_TRACE(std::to_string(caso.conexaoIP) + "/" + std::to_string(caso.resetar));
    instalacao_.ConexaoIP = caso.conexaoIP;
    ASSERT_EQ(inventario(), "777");
    ++contagens;
    devolveArquivo();
    if (caso.resetar) {
      EXPECT_EQ(Resultado(Get("ResetarConexoes", {})), "Conexões resetadas.");
    }
    EXPECT_EQ(inventario(), "777");
    // The second posting shows that the first did not hand a stale session back for reuse.
    EXPECT_EQ(inventario(), "777");
    contagens += 2;
    EXPECT_EQ(Numero("select count(*) from INVENTARIO"), contagens);
    // Unbinds the slots so the next case does not start on a connection of this one.
    modulo_.Resetar_ConexTemp();
  }
}

TEST_F(TirsaHttpTest, InheritsTheFacadeMethodsBeforeItsOwn) {
  // The facade methods come from the container; the class built from the bare module in the last
  // check has only its own methods.
  TRestPadrao rest{instalacao_};
  TServerPadrao container(rest, modulo_);
  const ServerClass tirsa = MakeTTirsaClass(container);
  EXPECT_EQ(tirsa.Name(), "TTirsa");
  for (const char* m : {"EchoString", "GetSessionInfo", "ResetarConexoes", "func_LoginFunc",
                        "func_GetProdutos", "func_ConsultarProduto"})
    EXPECT_NE(tirsa.Find(m), nullptr) << m;
  EXPECT_EQ(tirsa.Methods().back().name, "func_ConsultarProduto");
  EXPECT_EQ(MakeTTirsaClass(modulo_).Find("EchoString"), nullptr);
}

TEST_F(TirsaHttpTest, SixteenAppsPostingAtOnce) {
  using namespace postagens_concorrentes;
  server_.Stop();
  HttpSettings s = server_.Settings();
  // One worker per client lets all the postings be in progress together. The count is changed
  // while the server is stopped, and the port is read again after the start.
  s.worker_threads = kClientes;
  server_.SetSettings(s);
  server_.Start();
  const uint16_t porta = server_.Port();
  Roda(
      [porta](int) -> Postador {
        // Each simulated app gets its own client. Shared ownership keeps it alive inside the
        // returned function after this factory call ends.
        auto app = std::make_shared<HttpTestClient>(porta);
        return [app](Tipo tipo, json::array& req) {
          const char* metodo = tipo == Tipo::Inventario ? "func_PostInventario"
                               : tipo == Tipo::Consumo  ? "func_LancarConsumo"
                                                        : "func_PostTransferencia";
          std::vector<std::string> params{"M"};
          // Inventory takes only the database in the path; the other two need a second parameter
          // before the body.
          if (tipo != Tipo::Inventario) params.push_back("1");
          auto r = app->Post(RestPath("TTirsa", metodo, params), json::serialize(req));
          // Hands an HTTP failure back as text, so the caller sees it in place of a parsing
          // exception.
          if (r.status != 200) return "HTTP " + std::to_string(r.status) + " " + r.error;
          return Resultado(r);
        };
      },
      [this](const std::string& sql) { return Numero(sql); },
      [this](const std::string& sql) { return Decimal(sql); });
}

// Another process holds the store database's write lock: the postings beyond the database's bound
// are answered "database is locked" at once, so the workers stay free and EchoString, which touches
// no database, answers while the postings inside the bound still wait; those go through once the
// lock is released. Fewer workers than postings, so without the bound every worker would wait.
TEST_F(TirsaHttpTest, ALockedDatabaseHoldsOnlyItsBoundOfWorkers) {
  // With 2 inside the bound and 6 postings, 4 must be refused while the lock is held.
  constexpr int kDentro = 2;
  constexpr int kPostagens = kDentro + 4;
  DatabaseSettings banco = ConfiguracaoBanco();
  banco.sqliteBusyTimeoutMs = 120000;  // the waiters inside the bound outlast the test's steps
  banco.sqliteWritersPerDatabase = kDentro;
  DefineConfiguracaoBanco(banco);

  const long long antes = Numero("select count(*) from CONSUMO");
  // TearDown stops this server again, so stopping twice has to stay harmless.
  server_.Stop();
  TRestPadrao rest{instalacao_};
  TServerPadrao container(rest, modulo_);
  HttpServer servidor;
  // Four workers: two end up waiting for the lock, and the other two remain to refuse the extra
  // postings and answer the echo.
  StartAppClassServer(servidor, MakeTTirsaClass(container), kDentro + 2);
  const uint16_t porta = servidor.Port();

  sqlite3* outro = nullptr;  // a connection of its own, as another process would have
  ASSERT_EQ(sqlite3_open_v2((Pasta() + "BancoPalvoMatriz.db").c_str(), &outro,
                            SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
  // IMMEDIATE takes the write lock now; a plain BEGIN would wait until the first write.
  ASSERT_EQ(sqlite3_exec(outro, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  bool travado = true;
  const auto libera = [&] {
    if (travado) sqlite3_exec(outro, "COMMIT", nullptr, nullptr, nullptr);
    travado = false;
  };

  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> respostas;
  std::vector<std::thread> apps;
  for (int i = 0; i < kPostagens; ++i)
    apps.emplace_back([&, i] {
      HttpTestClient app(porta);
      // Longer than the two-minute busy timeout, so a waiting client does not give up before the
      // database does.
      app.SetTimeout(std::chrono::minutes(3));
      const std::string corpo =
          R"([{"cod_prod":")" + std::to_string(1 + i % 4) + R"(","QUANTIDADE":"1.5"}])";
      auto r = app.Post(RestPath("TTirsa", "func_LancarConsumo", {"M", "1"}), corpo);
      const std::string texto = r.status == 200 ? Resultado(r) : "HTTP " + r.error;
      std::lock_guard l(m);
      respostas.push_back(texto);
      cv.notify_all();
    });
  // Gives up after 60 seconds and returns false, so a missing answer fails the test instead of
  // hanging it.
  const auto espera = [&](size_t n) {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::seconds(60), [&] { return respostas.size() >= n; });
  };

  const bool recusadas = espera(kPostagens - kDentro);
  // Must not become an ASSERT: returning here would destroy threads that are still joinable, which
  // ends the process.
  EXPECT_TRUE(recusadas);
  {
    std::lock_guard l(m);
    for (const std::string& r : respostas)
      EXPECT_EQ(r, "Erro ao lançar consumo/perda: database is locked");
  }
  HttpTestClient eco(porta);
  eco.SetTimeout(std::chrono::seconds(60));
  auto r = eco.Get(RestPath("TTirsa", "EchoString", {"Ola"}));
  EXPECT_EQ(r.status, 200) << r.error;
  EXPECT_NE(r.body.find("Ola"), std::string::npos) << r.body;
  {
    // Still exactly 4 answers, so neither waiting posting was refused or let through early.
    std::lock_guard l(m);
    EXPECT_EQ(respostas.size(), static_cast<size_t>(kPostagens - kDentro))
        << "the postings inside the bound wait for the lock";
  }

  // Must come before the joins, otherwise the two waiting postings would sit out their busy
  // timeout.
  libera();
  EXPECT_TRUE(espera(kPostagens));
  for (std::thread& t : apps) t.join();
  sqlite3_close(outro);
  servidor.Stop();
  size_t sucessos = 0;
  // Read without the mutex, as all the threads that add answers have been joined.
  for (const std::string& resposta : respostas) sucessos += resposta == "777";
  EXPECT_EQ(sucessos, static_cast<size_t>(kDentro));
  // Only the two accepted postings added a row; the refused ones left nothing behind.
  EXPECT_EQ(Numero("select count(*) from CONSUMO"), antes + kDentro);
}

}  // namespace
