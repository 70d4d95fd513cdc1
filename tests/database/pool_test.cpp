// The pool of temporary connections: indices, keys, the limit, waits that wake as soon as the
// slot is free, resets while requests still use their slots, and 64 threads at once; each on
// the native SQLite backend and on the ODBC backend.
#include <atomic>
#include <future>
#include <random>
#include <set>
#include <thread>

#include "database/conexao_padrao.h"
#include "demo/erp_fixture.h"
#include "database_test.h"

namespace {

using namespace std::chrono_literals;

class PoolTest : public SqliteBackendsTest {
 protected:
  void SetUp() override {
    SqliteBackendsTest::SetUp();
    CriaMatriz();
  }

  // Waits (bounded) until a log line satisfies `pred`.
  bool EsperaLinha(const std::function<bool()>& pred) {
    for (int i = 0; i < 2000 && !pred(); ++i) std::this_thread::sleep_for(5ms);
    return pred();
  }

  TConexaoPadrao m_;
};

TEST_P(PoolTest, IndicesStartAtZeroAndAreTheLowestFreeSlot) {
  EXPECT_EQ(m_.CreateConexao(""), 0);
  EXPECT_TRUE(log_.Has("Conexão temporária criada [0]."));
  EXPECT_EQ(m_.CreateConexao(""), 1);
  EXPECT_EQ(m_.ConexTempArray().size(), 100u);
  EXPECT_EQ(m_.CreateConexao("10.0.0.1/M"), 2);
  EXPECT_TRUE(log_.Has("Conexão temporária criada [2] para \"10.0.0.1/M\"."));
  EXPECT_TRUE(m_.FreeConexao(0, ""));
  EXPECT_TRUE(log_.Has("Conexão temporária liberada [0]."));
  EXPECT_EQ(m_.CreateConexao(""), 0);
}

TEST_P(PoolTest, AKeyGetsItsOpenConnectionBack) {
  const int i = m_.CreateConexao("k");
  ASSERT_TRUE(m_.ConectaBanco_ConexTemp("M", i));
  auto conexao = m_.ConexaoTemp(i);
  EXPECT_TRUE(m_.FreeConexao(i, "k"));
  auto slots = m_.ConexTempArray();
  EXPECT_FALSE(slots[static_cast<size_t>(i)].EmUso);
  EXPECT_EQ(slots[static_cast<size_t>(i)].Chave, "k");

  log_.Clear();
  EXPECT_EQ(m_.CreateConexao("k"), i);
  EXPECT_EQ(m_.ConexaoTemp(i), conexao);
  EXPECT_TRUE(conexao->IsOpen());
  EXPECT_TRUE(log_.Lines().empty()) << testing::PrintToString(log_.Lines());

  // Freed without the key, the bound connection is destroyed and the key forgotten.
  EXPECT_TRUE(m_.FreeConexao(i, ""));
  EXPECT_FALSE(conexao->IsOpen());
  EXPECT_EQ(m_.ConexTempArray()[static_cast<size_t>(i)].Chave, "");
  EXPECT_EQ(m_.ConexTempArray()[static_cast<size_t>(i)].Conexao, nullptr);
  EXPECT_EQ(m_.CreateConexao("k"), 0);
  EXPECT_TRUE(log_.Has("Conexão temporária criada [0] para \"k\"."));
}

TEST_P(PoolTest, AFullPoolIsStartedOver) {
  std::vector<std::shared_ptr<ConexaoBanco>> antigas;
  for (int i = 0; i < 100; ++i) {
    const std::string key = "k" + std::to_string(i);
    ASSERT_EQ(m_.CreateConexao(key), i);
    ASSERT_TRUE(m_.ConectaBanco_ConexTemp("M", i));
    antigas.push_back(m_.ConexaoTemp(i));
    m_.FreeConexao(i, key);
  }
  log_.Clear();
  EXPECT_EQ(m_.CreateConexao("nova"), 0);
  EXPECT_TRUE(log_.Has("Limite de conexões temporárias atingido. Forçando reinício das conexões."));
  EXPECT_EQ(log_.WithPrefix("Conexão temporária liberada [").size(), 100u);
  for (const auto& c : antigas) EXPECT_FALSE(c->IsOpen());
  EXPECT_EQ(m_.ConexTempArray()[0].Chave, "nova");
}

TEST_P(PoolTest, IndicesOutsideThePoolAreIgnored) {
  EXPECT_TRUE(m_.FreeConexao(-1, ""));
  EXPECT_TRUE(m_.FreeConexao(150, "k"));
  EXPECT_FALSE(m_.ConectaBanco_ConexTemp("M", 150));
  EXPECT_EQ(m_.ConexaoTemp(-1), nullptr);
  EXPECT_TRUE(m_.FreeConexao(5, ""));  // a free slot
}

TEST_P(PoolTest, ASecondRequestWithTheSameKeyWakesWhenTheFirstFrees) {
  m_.DefinePassoEspera(60s);  // a missed wake-up would hold the test for a minute
  const int i = m_.CreateConexao("k");
  auto segundo = std::async(std::launch::async, [this] { return m_.CreateConexao("k"); });
  EXPECT_EQ(segundo.wait_for(50ms), std::future_status::timeout);
  m_.FreeConexao(i, "k");
  ASSERT_EQ(segundo.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(segundo.get(), i);
}

TEST_P(PoolTest, AWaitPastTheTenthStepIsLogged) {
  m_.DefinePassoEspera(5ms);
  const int i = m_.CreateConexao("k");
  auto segundo = std::async(std::launch::async, [this] { return m_.CreateConexao("k"); });
  const std::string linha = "A conexão temporária requisitada [" + std::to_string(i) +
                            "] ainda está em uso.";
  EXPECT_TRUE(EsperaLinha([&] { return log_.Count(linha) >= 2; }));
  m_.FreeConexao(i, "k");
  EXPECT_EQ(segundo.get(), i);
}

TEST_P(PoolTest, CallersQueueBehindAnAllocationAndGiveUpAfterTheBound) {
  m_.DefinePassoEspera(10ms);
  for (int i = 0; i < 100; ++i) m_.CreateConexao("k" + std::to_string(i));
  // The caller that meets the full pool restarts it while the others queue; hold it there.
  std::promise<void> solta;
  std::shared_future<void> soltaF = solta.get_future().share();
  std::atomic<bool> segurando{false};
  log_.onLine = [&](const std::string& l) {
    if (l.rfind("Limite de conexões temporárias", 0) == 0) {
      segurando = true;
      soltaF.wait();
    }
  };
  auto alocador = std::async(std::launch::async, [this] { return m_.CreateConexao("novo"); });
  ASSERT_TRUE(EsperaLinha([&] { return segurando.load(); }));
  EXPECT_TRUE(m_.WaitConexTemp());
  // 11 steps of 10 ms pass without the allocation finishing: the queued caller gives up.
  EXPECT_EQ(m_.CreateConexao(""), -1);
  EXPECT_TRUE(log_.Has("Múltiplas requisições de conexão. Formando fila..."));
  EXPECT_TRUE(log_.Has("Erro ao criar conexão temporária: Timeout ao criar conexão."));
  // A queued caller gets its slot as soon as the allocation ends.
  m_.DefinePassoEspera(60s);
  auto fila = std::async(std::launch::async, [this] { return m_.CreateConexao(""); });
  EXPECT_TRUE(EsperaLinha([&] {
    return log_.Count("Múltiplas requisições de conexão. Formando fila...") >= 2;
  }));
  solta.set_value();
  EXPECT_EQ(alocador.get(), 0);
  ASSERT_EQ(fila.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(fila.get(), 1);
}

TEST_P(PoolTest, AResetNeverHandsARequestsSlotToAStaleIndex) {
  const int a = m_.CreateConexao("");
  ASSERT_TRUE(m_.ConectaBanco_ConexTemp("M", a));
  std::shared_ptr<ConexaoBanco> minha = m_.ConexaoTemp(a);

  EXPECT_TRUE(m_.Resetar_ConexTemp());
  EXPECT_TRUE(m_.ConexTempArray().empty());
  // The request still holds its connection: it is not closed under it.
  EXPECT_TRUE(minha->IsOpen());
  EXPECT_EQ(boost::json::serialize(m_.GerarJSONTable("select COD_LOJA from LOJA", true, minha.get())),
            R"([{"COD_LOJA":"1"}])");

  // Another request now gets the same index.
  int outro = -1;
  std::shared_ptr<ConexaoBanco> dele;
  std::thread([&] {
    outro = m_.CreateConexao("");
    dele = m_.ConexaoTemp(outro);
  }).join();
  ASSERT_EQ(outro, a);

  // The stale index reaches neither the new slot nor its connection...
  EXPECT_EQ(m_.ConexaoTemp(a), nullptr);
  EXPECT_FALSE(m_.ConectaBanco_ConexTemp("M", a));
  EXPECT_TRUE(m_.FreeConexao(a, ""));
  auto slot = m_.ConexTempArray()[static_cast<size_t>(a)];
  EXPECT_TRUE(slot.EmUso);
  EXPECT_EQ(slot.Conexao, dele);
  // ...and its own detached connection is closed now.
  EXPECT_FALSE(minha->IsOpen());
}

// 64 threads take, use and give back connections, with and without keys, while another thread
// resets the pool now and then. No slot or session is ever used by two requests at once.
TEST_P(PoolTest, SixtyFourThreadsWithResetsInBetween) {
  m_.DefinePassoEspera(2ms);
  ServerInfo.LogExtenso = false;  // keep the log small
  std::mutex mutex;
  std::set<const void*> emUso;
  std::atomic<int> erros{0}, usos{0}, semConexao{0};
  auto toma = [&](const void* p) {
    std::lock_guard lock(mutex);
    if (!emUso.insert(p).second) ++erros;
  };
  auto devolve = [&](const void* p) {
    std::lock_guard lock(mutex);
    emUso.erase(p);
  };
  std::atomic<bool> fim{false};
  std::thread resetador([&] {
    while (!fim) {
      m_.Resetar_ConexTemp();
      std::this_thread::sleep_for(3ms);
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 64; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(static_cast<unsigned>(t));
      for (int n = 0; n < 60; ++n) {
        const int r = static_cast<int>(rng() % 20);
        const std::string key = r < 12 ? "cliente" + std::to_string(r) + "/M" : "";
        const int id = m_.CreateConexao(key);
        if (id < 0) {
          ++semConexao;
          continue;
        }
        if (m_.ConectaBanco_ConexTemp("M", id)) {
          if (auto c = m_.ConexaoTemp(id)) {
            toma(c.get());
            toma(c->Session());
            try {
              auto rows = m_.GerarJSONTable("select count(*) as n from PRODUTO", true, c.get());
              if (rows.size() != 1 || rows[0].at("n") != "3") ++erros;
              ++usos;
            } catch (...) {
              ++erros;
            }
            devolve(c->Session());
            devolve(c.get());
          }
        }
        m_.FreeConexao(id, key);
      }
    });
  }
  for (auto& th : threads) th.join();
  fim = true;
  resetador.join();
  EXPECT_EQ(erros.load(), 0);
  EXPECT_GT(usos.load(), 64 * 60 / 2);
  EXPECT_EQ(semConexao.load(), 0);
  EXPECT_TRUE(m_.Resetar_ConexTemp());
}

INSTANTIATE_TEST_SUITE_P(Backends, PoolTest, SqliteBackends(), BackendName);

}  // namespace
