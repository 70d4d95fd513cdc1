// ExecSQL and ExecSQLURL over SQLite fixture databases, and the statements ExecSQLURL forms.
#include <future>
#include <thread>

#include "database/connection_cache.h"
#include "database/database_settings.h"
#include "database/sqlite_connection.h"
#include "demo/erp_fixture.h"
#include "methods/facade_sql.h"
#include "methods/respostas.h"
#include "operations/consultas.h"
#include "padrao_fixture.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::operations;
using namespace velmora::central;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::app;
using namespace velmora::demo;

namespace padrao_test {
namespace {

TEST(ExecSQLURLStatement, FormsTheQueryOfEachDialect) {
  struct Case {
    SqlDialect dialect;
    const char *table, *p1, *p2, *sql;
  };
  const Case cases[] = {
      {SqlDialect::TSql, "produto", "", "", "select  top 1000  * from produto "},
      {SqlDialect::TSql, "produto", "10", "", "select  top 10 * from produto "},
      {SqlDialect::TSql, "produto", "10", "where ativo = 1",
       "select  top 10 * from produto where ativo = 1"},
      {SqlDialect::TSql, "produto", "where ativo = 1", "ignored",
       "select  * from produto where ativo = 1"},
      {SqlDialect::SQLite, "produto", "", "", "select * from produto  limit 1000"},
      {SqlDialect::SQLite, "produto", "10", "order by 1",
       "select * from produto order by 1 limit 10"},
      {SqlDialect::SQLite, "produto", "where ativo = 1", "",
       "select * from produto where ativo = 1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExecSQLURLQuery(c.dialect, c.table, c.p1, c.p2), c.sql) << c.p1;
}

TEST(ExecSQLURLStatement, OnlyUpperCaseKeywordsWithTheirBlankAreCommands) {
  EXPECT_TRUE(IsCommandStatement("UPDATE produto SET x = 1"));
  EXPECT_TRUE(IsCommandStatement("insert into t select 1; DELETE FROM t"));
  EXPECT_FALSE(IsCommandStatement("update produto set x = 1"));
  EXPECT_FALSE(IsCommandStatement("select UPDATED from t"));
}

class FacadeSqlTest : public PadraoServerTest {
 protected:
  void SetUp() override {
    PadraoServerTest::SetUp();
    dir = folder.path().string() + "/db";
    std::filesystem::create_directories(dir);
    CriaBancoSQLiteERP(dir, "BancoA", 5);
    CriaBancoSQLiteERP(dir, "BancoB", 3);
    instalacao_.Instancia = "sqlite:" + dir;
    Configure();
  }

  json::object Params(const std::string& database, const std::string& sql) {
    return {{"instance", "sqlite:" + dir},
            {"database", database},
            {"username", ""},
            {"password", ""},
            {"sql", sql}};
  }

  HttpTestResponse ExecSQL(const json::object& params) {
    auto admin = Admin();
    return admin.Post(RestPath("TFacadePadrao", "ExecSQL"), json::serialize(params));
  }

  HttpTestResponse ExecSQLURL(const std::string& database, const std::string& table,
                              const std::string& p1, const std::string& p2) {
    return Admin().Get(RestPath("TFacadePadrao", "ExecSQLURL", {database, table, p1, p2}));
  }

  static json::array Rows(const HttpTestResponse& r) {
    return r.Json().at("result").at(0).as_array();
  }

  std::string dir;
};

TEST_F(FacadeSqlTest, ExecSQLAnswersTheJsonTable) {
  auto r = ExecSQL(
      Params("BancoA",
             "select COD_PROD, NULL as VAZIO from PRODUTO where COD_PROD <= 2 order by COD_PROD"));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body,
            R"({"result":[[{"COD_PROD":"1","VAZIO":null},{"COD_PROD":"2","VAZIO":null}]]})");

  json::object p =
      Params("BancoA", "select COD_PROD, NULL as VAZIO from PRODUTO where COD_PROD = 1");
  p["addnull"] = false;
  r = ExecSQL(p);
  EXPECT_EQ(r.body, R"({"result":[[{"COD_PROD":"1"}]]})");
}

TEST_F(FacadeSqlTest, ExecSQLWithoutReturnRunsACommand) {
  json::object p = Params("BancoB", "update PRODUTO set DESCRICAO = 'Trocado' where COD_PROD = 1");
  p["return"] = "FALSE";
  auto r = ExecSQL(p);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, R"({"result":[[]]})");
  r = ExecSQL(Params("BancoB", "select DESCRICAO from PRODUTO where COD_PROD = 1"));
  EXPECT_EQ(Rows(r).at(0).at("DESCRICAO").as_string(), "Trocado");
}

TEST_F(FacadeSqlTest, ExecSQLFailuresReachTheTransport) {
  auto r = ExecSQL(Params("BancoA", "select nada from tabela_que_nao_existe"));
  EXPECT_EQ(r.status, 500);
  EXPECT_NE(r.body.find("Erro ao montar JSONArray"), std::string::npos) << r.body;

  json::object missing = Params("BancoA", "select 1");
  missing.erase("sql");
  r = ExecSQL(missing);
  EXPECT_EQ(r.status, 500);
  EXPECT_NE(r.body.find("sql"), std::string::npos) << r.body;

  // A connection that fails is an empty table, not an error.
  json::object unreachable = Params("BancoA", "select 1");
  unreachable["instance"] = "sqlite:" + dir + "/nao/existe";
  r = ExecSQL(unreachable);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"result":[[]]})");
}

