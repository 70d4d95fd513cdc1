#pragma once
// Shared fixture of the service tests: a temporary application folder with the ERP's head-office
// database on SQLite and a registry file pointing at it, every log line recorded.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "core/clock.h"
#include "database/database_test.h"
#include "database/dm_conexao.h"
#include "demo/erp_fixture.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::demo;

class ServiceFixture : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    CriaMatriz();
    instalacao_.SiglaApp = "S01";
    instalacao_.CNPJ = "12345678000190";
  }
  // Fixes the clock at the given day (noon).
  static void Hoje(int y, int m, int d) {
    static std::atomic<TDateTime> agora{0};
    agora = EncodeDate(y, m, d) + 0.5;
    SetNowProvider([] { return agora.load(); });
  }
};
