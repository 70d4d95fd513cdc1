// The pool of temporary connections: handles and their indices, keys, the limit, waits that
// wake as soon as the slot is free, resets while requests still use their slots, and 64 threads
// at once; each on the native SQLite backend and on the ODBC backend.
#include <atomic>
#include <future>
#include <random>
#include <set>
#include <thread>

#include "database/conexao_padrao.h"
#include "database_test.h"
#include "demo/erp_fixture.h"
#include "support/platform_skips.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::demo;

namespace {

using namespace std::chrono_literals;

class PoolTest : public SqliteBackendsTest {
 protected:
  void SetUp() override {
    SqliteBackendsTest::SetUp();
    if (IsSkipped()) return;
    CriaMatriz();
  }

  // Waits (bounded) until a log line satisfies `pred`.
  bool EsperaLinha(const std::function<bool()>& pred) {
    for (int i = 0; i < 2000 && !pred(); ++i) std::this_thread::sleep_for(5ms);
    return pred();
  }

  TConexaoPadrao m_{instalacao_, instalacao_.login};
};

TEST_P(PoolTest, IndicesStartAtZeroAndAreTheLowestFreeSlot) {
  const ConexTempHandle zero = m_.CreateConexao("");
  EXPECT_EQ(zero.Index(), 0);
  EXPECT_TRUE(log_.Has("Conexão temporária criada [0]."));
  EXPECT_EQ(m_.CreateConexao("").Index(), 1);
  EXPECT_EQ(m_.ConexTempArray().size(), 100u);
  EXPECT_EQ(m_.CreateConexao("10.0.0.1/M").Index(), 2);
  EXPECT_TRUE(log_.Has("Conexão temporária criada [2] para \"10.0.0.1/M\"."));
  EXPECT_TRUE(m_.FreeConexao(zero, ""));
  EXPECT_TRUE(log_.Has("Conexão temporária liberada [0]."));
  EXPECT_EQ(m_.CreateConexao("").Index(), 0);
}

TEST_P(PoolTest, AKeyGetsItsOpenConnectionBack) {
  const ConexTempHandle h = m_.CreateConexao("k");
  const int i = h.Index();
  ASSERT_TRUE(m_.ConectaBanco_ConexTemp("M", h));
  auto conexao = m_.ConexaoTemp(h);
  EXPECT_TRUE(m_.FreeConexao(h, "k"));
  auto slots = m_.ConexTempArray();
  EXPECT_FALSE(slots[static_cast<size_t>(i)].EmUso);
  EXPECT_EQ(slots[static_cast<size_t>(i)].Chave, "k");

  log_.Clear();
  const ConexTempHandle segunda = m_.CreateConexao("k");
  EXPECT_EQ(segunda.Index(), i);
  EXPECT_EQ(m_.ConexaoTemp(segunda), conexao);
  EXPECT_TRUE(conexao->IsOpen());
  EXPECT_TRUE(log_.Lines().empty()) << testing::PrintToString(log_.Lines());
  // The first take is over: its handle no longer reaches the slot the key's next take holds.
  EXPECT_EQ(m_.ConexaoTemp(h), nullptr);
  EXPECT_TRUE(m_.FreeConexao(h, ""));
  EXPECT_EQ(m_.ConexaoTemp(segunda), conexao);

  // Freed without the key, the bound connection is destroyed and the key forgotten.
  EXPECT_TRUE(m_.FreeConexao(segunda, ""));
  EXPECT_FALSE(conexao->IsOpen());
  EXPECT_EQ(m_.ConexTempArray()[static_cast<size_t>(i)].Chave, "");
  EXPECT_EQ(m_.ConexTempArray()[static_cast<size_t>(i)].Conexao, nullptr);
  EXPECT_EQ(m_.CreateConexao("k").Index(), 0);
  EXPECT_TRUE(log_.Has("Conexão temporária criada [0] para \"k\"."));
}

TEST_P(PoolTest, AFullPoolIsStartedOver) {
  std::vector<std::shared_ptr<ConexaoBanco>> antigas;
  for (int i = 0; i < 100; ++i) {
    const std::string key = "k" + std::to_string(i);
    const ConexTempHandle h = m_.CreateConexao(key);
    ASSERT_EQ(h.Index(), i);
    ASSERT_TRUE(m_.ConectaBanco_ConexTemp("M", h));
    antigas.push_back(m_.ConexaoTemp(h));
    m_.FreeConexao(h, key);
  }
  log_.Clear();
  EXPECT_EQ(m_.CreateConexao("nova").Index(), 0);
  EXPECT_TRUE(log_.Has("Limite de conexões temporárias atingido. Forçando reinício das conexões."));
  EXPECT_EQ(log_.WithPrefix("Conexão temporária liberada [").size(), 100u);
  for (const auto& c : antigas) EXPECT_FALSE(c->IsOpen());
  EXPECT_EQ(m_.ConexTempArray()[0].Chave, "nova");
}

// Handles that name no take of this pool: none, one freed already, one of another module, and
// one from before a reset while the pool has no slots.
TEST_P(PoolTest, HandlesThatNameNoTakeOfThisPoolAreIgnored) {
  const ConexTempHandle nenhum;
  EXPECT_EQ(nenhum.Index(), -1);
  EXPECT_TRUE(m_.FreeConexao(nenhum, ""));
  EXPECT_FALSE(m_.ConectaBanco_ConexTemp("M", nenhum));
  EXPECT_EQ(m_.ConexaoTemp(nenhum), nullptr);

  const ConexTempHandle livre = m_.CreateConexao("");
  ASSERT_TRUE(m_.FreeConexao(livre, ""));
  log_.Clear();
  EXPECT_TRUE(m_.FreeConexao(livre, ""));  // its slot is free now
  EXPECT_FALSE(m_.ConectaBanco_ConexTemp("M", livre));
  EXPECT_TRUE(log_.Lines().empty()) << testing::PrintToString(log_.Lines());

  const ConexTempHandle meu = m_.CreateConexao("k");
  TConexaoPadrao outro{instalacao_, instalacao_.login};
  const ConexTempHandle alheio = outro.CreateConexao("k");
  ASSERT_EQ(alheio.Index(), meu.Index());
  EXPECT_EQ(m_.ConexaoTemp(alheio), nullptr);
  EXPECT_FALSE(m_.ConectaBanco_ConexTemp("M", alheio));
  EXPECT_TRUE(m_.FreeConexao(alheio, ""));
  EXPECT_TRUE(m_.ConexTempArray()[static_cast<size_t>(meu.Index())].EmUso);
  EXPECT_NE(outro.ConexaoTemp(alheio), nullptr);

  ASSERT_TRUE(m_.Resetar_ConexTemp());
  ASSERT_TRUE(m_.ConexTempArray().empty());  // the handle's index is outside the pool now
  EXPECT_EQ(m_.ConexaoTemp(meu), nullptr);
  EXPECT_FALSE(m_.ConectaBanco_ConexTemp("M", meu));
  EXPECT_TRUE(m_.FreeConexao(meu, "k"));
  EXPECT_TRUE(m_.ConexTempArray().empty());
}

TEST_P(PoolTest, ASecondRequestWithTheSameKeyWakesWhenTheFirstFrees) {
  m_.DefinePassoEspera(60s);  // a missed wake-up would hold the test for a minute
  const ConexTempHandle i = m_.CreateConexao("k");
  auto segundo = std::async(std::launch::async, [this] { return m_.CreateConexao("k"); });
  EXPECT_EQ(segundo.wait_for(50ms), std::future_status::timeout);
  m_.FreeConexao(i, "k");
  ASSERT_EQ(segundo.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(segundo.get().Index(), i.Index());
}

TEST_P(PoolTest, AWaitPastTheTenthStepIsLogged) {
  m_.DefinePassoEspera(5ms);
  const ConexTempHandle i = m_.CreateConexao("k");
  auto segundo = std::async(std::launch::async, [this] { return m_.CreateConexao("k"); });
  const std::string linha =
      "A conexão temporária requisitada [" + std::to_string(i.Index()) + "] ainda está em uso.";
  EXPECT_TRUE(EsperaLinha([&] { return log_.Count(linha) >= 2; }));
  m_.FreeConexao(i, "k");
  EXPECT_EQ(segundo.get().Index(), i.Index());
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
  EXPECT_EQ(m_.CreateConexao("").Index(), -1);
  EXPECT_TRUE(log_.Has("Múltiplas requisições de conexão. Formando fila..."));
  EXPECT_TRUE(log_.Has("Erro ao criar conexão temporária: Timeout ao criar conexão."));
  // A queued caller gets its slot as soon as the allocation ends.
  m_.DefinePassoEspera(60s);
  auto fila = std::async(std::launch::async, [this] { return m_.CreateConexao(""); });
  EXPECT_TRUE(EsperaLinha(
      [&] { return log_.Count("Múltiplas requisições de conexão. Formando fila...") >= 2; }));
  solta.set_value();
  EXPECT_EQ(alocador.get().Index(), 0);
  ASSERT_EQ(fila.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(fila.get().Index(), 1);
}

TEST_P(PoolTest, AResetNeverHandsARequestsSlotToAStaleHandle) {
  const ConexTempHandle a = m_.CreateConexao("");
  ASSERT_TRUE(m_.ConectaBanco_ConexTemp("M", a));
  std::shared_ptr<ConexaoBanco> minha = m_.ConexaoTemp(a);

  EXPECT_TRUE(m_.Resetar_ConexTemp());
  EXPECT_TRUE(m_.ConexTempArray().empty());
  // The request still holds its connection: it is not closed under it.
  EXPECT_TRUE(minha->IsOpen());
  EXPECT_EQ(
      boost::json::serialize(m_.GerarJSONTable("select COD_LOJA from LOJA", true, minha.get())),
      R"([{"COD_LOJA":"1"}])");

  // Another request now gets the same index.
  ConexTempHandle outro;
  std::shared_ptr<ConexaoBanco> dele;
  std::thread([&] {
    outro = m_.CreateConexao("");
    dele = m_.ConexaoTemp(outro);
  }).join();
  ASSERT_EQ(outro.Index(), a.Index());

  // The stale handle reaches neither the new slot nor its connection...
  EXPECT_EQ(m_.ConexaoTemp(a), nullptr);
  EXPECT_FALSE(m_.ConectaBanco_ConexTemp("M", a));
  EXPECT_TRUE(m_.FreeConexao(a, ""));
  auto slot = m_.ConexTempArray()[static_cast<size_t>(a.Index())];
  EXPECT_TRUE(slot.EmUso);
  EXPECT_EQ(slot.Conexao, dele);
  // ...and its own detached connection is closed now.
  EXPECT_FALSE(minha->IsOpen());
}

// A handle is a value: one thread takes the slot, another uses it, a third frees it, and a reset
// in between is still recognised on the thread that frees.
TEST_P(PoolTest, AHandleMayBeUsedAndFreedOnOtherThreads) {
  ConexTempHandle h;
  std::thread([&] { h = m_.CreateConexao(""); }).join();
  std::shared_ptr<ConexaoBanco> conexao;
  std::thread([&] {
    ASSERT_TRUE(m_.ConectaBanco_ConexTemp("M", h));
    conexao = m_.ConexaoTemp(h);
  }).join();
  ASSERT_NE(conexao, nullptr);
  bool liberou = false;
  std::thread([&] { liberou = m_.FreeConexao(h, ""); }).join();
  EXPECT_TRUE(liberou);
  EXPECT_FALSE(conexao->IsOpen());
  EXPECT_TRUE(log_.Has("Conexão temporária liberada [" + std::to_string(h.Index()) + "]."));

  // Taken here, detached by a reset, then the same index taken by another request: the old
  // handle freed on a third thread closes only its own connection.
  const ConexTempHandle velho = m_.CreateConexao("");
  ASSERT_TRUE(m_.ConectaBanco_ConexTemp("M", velho));
  auto velha = m_.ConexaoTemp(velho);
  ASSERT_TRUE(m_.Resetar_ConexTemp());
  const ConexTempHandle novo = m_.CreateConexao("");
  ASSERT_EQ(novo.Index(), velho.Index());
  std::thread([&] { m_.FreeConexao(velho, ""); }).join();
  EXPECT_FALSE(velha->IsOpen());
  EXPECT_NE(m_.ConexaoTemp(novo), nullptr);
  EXPECT_TRUE(m_.ConexTempArray()[static_cast<size_t>(novo.Index())].EmUso);
}

// 64 threads take, use and give back connections, with and without keys, while another thread
// resets the pool now and then. No slot or session is ever used by two requests at once.
TEST_P(PoolTest, SixtyFourThreadsWithResetsInBetween) {
  VELMORA_SKIP_ON_WINDOWS(
      "under Wine a connection takes longer to open than the 3 ms between resets");
  m_.DefinePassoEspera(2ms);
  instalacao_.LogExtenso = false;  // keep the log small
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
  // A reset after every 96 uses: each one logs the pool's sessions out, so the takes it cuts off
  // must log in again, and a cadence by the clock would measure the logins rather than the pool.
  std::thread resetador([&] {
    while (!fim) {
      m_.Resetar_ConexTemp();
      const int ate = usos.load() + 96;
      while (!fim && usos.load() < ate) std::this_thread::sleep_for(1ms);
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 64; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(static_cast<unsigned>(t));
      for (int n = 0; n < 60; ++n) {
        const int r = static_cast<int>(rng() % 20);
        const std::string key = r < 12 ? "cliente" + std::to_string(r) + "/M" : "";
        const ConexTempHandle id = m_.CreateConexao(key);
        if (!id) {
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
