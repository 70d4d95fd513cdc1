// The status page's history: bounded, spaced, and the window's figures are the differences
// against the oldest sample within it.
#include <gtest/gtest.h>

#include <chrono>

#include "app/server_produtos.h"
#include "app/status_page.h"
#include "central/dm_rest.h"
#include "database/dm_conexao.h"
#include "support/test_installation.h"

using namespace velmora::app;
using namespace velmora::central;
using namespace velmora::database;

namespace {

using namespace std::chrono_literals;

StatusSample At(std::chrono::steady_clock::time_point when, uint64_t echoes, uint64_t micros,
                int64_t sessions) {
  StatusSample s;
  s.when = when;
  s.methods[{"TFacadePadrao", "EchoString"}] = MethodTotals{echoes, 1, echoes, micros};
  s.requests = echoes;
  s.failed = 1;
  s.sessions = sessions;
  return s;
}

TEST(StatusHistoryTest, KeepsOneSampleInEachSpacingAndAtMostItsCapacity) {
  StatusHistory history;
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  history.Offer(At(t0, 1, 0, 0));
  history.Offer(At(t0 + StatusHistory::kSpacing - 1ms, 2, 0, 0));  // too soon: not kept
  ASSERT_EQ(history.Samples().size(), 1u);
  for (size_t i = 1; i <= StatusHistory::kCapacity + 10; ++i)
    history.Offer(At(t0 + i * StatusHistory::kSpacing, i, 0, 0));
  const auto kept = history.Samples();
  ASSERT_EQ(kept.size(), StatusHistory::kCapacity);
  EXPECT_EQ(kept.back().requests, StatusHistory::kCapacity + 10);  // the newest stay
  EXPECT_EQ(kept.front().requests, 11u);
}

TEST(StatusHistoryTest, WindowFiguresAreTheDifferencesSinceTheOldestSampleWithinIt) {
  TestInstallation instalacao;
  TDMRest rest(instalacao);
  TDMConexao conexao(instalacao, instalacao.login);
  TServerProdutos servidor(rest, conexao);
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  // Outside the window (older than five minutes before "now"), then inside it.
  const std::vector<StatusSample> past{At(t0, 10, 10'000, 1), At(t0 + 3min, 20, 30'000, 2),
                                       At(t0 + 6min, 26, 42'000, 3)};
  const StatusSample now = At(t0 + 7min, 40, 70'000, 4);
  const StatusReport r = BuildStatusReport(servidor, past, now);
  EXPECT_DOUBLE_EQ(r.windowSeconds, 240);  // since t0 + 3 min
  EXPECT_EQ(r.windowRequests, 20u);
  EXPECT_EQ(r.windowFailed, 0u);
  ASSERT_EQ(r.methods.size(), 1u);
  EXPECT_EQ(r.methods[0].requests, 20u);
  EXPECT_DOUBLE_EQ(r.methods[0].averageMs, 2.0);  // 40 000 us over 20 requests
  // One point per sample and now; the rate between each two: 10 in 3 min, 6 in 3, 14 in 1.
  EXPECT_EQ(r.sessionSeries, (std::vector<double>{1, 2, 3, 4}));
  ASSERT_EQ(r.requestRate.size(), 3u);
  EXPECT_NEAR(r.requestRate[0], 10.0 / 3, 1e-9);
  EXPECT_NEAR(r.requestRate[2], 14, 1e-9);
}

}  // namespace
