#pragma once
// Fixture of the tests that run the SQL Server path through the real FreeTDS driver: a TDS
// server of the test's own (TdsServer) as the head-office instance, named in registry.ini and
// instalacao_.Instancia as the service names SQL Server instances ("host,port"), the service's
// login required by it, short time-outs, and the connection module the operations are given.
// A failed test prints the requests the server saw.
#include <gtest/gtest.h>

#include <string>

#include "core/server_info.h"
#include "database/conexao_padrao.h"
#include "database/connection_cache.h"
#include "database/database_settings.h"
#include "database/database_test.h"
#include "support/tds_server.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::demo;

class TdsTest : public DatabaseTest {
 protected:
  static constexpr const char* kMatriz = "BancoPalvoMatriz";

  void SetUp() override {
    DatabaseTest::SetUp();
    DatabaseSettings s;
    s.mssqlDriver = "FreeTDS";  // also where another driver is the platform's default
    s.loginTimeoutSeconds = 5;
    s.queryTimeoutSeconds = 1;
    DefineConfiguracaoBanco(s);
    modulo_.UsaChaves(&instalacao_);
    instalacao_.LogExtenso = true;
    instalacao_.Instancia = sql_.server();
    Registro("[SOFTWARE\\QN\\Velmora01]\ninstancia=" + sql_.server() + "\nbanco=" + kMatriz + "\n");
    sql_.login("VelmoraAdm", "segredo");
  }

  void TearDown() override {
    if (HasFailure()) std::printf("Requests the TDS server saw:\n%s", sql_.transcript().c_str());
    modulo_.Resetar_ConexTemp();
    modulo_.FechaConexoes();
    ConnectionCache::Current().Clear();
    DatabaseTest::TearDown();
  }

  // The definition the service builds for a database on the test server.
  std::string Definicao(const std::string& banco = kMatriz,
                        const std::string& senha = "segredo") const {
    return "Database=" + banco + ";User_Name=VelmoraAdm;Password=" + senha +
           ";Server=" + sql_.server() + ";DriverID=MSSQL;MARS=Yes";
  }

  // Logins the server accepted (physical sessions opened).
  size_t Logins() const { return static_cast<size_t>(sql_.sessions()); }

  TdsServer sql_;
  TConexaoPadrao modulo_{instalacao_, instalacao_.login};
};
