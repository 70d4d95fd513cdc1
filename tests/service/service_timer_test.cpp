// The service timer's cadence: cycles every Tempo ticks, version reports at most once per
// LiveInterval seconds, web methods only while enabled, and the memory guard on every tick.
#include "service/service_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "central/rest_padrao.h"
#include "central/web_methods.h"
#include "core/app_folder.h"
#include "core/clock.h"
#include "core/server_info.h"
#include "database/conexao_padrao.h"
#include "database/database_test.h"
#include "service/main_loop.h"
#include "support/fake_central.h"
#include "util/datetime.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::central;
using namespace velmora::demo;
using namespace velmora::service;

namespace {

class Contador : public WebMethodDispatcher {
 public:
  void ProcessaWebMethods() override { ++chamadas; }
  int chamadas = 0;
};

std::atomic<TDateTime> g_agora{0};

class ServiceTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApplicationFolder(pasta_.str());
    central_.pointAt(rest_);
    instalacao_.CNPJ = "12345678000190";
    instalacao_.SiglaApp = "S01";
    instalacao_.VerApp = 1001;
    instalacao_.LogExtenso = true;
    instalacao_.Weblog = true;
    SetWebLogSink(&log_);
    timer_.WebSchedule.Tempo = 60;
    timer_.WebSchedule.LiveInterval = 3600;
    timer_.WebSchedule.LastVersionPost = 0;
    timer_.WebSchedule.UsarWebMethods = false;
    g_agora = EncodeDate(2026, 12, 16) + 0.5;
    SetNowProvider([] { return g_agora.load(); });
    timer_.MedeMemoria = [this] { return memoria_; };
    timer_.LiberaMemoria = [this] { ++liberacoes_; };
    // As the start-up leaves it: the first tick starts a cycle.
    timer_.CONTADOR_WEBMETHODS = timer_.WebSchedule.Tempo.load();
    timer_.Enabled = true;
  }
  // n ticks, one second apart.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      g_agora = g_agora.load() + 1.0 / 86400.0;
      timer_.tmServiceTimer();
      ASSERT_TRUE(timer_.Enabled.load());
    }
  }
  size_t Versoes() const { return central_.count("postVersaoAppCliente"); }

  ScopedTempFolder pasta_;
  LogCapture log_;
  ContextGuard guard_;
  TestInstallation instalacao_;
  FakeCentral central_;
  TRestPadrao rest_{instalacao_};
  Contador despacho_;
  TServiceTimer timer_{rest_, despacho_, instalacao_};
  uint32_t memoria_ = 100;
  int liberacoes_ = 0;
};

TEST_F(ServiceTimerTest, FirstTickReportsTheVersionThenCyclesComeEveryTempoTicks) {
  Ticks(1);
  ASSERT_EQ(Versoes(), 1u);
  const auto r = central_.last("postVersaoAppCliente");
  EXPECT_EQ(r.par(1), "12345678000190");
  EXPECT_EQ(r.par(4), "1001");
  EXPECT_EQ(despacho_.chamadas, 0);  // web methods off
  EXPECT_EQ(timer_.CONTADOR_WEBMETHODS.load(), 0);

  timer_.WebSchedule.UsarWebMethods = true;
  Ticks(59);
  EXPECT_EQ(despacho_.chamadas, 0);
  Ticks(1);  // the 60th tick after the first cycle
  EXPECT_EQ(despacho_.chamadas, 1);
  EXPECT_EQ(Versoes(), 1u);  // an hour has not passed
}

