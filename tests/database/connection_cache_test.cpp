// Physical sessions below the pool: a slot freed without a key hands its session to the idle
// cache, and the next slot for the same definition takes it instead of logging in again. Run on
// the native SQLite backend and on the ODBC backend.
#include <sqlite3.h>

#include "database/connection_cache.h"
#include "database/conexao_padrao.h"
#include "database/sqlite_connection.h"
#include "database_test.h"
#include "support/manual_steady_clock.h"
#include "demo/erp_fixture.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::demo;

namespace {

class CacheTest : public SqliteBackendsTest {
 protected:
  void SetUp() override {
    SqliteBackendsTest::SetUp();
    if (IsSkipped()) return;
    CriaMatriz();
    CriaBancoSQLiteERP(Pasta(), "BancoAux", 3);
  }
  // Takes a slot, connects it to `banco`, returns its handle and session.
  std::pair<ConexTempHandle, const Connection*> Conecta(const std::string& banco,
                                                        const std::string& key = "") {
    const ConexTempHandle id = m_.CreateConexao(key);
    EXPECT_TRUE(m_.ConectaBanco_ConexTemp(banco, id));
    return {id, m_.ConexaoTemp(id)->Session()};
  }
  TConexaoPadrao m_{instalacao_, instalacao_.login};
};

TEST_P(CacheTest, ASlotFreedWithoutKeyLeavesItsSessionForTheNextSlot) {
  auto [a, sessao] = Conecta("M");
  m_.FreeConexao(a, "");
  EXPECT_EQ(ConnectionCache::Current().IdleCount(), 1u);
  const uint64_t reusos = ConnectionCache::Current().ReuseCount();

  auto [b, outra] = Conecta("M");
  EXPECT_EQ(outra, sessao);
  EXPECT_EQ(ConnectionCache::Current().ReuseCount(), reusos + 1);
  EXPECT_EQ(ConnectionCache::Current().IdleCount(), 0u);

  // Another database never gets it.
  m_.FreeConexao(b, "");
  auto [c, aux] = Conecta("BancoAux");
  EXPECT_NE(aux, sessao);
  m_.FreeConexao(c, "");
}

// After a burst the idle sessions hand back the pages their engine cached while serving it.
TEST_P(CacheTest, IdleSessionsHandBackTheirPageCache) {
  if (GetParam() != Backend::SQLite) GTEST_SKIP() << "the page cache is the embedded engine's";
  auto [a, sessao] = Conecta("M");
  {
    auto q = m_.ConexaoTemp(a)->OpenQuery("select * from PRODUTO");
    while (q->Next()) {
    }
  }
  m_.FreeConexao(a, "");
  const auto* sqlite = dynamic_cast<const SqliteConnection*>(sessao);
  ASSERT_NE(sqlite, nullptr);
  const auto cached = [&] {
    int current = 0, highest = 0;
    sqlite3_db_status(sqlite->Handle(), SQLITE_DBSTATUS_CACHE_USED, &current, &highest, 0);
    return current;
  };
  const int before = cached();
  ConnectionCache::Current().ReleaseMemory();
  EXPECT_LT(cached(), before);
}

TEST_P(CacheTest, AKeyedSlotKeepsItsSession) {
  auto [a, sessao] = Conecta("M", "k");
  m_.FreeConexao(a, "k");
  EXPECT_EQ(ConnectionCache::Current().IdleCount(), 0u);
  EXPECT_EQ(m_.ConexaoTemp(m_.CreateConexao("k"))->Session(), sessao);
}

TEST_P(CacheTest, ASessionIsResetBeforeReuse) {
  auto [a, sessao] = Conecta("M");
  auto c = m_.ConexaoTemp(a);
  c->StartTransaction();
  c->ExecuteBatch("delete from PRODUTO");
  m_.FreeConexao(a, "");  // an open transaction is rolled back, never inherited

  auto [b, outra] = Conecta("M");
  EXPECT_EQ(outra, sessao);
  auto d = m_.ConexaoTemp(b);
  EXPECT_FALSE(d->InTransaction());
  EXPECT_EQ(
      boost::json::serialize(m_.GerarJSONTable("select count(*) as n from PRODUTO", true, d.get())),
      R"([{"n":"3"}])");
}

TEST_P(CacheTest, ASessionWithAnOpenQueryIsNotReused) {
  const ConexTempHandle a = Conecta("M").first;
  auto query = m_.ConexaoTemp(a)->OpenQuery("select COD_PROD from PRODUTO");
  ASSERT_TRUE(query->Next());
  m_.FreeConexao(a, "");
  // The session is not parked, so the next slot logs in anew. (Comparing session addresses
  // would not show it: the new session may be allocated where the released one was.)
  EXPECT_EQ(ConnectionCache::Current().IdleCount(), 0u);
  const uint64_t reusos = ConnectionCache::Current().ReuseCount();
  Conecta("M");
  EXPECT_EQ(ConnectionCache::Current().ReuseCount(), reusos);
  // The query still reads its rows.
  EXPECT_TRUE(query->Next());
  EXPECT_EQ(query->AsInt64(0), 2);
}

// A statement that failed on a database error: the session is logged out, whether its slot is
// freed without a key or stays bound to one, and the key's next take connects afresh.
TEST_P(CacheTest, ASessionWhoseStatementFailedIsNotUsedAgain) {
  const struct {
    const char* key;
    bool query;  // the failure opening a query, else running a batch
  } casos[] = {{"", false}, {"", true}, {"k", false}, {"k", true}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::string(caso.key) + (caso.query ? " query" : " batch"));
    const ConexTempHandle a = Conecta("M", caso.key).first;
    auto c = m_.ConexaoTemp(a);
    if (caso.query) {
      EXPECT_THROW(c->OpenQuery("select * from TABELA_AUSENTE"), DatabaseError);
    } else {
      EXPECT_THROW(c->ExecuteBatch("insert into TABELA_AUSENTE values (1)"), DatabaseError);
    }
    m_.FreeConexao(a, caso.key);
    EXPECT_EQ(ConnectionCache::Current().IdleCount(), 0u);
    EXPECT_FALSE(c->IsOpen());

    const ConexTempHandle b = m_.CreateConexao(caso.key);
    if (*caso.key) {
      EXPECT_EQ(b.Index(), a.Index());  // still the key's slot
    }
    ASSERT_TRUE(m_.ConectaBanco_ConexTemp("M", b));
    EXPECT_EQ(boost::json::serialize(m_.GerarJSONTable("select count(*) as n from PRODUTO", true,
                                                       m_.ConexaoTemp(b).get())),
              R"([{"n":"3"}])");
    m_.FreeConexao(b, "");
    ConnectionCache::Current().Clear();
  }
}

