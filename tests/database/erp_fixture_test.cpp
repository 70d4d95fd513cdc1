// The ERP fixture: the compiled-in schema matches fixtures/erp, the seed data are what tests
// rely on, and the stock function and stock position read the same on both dialects.
#include <fstream>

#include "database/conexao_banco.h"
#include "database/json_table.h"
#include "database/odbc_connection.h"
#include "database/sql_dialect.h"
#include "database_test.h"
#include "demo/erp_fixture.h"
#include "support/platform_skips.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::demo;

namespace {

// Reads the file in binary mode so that line ends are not translated and the comparison is byte
// for byte. A file that cannot be opened reads as an empty string.
std::string Arquivo(const std::string& nome) {
  std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/fixtures/erp/" + nome, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Editing either a fixture file or the compiled-in text alone makes this fail; the two have to
// change together, for both dialects.
TEST(ErpFixture, CompiledSchemaIsTheFixtureFiles) {
  EXPECT_EQ(EsquemaERP(SqlDialect::TSql), Arquivo("erp_tsql.sql"));
  EXPECT_EQ(EsquemaERP(SqlDialect::SQLite), Arquivo("erp_sqlite.sql"));
  EXPECT_EQ(EsquemaPalvoLojas(SqlDialect::TSql), Arquivo("palvo_lojas_tsql.sql"));
  EXPECT_EQ(EsquemaPalvoLojas(SqlDialect::SQLite), Arquivo("palvo_lojas_sqlite.sql"));
}

class FixtureTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    CriaBancoSQLiteERP(Pasta(), "BancoPalvoMatriz", 20);
  }
  // Opens the head-office database through the backend that the scheme selects; the caller owns
  // the connection. Pasta() already ends in a slash, and DriverID stays MSSQL for both schemes.
  std::unique_ptr<Connection> Abre(const char* scheme) {
    auto c = std::make_unique<ConexaoBanco>();
    c->Open(std::string("Database=BancoPalvoMatriz;User_Name=;Password=;Server=") + scheme +
            Pasta() + ";DriverID=MSSQL;MARS=Yes");
    return c;
  }
};

TEST_F(FixtureTest, StockTotalsAndPositionsOnBothBackends) {
  for (const char* scheme : kSqliteSchemes) {
    auto c = Abre(scheme);
    // The same JSON is expected from both backends, accented text included, so a difference in
    // text conversion between them shows up here.
    EXPECT_EQ(TextoJSONTable(*c, sql_dialect::PosicaoEstoqueProd(c->Dialect(), 1, 2), false),
              R"([{"COD_PROD":"1","DESCRICAO":"Café Torrado 500g","COD_ESTOQUE":"1",)"
              R"("DESC_ESTOQUE":"LOJA","QTDE":"7"},)"
              R"({"COD_PROD":"2","DESCRICAO":"Pão Francês","COD_ESTOQUE":"2",)"
              R"("DESC_ESTOQUE":"DEPÓSITO","QTDE":"5"}])")
        << scheme;
    // The functions are registered by the native backend; the ODBC driver has its own session.
    if (std::string(scheme) != "sqlite:") continue;
    // The stock expression is spliced into the select list as SQL text, with the column name as
    // its argument, so it is evaluated for each product row.
    const std::string sql = "select cod_prod, descricao, codigo_barras, flg_unidade_venda, " +
                            sql_dialect::EstoqueTotal(c->Dialect(), "cod_prod") +
                            " as estoque_total from produto where cod_prod in (1, 7) "
                            "order by cod_prod";
    // Product 7 comes back with no estoque_total item at all, neither 0 nor an empty string.
    // Columns asked for in lower case appear in upper case, while the alias keeps its spelling.
    EXPECT_EQ(TextoJSONTable(*c, sql, false),
              R"([{"COD_PROD":"1","DESCRICAO":"Café Torrado 500g","CODIGO_BARRAS":"7890000000001",)"
              R"("FLG_UNIDADE_VENDA":"UN","estoque_total":"13.5"},)"
              R"({"COD_PROD":"7","DESCRICAO":"Óleo de Soja 900ml","CODIGO_BARRAS":"7890000000007",)"
              R"("FLG_UNIDADE_VENDA":"UN"}])");
  }
}

