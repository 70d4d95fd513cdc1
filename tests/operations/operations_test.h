#pragma once
// Shared fixture of the operation tests: an SQLite ERP database (the head office "M") in a
// temporary folder, the connection module the operations are given (on the fixture's identity,
// login and switches: operations use only the module they get), the stock ledger
// on, and a connection of the test's own to look at the database after each posting.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <string>
#include <vector>

#include "core/server_info.h"
#include "database/conexao_padrao.h"
#include "database/database_test.h"
#include "database/sqlite_connection.h"
#include "demo/erp_fixture.h"
#include "util/json_rows.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::demo;

class OperationsTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    CriaMatriz(30);
    modulo_.UsaChaves(&instalacao_);
    instalacao_.MovimentaEstoque = true;
    instalacao_.LogExtenso = false;
    db_.OpenFile(Pasta() + "BancoPalvoMatriz.db", false);
    // The documents the seed's booked movements belong to (consumption 1 and production 1), so
    // that new documents number from 2 and the ledger sees a consistent history.
    db_.ExecuteBatch(
        "INSERT INTO CONSUMO (COD_CONSUMO, COD_PROD, QUANTIDADE, CHK_ESTOQUE) VALUES (1, 1, 3, "
        "'T');"
        "INSERT INTO PRODUCAO (COD_PRODUCAO, COD_PROD, QUANTIDADE, FLG_PERDA, CHK_ESTOQUE) VALUES "
        "(1, 2, 5, 'N', 'T');");
  }
  void TearDown() override {
    db_.Close();
    modulo_.Resetar_ConexTemp();
    DatabaseTest::TearDown();
  }

  // The first column of the first row as the JSON table result writes it ("" for none or null).
  std::string Valor(const std::string& sql) {
    auto q = db_.OpenQuery(sql);
    return q->Next() ? q->DisplayText(0) : std::string();
  }
  long long Numero(const std::string& sql) {
    auto q = db_.OpenQuery(sql);
    return q->Next() && !q->IsNull(0) ? q->AsInt64(0) : 0;
  }
  double Decimal(const std::string& sql) {
    auto q = db_.OpenQuery(sql);
    return q->Next() && !q->IsNull(0) ? q->AsDouble(0) : 0.0;
  }
  void Executa(const std::string& sql) { db_.ExecuteBatch(sql); }

  static boost::json::array Array(const std::string& text) {
    return boost::json::parse(text).as_array();
  }
  // A member by name, case-insensitively (SQLite, like SQL Server, reports a column by its
  // declared name).
  static std::string Membro(const boost::json::value& row, const char* name) {
    const auto* v = BuscaValor(row.as_object(), name);
    return v && v->is_string() ? std::string(v->get_string()) : std::string("<null>");
  }

  TConexaoPadrao modulo_{instalacao_, instalacao_.login};
  SqliteConnection db_;
};