// The reset closes the idle sessions of the databases the pool connected (none of them is then
// served again), and leaves alone those that other connections parked.
TEST_P(CacheTest, AResetClosesTheIdleSessionsOfThePoolsDatabases) {
  CriaBancoSQLiteERP(Pasta(), "BancoOutro", 1);
  ConexaoBanco outra;
  ASSERT_TRUE(m_.ConectaBanco(instalacao_.Instancia, "BancoOutro", "VelmoraAdm", "segredo", "MSSQL",
                              &outra));
  outra.Close();
  m_.FreeConexao(Conecta("BancoAux", "k").first, "k");  // bound, kept in its slot
  m_.FreeConexao(Conecta("M").first, "");
  m_.FreeConexao(Conecta("BancoAux").first, "");
  ASSERT_EQ(ConnectionCache::Current().IdleCount(), 3u);

  ASSERT_TRUE(m_.Resetar_ConexTemp());
  EXPECT_EQ(ConnectionCache::Current().IdleCount(), 1u);
  EXPECT_NE(ConnectionCache::Current().Take(outra.Definition()), nullptr);
  const uint64_t reusos = ConnectionCache::Current().ReuseCount();
  m_.FreeConexao(Conecta("M").first, "");
  EXPECT_EQ(ConnectionCache::Current().ReuseCount(), reusos);
}

