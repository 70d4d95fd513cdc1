// The postings through the ODBC backend (SQLite ODBC driver): parameters, batches and
// transactions go the way they go to SQL Server, only the dialect is SQLite's.
#include <boost/json.hpp>

#include "methods/respostas.h"
#include "operations/consultas.h"
#include "operations/lancamentos_estoque.h"
#include "operations_test.h"
#include "support/platform_skips.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::operations;
using namespace velmora::demo;
using namespace velmora::methods;

namespace json = boost::json;

namespace {

// Runs the stock postings, a read and a login through the ODBC backend on the same SQLite file the
// base fixture creates. The operations get the database by name and reach it through the driver,
// while Valor, Numero and Decimal look at the result over db_, the fixture's own direct
// connection. A check therefore sees what the driver really wrote to the file, not what the ODBC
// session believes it wrote.
class OdbcPostingsTest : public OperationsTest {
 protected:
  void SetUp() override {
    VELMORA_SKIP_ON_WINDOWS(kOdbcSqliteUnderWine);
    OperationsTest::SetUp();
    // Must follow the base SetUp, which creates the database file in Pasta(); kBanco is that
    // file's name without the extension.
    instalacao_.Instancia = "sqlite-odbc:" + Pasta();  // databases by name go through ODBC
  }
  static constexpr const char* kBanco = "BancoPalvoMatriz";
};

TEST_F(OdbcPostingsTest, PostingsAndReads) {
  json::array inv =
      json::parse(
          R"J([{"COD_INV":0,"COD_PROD":"2","QUANTIDADE":"1.5","COD_ESTOQUE":"1","DATA":"01/06/2024"}])J")
          .as_array();
  EXPECT_EQ(RespostaLancamento(GravarInventario(modulo_, kBanco, inv, "")), "777");
  // The day-first date 01/06/2024 is expected as ISO text with a zero time, so 1 June must not
  // turn into 6 January.
  EXPECT_EQ(Valor("select QUANTIDADE || ' ' || DATA from INVENTARIO"), "1.5 2024-06-01 00:00:00");
  EXPECT_EQ(json::parse(RespostaLeitura(BuscarInventario(modulo_, kBanco, "01/06/2024", "1", "")))
                .as_array()
                .size(),
            1u);

  json::array transf = json::parse(R"J([{"cod_prod":"3","quantidade":"2"}])J").as_array();
  // One item books two movements, the exit and the entry, hence the 2 below.
  EXPECT_EQ(RespostaLancamento(
                LancarTransferencia(modulo_, nullptr, kBanco, "7", "P", "TIRSA", transf, "")),
            "1");
  EXPECT_EQ(Numero("select count(*) from PRODUTO_MOVIMENTACAO where ORIGEM_TELA = 'TIRSA_TRANSF'"),
            2);

  // Read just before the posting, so that the check is on the difference of 2 and not on the
  // seed's stock.
  const double antes = Decimal("select QTDE_ESTOQUE_LOJA from PRODUTO where COD_PROD = 1");
  json::array consumo =
      json::parse(R"J([{"cod_prod":"1","QUANTIDADE":"2","OBSERVACAO":"Ação d'água"}])J").as_array();
  EXPECT_EQ(RespostaLancamento(LancarConsumoPerda(modulo_, kBanco, "2", "C", "", consumo)), "777");
  EXPECT_DOUBLE_EQ(Decimal("select QTDE_ESTOQUE_LOJA from PRODUTO where COD_PROD = 1"), antes - 2);
  // Number 2, because the fixture already holds consumption 1. The accents and the apostrophe must
  // come through the driver unchanged.
  EXPECT_EQ(Valor("select OBSERVACAO from CONSUMO where COD_CONSUMO = 2"), "Ação d'água");

  json::array login;
  login.push_back(json::object{{"banco", kBanco}, {"cod_func", "2"}, {"senha", "abcd"}});
  RespostaJSON r = RespostaLogin(LoginFuncionario(modulo_, login, ""));
  // Stops here on an empty answer, since the next line dereferences it.
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(Membro(json::parse(*r).as_array().at(0), "nome"), "Maria Conceição");
}

TEST_F(OdbcPostingsTest, EmptyAndBadConsumptionRequestsAnswerAsOnTheNativeBackend) {
  json::array vazio;
  EXPECT_EQ(RespostaLancamento(LancarConsumoPerda(modulo_, kBanco, "2", "C", "", vazio)), "777");
  EXPECT_EQ(RespostaLancamento(LancarRetiradaProdutos(modulo_, kBanco, "4", vazio, "")), "777");
  json::array semQuantidade = json::parse(R"J([{"cod_prod":"1"}])J").as_array();
  EXPECT_EQ(RespostaLancamento(LancarConsumoPerda(modulo_, kBanco, "2", "C", "", semQuantidade)),
            "Erro ao lançar consumo/perda: Quantidade inválida: ausente");
  // The one row left is the fixture's own consumption.
  EXPECT_EQ(Numero("select count(*) from CONSUMO"), 1);
  EXPECT_EQ(Numero("select count(*) from TRANSF_PROD_RETIRADO"), 0);
}

}  // namespace