TEST_F(ServiceTimerTest, VersionReportsFollowLiveInterval) {
  struct Caso {
    int tempo, liveInterval, ticks;
    size_t versoes;
  } casos[] = {
      {1, 3600, 120, 1},  // a cycle every tick, still one report per hour
      {1, 0, 5, 5},       // LiveInterval 0: every cycle reports
      {1, 10, 25, 3},     // ticks 1, 12, 23: more than 10 whole seconds apart
      {10, 30, 100, 3},   // cycles on ticks 1, 11, 21...; reports on 1, 41, 81
  };
  for (const auto& c : casos) {
    central_.clearRequests();
    timer_.WebSchedule.Tempo = c.tempo;
    timer_.WebSchedule.LiveInterval = c.liveInterval;
    timer_.WebSchedule.LastVersionPost = 0;
    timer_.CONTADOR_WEBMETHODS = c.tempo;
    Ticks(c.ticks);
    EXPECT_EQ(Versoes(), c.versoes) << c.tempo << "/" << c.liveInterval;
  }
}

TEST_F(ServiceTimerTest, ASmallerTempoTakesEffectAtTheNextTick) {
  timer_.WebSchedule.UsarWebMethods = true;
  Ticks(1);
  Ticks(5);
  EXPECT_EQ(despacho_.chamadas, 1);
  timer_.WebSchedule.Tempo = 3;  // the counter (5) is already past it
  Ticks(1);
  EXPECT_EQ(despacho_.chamadas, 2);
}

TEST_F(ServiceTimerTest, CentralDownDoesNotStopTheTimer) {
  central_.setDefault(FakeCentral::Reply::Close());
  timer_.WebSchedule.UsarWebMethods = true;
  Ticks(1);
  EXPECT_EQ(despacho_.chamadas, 1);
  EXPECT_TRUE(timer_.Enabled.load());
}

TEST_F(ServiceTimerTest, MemoryGuardTrimsAboveTheLimitOnEveryTick) {
  memoria_ = 500;
  Ticks(3);
  EXPECT_EQ(liberacoes_, 0);
  memoria_ = 501;
  Ticks(3);
  EXPECT_EQ(liberacoes_, 3);
  EXPECT_EQ(log_.Count("Liberando memória..."), 3u);
  memoria_ = 0;  // no process carries the title
  Ticks(1);
  EXPECT_EQ(liberacoes_, 3);
  instalacao_.MaxMemory = -1;  // a negative limit is always exceeded
  Ticks(1);
  EXPECT_EQ(liberacoes_, 4);
}

// The real dispatcher: it polls the central service only on cycles and only while enabled.
TEST_F(ServiceTimerTest, TheDispatcherPollsOnlyOnCyclesWhileWebMethodsAreOn) {
  class SemComandos : public ContextoWebMethods {
   public:
    std::string ExecutaComando(const std::string&) override { return {}; }
    std::vector<std::string> ArquivosReservados() const override { return {}; }
    TWebSchedule& AgendaWeb() override { return *agenda; }
    std::string TextoConfiguracao() override { return {}; }
    TWebSchedule* agenda = nullptr;
  } contexto;
  TConexaoPadrao conexao{instalacao_, instalacao_.login};
  TWebMethods despacho(rest_, conexao, contexto);
  TServiceTimer timer(rest_, despacho, instalacao_);
  contexto.agenda = &timer.WebSchedule;  // as the service hands the timer's to the container
  timer.MedeMemoria = [] { return 0u; };
  central_.answer("getwebmethods",
                  FakeCentral::Reply::Rows({boost::json::object{{"id", "1"},
                                                                {"comando", "CONFIGWEB"},
                                                                {"parametros", "5"},
                                                                {"cnpj", "12345678000190"}}}));
  timer.WebSchedule.Tempo = 3;
  timer.CONTADOR_WEBMETHODS = 3;
  timer.Enabled = true;
  for (int i = 0; i < 6; ++i) timer.tmServiceTimer();
  EXPECT_EQ(central_.count("getwebmethods"), 0u);  // off: cycles came, no poll

  timer.WebSchedule.UsarWebMethods = true;
  timer.CONTADOR_WEBMETHODS = 0;
  for (int i = 0; i < 2; ++i) timer.tmServiceTimer();
  EXPECT_EQ(central_.count("getwebmethods"), 0u);  // not a cycle yet
  timer.tmServiceTimer();
  EXPECT_EQ(central_.count("getwebmethods"), 1u);
  EXPECT_EQ(central_.count("postwebmethods"), 1u);
  EXPECT_EQ(timer.WebSchedule.Tempo.load(), 5);  // CONFIGWEB ran on the timer's thread
  EXPECT_TRUE(timer.Enabled.load());
}

