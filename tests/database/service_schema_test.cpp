// The service's own tables: created when missing, left alone when present, the first failing
// script logged and the later ones not run.
#include "database/service_schema.h"
#include "database/dm_conexao.h"
#include "database_test.h"
#include "demo/erp_fixture.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::demo;

namespace {

// Runs the service's structure check against an SQLite head-office database and reads the outcome
// back from SQLite's own catalogue, then checks the SQL Server scripts as plain text. Set-up
// connects first and clears the log last, so the lines a test finds there come from its own steps.
// The helpers each take the connection lock for their own statement and release it on return.
class SchemaTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    CriaMatriz();
    ASSERT_TRUE(dm_.ConectaBancoMatriz());
    log_.Clear();
  }
  std::vector<std::string> Tabelas() {
    std::vector<std::string> out;
    // Declared before the query, so the query is destroyed first and the lock covers the whole
    // read.
    ScopedLock trava(dm_.TravaConexoes());
    // Filtering on type keeps out an index that bears a table's name, which the failing-script
    // test relies on.
    auto q = dm_.FDConexaoMatriz().OpenQuery(
        "select name from sqlite_master where type = 'table' and (name like 'CFG_SERVICO%' or "
        "name like 'COTACAO_%' or name = 'FORNECEDOR_VENDEDOR') order by name");
    while (q->Next()) out.emplace_back(q->AsText(0));
    return out;
  }
  bool TemColuna(const std::string& tabela, const std::string& coluna) {
    ScopedLock trava(dm_.TravaConexoes());
    // A missing table yields no rows either, so false means that the table or the column is
    // absent.
    auto q = dm_.FDConexaoMatriz().OpenQuery(
        "select 1 from pragma_table_info(:t) where name = :c COLLATE NOCASE",
        {TextParam("t", tabela), TextParam("c", coluna)});
    return q->Next();
  }
  // A batch on the head-office connection, under its lock.
  void Executa(const std::string& sql) {
    ScopedLock trava(dm_.TravaConexoes());
    dm_.FDConexaoMatriz().ExecuteBatch(sql);
  }
  TDMConexao dm_{instalacao_, instalacao_.login};
};

// Kept in the order that Tabelas sorts by, since the vectors are compared element by element: a
// new table goes in at its sorted place, not at the end.
const std::vector<std::string> kTodas = {
    "CFG_SERVICO",        "CFG_SERVICO_DISPOSITIVO", "COTACAO_ITEM", "COTACAO_ITEM_FORNECEDOR",
    "COTACAO_ITEM_MARCA", "COTACAO_MARCA",           "COTACAO_NOTA", "COTACAO_PRODUTO_INFO",
    "FORNECEDOR_VENDEDOR"};

TEST_F(SchemaTest, CreatesEveryTableAndColumnOnceAndLogsNothing) {
  dm_.VerificarEstruturaServico();
  EXPECT_EQ(Tabelas(), kTodas);
  for (const CampoServico& c : CamposServico())
    EXPECT_TRUE(TemColuna(c.tabela, c.coluna)) << c.coluna;
  // Rows written between the two runs show that the second one neither recreates nor empties a
  // table. The note leaves out flg_status and data_hora, so the values read at the end were filled
  // in by the database.
  Executa(
      "insert into CFG_SERVICO (SIGLA_APP, BREG) values ('S01', 'x');"
      "insert into COTACAO_NOTA (hash_cotacao, data_validade) values ('h1', '2024-12-31');");
  dm_.VerificarEstruturaServico();
  EXPECT_EQ(Tabelas(), kTodas);
  EXPECT_TRUE(log_.Lines().empty()) << testing::PrintToString(log_.Lines());
  EXPECT_EQ(boost::json::serialize(
                dm_.GerarJSONTable("select ID, SIGLA_APP, BREG from CFG_SERVICO", true)),
            R"([{"ID":"1","SIGLA_APP":"S01","BREG":"x"}])");
  ScopedLock trava(dm_.TravaConexoes());
  auto q = dm_.FDConexaoMatriz().OpenQuery("select flg_status, data_hora from COTACAO_NOTA");
  ASSERT_TRUE(q->Next());
  EXPECT_EQ(q->AsText(0), "A");
  EXPECT_FALSE(q->IsNull(1));
}