TEST_F(FixtureTest, SeedDataForEmployeesAndProducts) {
  auto c = Abre("sqlite:");
  // The password travels as the named parameter senha. The left join would keep an employee
  // without a sector, whereas the inner join requires a senha row with origin F.
  EXPECT_EQ(
      TextoJSONTable(*c,
                     "select f.cod_func, f.nome, t.descricao as desc_setor from funcionario f "
                     "inner join senha s on s.CODIGO = f.cod_func and s.FLG_ORIGEM = 'F' "
                     "left join setor t on t.cod_setor = f.cod_setor "
                     "where f.CHK_ATIVO = 'T' and s.senha = :senha",
                     true, {TextParam("senha", "abcd")}),
      R"([{"COD_FUNC":"2","NOME":"Maria Conceição","desc_setor":"Açougue"}])");
  auto q = c->OpenQuery(
      "select count(*), sum(case when chk_ativo = 'T' then 1 else 0 end) from PRODUTO");
  // A new query stands before its first row, so Next must succeed before any column is read.
  ASSERT_TRUE(q->Next());
  EXPECT_EQ(q->AsInt64(0), 20);
  // Two of the 20 seeded products are inactive, which gives tests rows for filters on chk_ativo.
  EXPECT_EQ(q->AsInt64(1), 18);
  // Product 12 reuses the name of product 2 with its own number appended, and its barcode is the
  // number padded with zeros behind 789, 13 digits in total.
  EXPECT_EQ(dados_exemplo::DescricaoProduto(12), "Pão Francês 12");
  EXPECT_EQ(dados_exemplo::BarrasProduto(12), "7890000000012");
}

TEST_F(FixtureTest, DemoDatabasesListTheHeadOfficeInTheCatalogue) {
  // A folder apart from Pasta(), where SetUp has already created a BancoPalvoMatriz with 20
  // products. The count of 50 below therefore proves that the demo database was opened.
  const std::string demo = folder_.str() + "demo/";
  CriaBancoDemo(demo, 50);
  ConexaoBanco c;
  c.Open("Database=PALVO_LOJAS;User_Name=;Password=;Server=sqlite:" + demo +
         ";DriverID=MSSQL;MARS=Yes");
  // INSTANCIA holds the demo folder as it was passed, trailing slash included, behind the sqlite:
  // prefix.
  EXPECT_EQ(TextoJSONTable(c, "select ID, NOME_BANCO, INSTANCIA from LOJA", true),
            R"([{"ID":"1","NOME_BANCO":"BancoPalvoMatriz","INSTANCIA":"sqlite:)" + demo + R"("}])");
  ConexaoBanco m;
  m.Open("Database=BancoPalvoMatriz;User_Name=;Password=;Server=sqlite:" + demo +
         ";DriverID=MSSQL;MARS=Yes");
  auto q = m.OpenQuery("select count(*) from PRODUTO");
  ASSERT_TRUE(q->Next());
  EXPECT_EQ(q->AsInt64(0), 50);
}

// On SQL Server (VELMORA_TEST_MSSQL) the T-SQL fixture is created, seeded and read inside one
// transaction that is rolled back, so the test database is left as it was.
TEST_F(DatabaseTest, TSqlFixtureOnSqlServer) {
  if (!ServidorTeste())
    GTEST_SKIP() << "VELMORA_TEST_MSSQL is not set: the SQL Server cases are skipped";
  OdbcConnection c;
  // The environment variable holds a finished ODBC connection string, so it bypasses the
  // definition format and its translation.
  c.OpenConnectionString(ServidorTeste());
  // SQL Server also rolls back created tables, so opening the transaction before the schema is
  // created lets the rollback remove everything.
  c.StartTransaction();
  try {
    CriaEsquemaERP(c);
    SemeiaBancoERP(c, 20);
    EXPECT_EQ(
        TextoJSONTable(c,
                       "select cod_prod, " + sql_dialect::EstoqueTotal(c.Dialect(), "cod_prod") +
                           " as estoque_total from produto where cod_prod in (1, 7)",
                       false),
        R"([{"COD_PROD":"1","estoque_total":"13.5"},{"COD_PROD":"7"}])");
    EXPECT_EQ(MontaJSONArray(c, sql_dialect::PosicaoEstoqueProd(c.Dialect(), 1, 2), false).size(),
              2u);
  } catch (...) {
    // An exception would skip the rollback at the end, so it is done here before rethrowing. A
    // failed EXPECT does not throw and reaches the final rollback.
    c.Rollback();
    throw;
  }
  c.Rollback();
}

}  // namespace