TEST_F(ServiceTimerTest, ADisabledTimerStaysDisabledAfterATick) {
  timer_.Enabled = false;
  timer_.tmServiceTimer();
  EXPECT_FALSE(timer_.Enabled.load());
}

// Cycles on the main loop, against a central service that answers the version report in 0.6 s
// while the server timer beside it makes a slow central call on every other tick: each timer
// is re-armed when its tick ends, so no cycle follows the last early and, with LiveInterval 0,
// every cycle reports the version.
TEST_F(ServiceTimerTest, OnTheMainLoopCyclesAreTempoApartAndEachReportsWithLiveIntervalZero) {
  using namespace std::chrono;
  using Clock = steady_clock;
  // The service's clock runs with the steady clock, so no wall-clock step moves it.
  static Clock::time_point inicio;
  inicio = Clock::now();
  SetNowProvider([] {
    return EncodeDate(2026, 12, 16) + duration<double>(Clock::now() - inicio).count() / 86400.0;
  });
  class Ciclos : public WebMethodDispatcher {
   public:
    void ProcessaWebMethods() override {
      {
        std::lock_guard lock(mutex_);
        instantes_.push_back(Clock::now());
      }
      cv_.notify_all();
    }
    // Waits (bounded) until n cycles have run.
    bool Espera(size_t n, Clock::time_point limite) {
      std::unique_lock lock(mutex_);
      return cv_.wait_until(lock, limite, [&] { return instantes_.size() >= n; });
    }
    std::vector<Clock::time_point> Instantes() const {
      std::lock_guard lock(mutex_);
      return instantes_;
    }

   private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Clock::time_point> instantes_;
  } ciclos;
  central_.answer("postVersaoAppCliente",
                  FakeCentral::Reply::Json(boost::json::array{}).after(milliseconds(600)));
  central_.answer("getwebmethods",
                  FakeCentral::Reply::Json(boost::json::array{}).after(milliseconds(300)));
  rest_.Timeout = 10000;
  TRestPadrao restServidor{instalacao_};
  central_.pointAt(restServidor);
  restServidor.Timeout = 10000;
  TServiceTimer timer(rest_, ciclos, instalacao_);
  timer.WebSchedule.Tempo = 1;
  timer.WebSchedule.LiveInterval = 0;
  timer.WebSchedule.UsarWebMethods = true;
  timer.MedeMemoria = [] { return 0u; };
  timer.CONTADOR_WEBMETHODS = 1;
  timer.Enabled = true;

  MainLoop laco;
  int ticksServidor = 0;
  laco.Add([] { return true; },
           [&] {
             if (ticksServidor++ % 2 == 0) restServidor.GetWebMethods("");
           });
  laco.Add([&] { return timer.Enabled.load(); }, [&] { timer.tmServiceTimer(); });
  std::thread principal([&] { laco.Run(); });
  ciclos.Espera(4, Clock::now() + seconds(60));
  laco.Stop();
  principal.join();

  const std::vector<Clock::time_point> instantes = ciclos.Instantes();
  ASSERT_GE(instantes.size(), 4u);
  const std::vector<FakeCentral::Request> versoes = central_.requests("postVersaoAppCliente");
  EXPECT_EQ(versoes.size(), instantes.size());
  for (size_t i = 1; i < instantes.size(); ++i)
    EXPECT_GE(instantes[i] - instantes[i - 1], seconds(1)) << "cycle " << i;
  for (size_t i = 1; i < versoes.size(); ++i)
    EXPECT_GE(versoes[i].arrived - versoes[i - 1].arrived, seconds(1)) << "report " << i;
}

}  // namespace