TEST_F(SchemaTest, OnlyWhatIsMissingIsAdded) {
  dm_.VerificarEstruturaServico();
  // The item is inserted after its column is dropped, so the column added back must read null for
  // it, while the CFG_SERVICO row must survive.
  Executa(
      "drop table CFG_SERVICO_DISPOSITIVO;"
      "insert into CFG_SERVICO (SIGLA_APP) values ('S01');"
      "alter table COTACAO_ITEM drop column qtde_desejada;"
      "insert into COTACAO_NOTA (hash_cotacao, data_validade) values ('h', '2024-12-31');"
      "insert into COTACAO_ITEM (cod_cotacao, cod_prod) values (1, 1);");
  // Without this check, a drop that did nothing would let the test pass with no column to add.
  ASSERT_FALSE(TemColuna("COTACAO_ITEM", "qtde_desejada"));
  dm_.VerificarEstruturaServico();
  EXPECT_EQ(Tabelas(), kTodas);
  EXPECT_EQ(boost::json::serialize(
                dm_.GerarJSONTable("select cod_prod, qtde_desejada from COTACAO_ITEM", true)),
            R"([{"cod_prod":"1","qtde_desejada":null}])");
  EXPECT_EQ(boost::json::serialize(dm_.GerarJSONTable("select SIGLA_APP from CFG_SERVICO", true)),
            R"([{"SIGLA_APP":"S01"}])");
}

TEST_F(SchemaTest, TheFirstFailingScriptStopsTheRestAndIsLogged) {
  // An index under a table's name makes its creation fail.
  Executa("create index COTACAO_ITEM_MARCA on PRODUTO (COD_PROD);");
  dm_.VerificarEstruturaServico();
  const auto erros = log_.WithPrefix("Erro ao verificar estrutura do servidor: ");
  // Exactly one line: a later script that ran and failed too would add a second.
  ASSERT_EQ(erros.size(), 1u) << testing::PrintToString(log_.Lines());
  EXPECT_NE(erros[0].find("COTACAO_ITEM_MARCA"), std::string::npos) << erros[0];
  // Tables of the failing script created before the failure stay; the fields were not added.
  const auto t = Tabelas();
  EXPECT_NE(std::find(t.begin(), t.end(), "COTACAO_ITEM"), t.end());
  // This table is created after COTACAO_ITEM_MARCA, so its absence shows that the script stopped
  // at the failure.
  EXPECT_EQ(std::find(t.begin(), t.end(), "FORNECEDOR_VENDEDOR"), t.end());
  EXPECT_FALSE(TemColuna("COTACAO_ITEM", "qtde_desejada"));
}

TEST(ServiceScripts, SqlServerBlocksTestForEachObjectBeforeCreatingIt) {
  const std::string tables = JuntaLinhas(ScriptCreateTables(SqlDialect::TSql));
  // The closing quote in the searched text keeps COTACAO_ITEM from matching COTACAO_ITEM_MARCA.
  for (const char* t : {"COTACAO_NOTA", "COTACAO_ITEM", "COTACAO_MARCA", "COTACAO_PRODUTO_INFO",
                        "COTACAO_ITEM_MARCA", "COTACAO_ITEM_FORNECEDOR", "FORNECEDOR_VENDEDOR"})
    EXPECT_NE(tables.find(std::string("IF OBJECT_ID('") + t + "') IS NULL"), std::string::npos)
        << t;
  // In this order.
  EXPECT_LT(tables.find("OBJECT_ID('COTACAO_ITEM_FORNECEDOR')"),
            tables.find("OBJECT_ID('FORNECEDOR_VENDEDOR')"));
  const std::string fields = JuntaLinhas(ScriptCreateFields(SqlDialect::TSql));
  for (const CampoServico& c : CamposServico())
    EXPECT_NE(fields.find("IF COL_LENGTH('" + c.tabela + "', '" + c.coluna + "') IS NULL"),
              std::string::npos)
        << c.coluna;
  // No connection is opened: the script text is already in place once the module is constructed.
  const TServerIdentity identidade;
  const ServiceLogin login;
  TDMConexao dm{identidade, login};
  EXPECT_EQ(dm.SQL_EstruturaServico, ScriptEstruturaServico(SqlDialect::TSql));
}

}  // namespace