TEST_F(FacadeSqlTest, ExecSQLURLReadsTablesAndRunsFreeStatements) {
  EXPECT_EQ(Rows(ExecSQLURL("BancoA", "PRODUTO", "", "")).size(), 5u);
  EXPECT_EQ(Rows(ExecSQLURL("BancoA", "PRODUTO", "2", "")).size(), 2u);
  const auto one = Rows(ExecSQLURL("BancoA", "PRODUTO", "where COD_PROD = 3", ""));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one.at(0).at("COD_PROD").as_string(), "3");

  auto r =
      ExecSQLURL("BancoA", "free", "UPDATE PRODUTO SET DESCRICAO = 'Livre' WHERE COD_PROD = 2", "");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_TRUE(Rows(r).empty());
  const auto changed =
      Rows(ExecSQLURL("BancoA", "FREE", "select DESCRICAO from PRODUTO where COD_PROD = 2", ""));
  EXPECT_EQ(changed.at(0).at("DESCRICAO").as_string(), "Livre");

  EXPECT_EQ(ExecSQLURL("BancoA", "FREE", "select * from falta", "").status, 500);
}

TEST_F(FacadeSqlTest, ConcurrentCallsEachRunOnTheirOwnDatabase) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 8; ++i) {
        const bool a = (t + i) % 2 == 0;
        const auto r =
            ExecSQLURL(a ? "BancoA" : "BancoB", "FREE", "select count(*) as N from PRODUTO", "");
        try {
          if (Rows(r).at(0).at("N").as_string() != (a ? "5" : "3")) ++wrong;
        } catch (const std::exception&) {
          ++wrong;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// An administrator's statement that cannot finish holds only the auxiliary connection's lock:
// the app's reads addressed by CNPJ (catalogue lookup included) go on meanwhile.
TEST_F(FacadeSqlTest, AStalledAdministrationStatementLeavesCnpjReadsFree) {
  constexpr const char* kCnpj = "98765432000110";
  CriaBancoSQLiteLojas(dir, {{2, kCnpj, "Loja 2", "BancoB", "sqlite:" + dir}});
  folder.Write("registry.ini",
               "[SOFTWARE\\QN\\Velmora01]\ninstancia=sqlite:" + dir + "\nbanco=BancoA\n");
  struct Configuracao {
    Configuracao() {
      DatabaseSettings s;
      s.sqliteBusyTimeoutMs = 600000;  // the stalled statement waits for the lock, not a time-out
      DefineConfiguracaoBanco(s);
    }
    ~Configuracao() {
      ConnectionCache::Current().Clear();
      DefineConfiguracaoBanco(DatabaseSettings{});
    }
  } configuracao;

  // Another session holds BancoA's write lock: the administrator's update waits on it.
  SqliteConnection bloqueio;
  bloqueio.OpenFile(dir + "/BancoA.db", false);
  bloqueio.ExecuteBatch(
      "BEGIN IMMEDIATE; UPDATE PRODUTO SET DESCRICAO = 'Antes' WHERE COD_PROD = 1");
  json::object p = Params("BancoA", "update PRODUTO set DESCRICAO = 'Admin' where COD_PROD = 1");
  p["return"] = "false";
  auto admin = std::async(std::launch::async, [&] { return ::ExecSQL(*server, p); });
  // On an early return the lock goes before the statement's future is waited for.
  struct Solta {
    SqliteConnection& c;
    ~Solta() {
      try {
        if (c.InTransaction()) c.ExecuteBatch("COMMIT");
      } catch (...) {
      }
    }
  } solta{bloqueio};
  ASSERT_TRUE(WaitFor([&] {
    std::unique_lock l(conexao.TravaAuxiliar(), std::try_to_lock);
    return !l.owns_lock();
  })) << "the administration statement never started";

  auto leituras = std::async(std::launch::async, [&] {
    std::vector<std::string> r;
    for (int i = 0; i < 4; ++i)
      r.push_back(RespostaLeitura(BuscarProdutos(conexao, kCnpj, "COD_PROD", "", "")));
    return r;
  });
  const bool terminaram = leituras.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  const bool adminRodando = admin.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
  bloqueio.ExecuteBatch("COMMIT");
  EXPECT_TRUE(terminaram) << "the CNPJ reads waited for the administration statement";
  EXPECT_TRUE(adminRodando);
  for (const std::string& r : leituras.get()) EXPECT_EQ(json::parse(r).as_array().size(), 3u) << r;

  EXPECT_TRUE(admin.get().empty());
  const json::array linhas =
      ::ExecSQL(*server, Params("BancoA", "select DESCRICAO from PRODUTO where COD_PROD = 1"));
  EXPECT_EQ(linhas.at(0).at("DESCRICAO").as_string(), "Admin");
}

}  // namespace
}  // namespace padrao_test