TEST_P(CacheTest, TheCacheIsBounded) {
  DatabaseSettings s;
  s.idleConnectionsPerDefinition = 2;
  s.idleConnectionsTotal = 3;
  DefineConfiguracaoBanco(s);
  std::vector<ConexTempHandle> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(Conecta("M").first);
  for (int i = 0; i < 3; ++i) ids.push_back(Conecta("BancoAux").first);
  for (const ConexTempHandle& id : ids) m_.FreeConexao(id, "");
  EXPECT_EQ(ConnectionCache::Current().IdleCount(), 3u);

  s.idleConnectionSeconds = 0;  // expired at once
  DefineConfiguracaoBanco(s);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  {
    ScopedLock trava(m_.TravaConexoes());
    EXPECT_EQ(ConnectionCache::Current().Take(m_.FDConexaoMatriz().Definition()), nullptr);
  }
  auto [id, sessao] = Conecta("M");
  EXPECT_NE(sessao, nullptr);
  EXPECT_EQ(ConnectionCache::Current().IdleCount(), 0u);
  m_.FreeConexao(id, "");
}

INSTANTIATE_TEST_SUITE_P(Backends, CacheTest, SqliteBackends(), BackendName);

// A session that counts how it is made ready for its next user.
class SessaoContada final : public Connection {
 public:
  void Open(const std::string&) override {}
  void Close() override {}
  bool IsOpen() const override { return true; }
  const std::string& Definition() const override { return definicao_; }
  SqlDialect Dialect() const override { return SqlDialect::TSql; }
  void ExecuteBatch(std::string_view, const Params&) override {}
  std::unique_ptr<Query> OpenQuery(std::string_view, const Params&) override {
    return MakeEmptyQuery();
  }
  void StartTransaction() override {}
  void Commit() override {}
  void Rollback() override {}
  bool InTransaction() const override { return false; }
  bool ResetState() override { return ++resets, true; }
  bool EndUse() override { return ++fins, true; }

  int resets = 0;  // full resets (on SQL Server: rollback and SET DATEFORMAT)
  int fins = 0;    // ends of use
 private:
  std::string definicao_ = "Database=Contada;Server=mssql01;DriverID=MSSQL";
};

// Between two users a kept session is reset once, right before the second takes it; parking
// it only ends the first user's use.
TEST_F(DatabaseTest, AKeptSessionIsResetOnceBetweenTwoUsers) {
  auto propria = std::make_unique<SessaoContada>();
  SessaoContada* sessao = propria.get();
  const std::string definicao = sessao->Definition();
  ConnectionCache::Current().Park(std::move(propria));
  EXPECT_EQ(sessao->fins, 1);
  EXPECT_EQ(sessao->resets, 0);

  std::unique_ptr<Connection> devolvida = ConnectionCache::Current().Take(definicao);
  ASSERT_EQ(devolvida.get(), sessao);
  EXPECT_EQ(sessao->resets, 1);
  EXPECT_EQ(sessao->fins, 1);
}

// A kept session lives for the configured idle time from its last parking, and not longer.
TEST_F(DatabaseTest, AKeptSessionExpiresAfterTheIdleTime) {
  ManualSteadyClock clock;
  DatabaseSettings s;
  s.idleConnectionSeconds = 300;
  DefineConfiguracaoBanco(s);
  auto propria = std::make_unique<SessaoContada>();
  SessaoContada* sessao = propria.get();
  const std::string definicao = sessao->Definition();
  ConnectionCache& cache = ConnectionCache::Current();

  cache.Park(std::move(propria));
  clock.Advance(std::chrono::seconds(300));
  std::unique_ptr<Connection> devolvida = cache.Take(definicao);
  ASSERT_EQ(devolvida.get(), sessao);

  // 599 s after the first parking, 299 s after the second.
  cache.Park(std::move(devolvida));
  clock.Advance(std::chrono::seconds(299));
  devolvida = cache.Take(definicao);
  ASSERT_EQ(devolvida.get(), sessao);

  cache.Park(std::move(devolvida));
  clock.Advance(std::chrono::seconds(301));
  EXPECT_EQ(cache.Take(definicao), nullptr);
  EXPECT_EQ(cache.IdleCount(), 0u);
}

}  // namespace
