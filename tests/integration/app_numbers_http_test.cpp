// The apps' postings over HTTP against the SQLite ERP fixture with quantities that SQL Server
// would take and refuse: a JSON number with a fraction is stored and booked as that number; a
// text that is no number (or carries the decimal comma) fails the posting and stores nothing.
#include <boost/json.hpp>
#include <string>
#include <vector>

#include "app_http_test.h"
#include "methods/brevizo.h"
#include "methods/forjaxx.h"
#include "methods/tirsa.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::demo;

namespace json = boost::json;

namespace {

struct Caso {
  const char* metodo;
  std::vector<std::string> params;  // of the path
  const char* corpo;                // with %q where the quantity goes
  const char* sucesso;              // the success answer
  const char* falha;                // the failure answer's beginning ("" for the empty answer)
  const char* armazenado;           // the stored quantity (the newest row)
  const char* tela = nullptr;       // ORIGEM_TELA of the movements booked, if any
  int codProd = 0;                  // the product whose stock total moves
  double sinal = 0;                 // how the total moves with the quantity
  // The quantity is read by the server and bound as a number: a text with the decimal comma is
  // that number.
  bool leVirgula = false;
};

class AppNumbersHttpTest : public AppHttpTest {
 protected:
  std::string Posta(const Caso& c, const std::string& quantidade) {
    std::string corpo = c.corpo;
    corpo.replace(corpo.find("%q"), 2, quantidade);
    return Resultado(app_->Post(RestPath(className_, c.metodo, c.params), corpo));
  }
  // Every row the postings write or book, and the stock totals.
  std::string Estado() {
    std::string out;
    for (const char* t : {"INVENTARIO", "TRANSFERE_NOTA", "TRANSFERE_ITEM", "CONSUMO",
                          "TRANSF_PROD_RETIRADO", "PRODUCAO_PEDIDO_NOTA", "PRODUCAO_PEDIDO_ITEM",
                          "PRODUCAO_PEDIDO_PRODUCAO", "REQUISICAO_NOTA", "REQUISICAO_ITEM",
                          "REQUISICAO_SEPARACAO", "PEDIDO_COMPRA", "PRODUTO_MOVIMENTACAO"})
      out += Valor(std::string("select count(*) from ") + t) + "/";
    return out + Valor(
                     "select sum(ifnull(QTDE_ESTOQUE_LOJA, 0) + ifnull(QTDE_DEPOSITO, 0)) "
                     "from PRODUTO");
  }
  double Total(int codProd) {
    return Decimal(
        "select ifnull(QTDE_ESTOQUE_LOJA, 0) + ifnull(QTDE_DEPOSITO, 0) from PRODUTO "
        "where COD_PROD = " +
        std::to_string(codProd));
  }

  void Roda(const std::vector<Caso>& casos) {
    for (const Caso& c : casos) {
      SCOPED_TRACE(c.metodo);
      for (const char* texto : {R"("abc")", R"("1,5")"}) {
        if (c.leVirgula && std::string(texto) == R"("1,5")") continue;
        const std::string antes = Estado();
        const std::string r = Posta(c, texto);
        if (*c.falha)
          EXPECT_EQ(r.rfind(c.falha, 0), 0u) << texto << ": " << r;
        else
          EXPECT_EQ(r, "") << texto;
        EXPECT_EQ(Estado(), antes) << texto;
      }
      const double total = c.codProd ? Total(c.codProd) : 0;
      const std::string ultimo = Valor("select ifnull(max(ID), 0) from PRODUTO_MOVIMENTACAO");
      ASSERT_EQ(Posta(c, "1.5"), c.sucesso);
      EXPECT_EQ(Decimal(c.armazenado), 1.5);
      if (c.tela) {
        const std::string movimentos =
            std::string("from PRODUTO_MOVIMENTACAO where ORIGEM_TELA = '") + c.tela +
            "' and ID > " + ultimo;
        EXPECT_GT(Numero("select count(*) " + movimentos), 0);
        EXPECT_EQ(Numero("select count(*) " + movimentos + " and QUANTIDADE <> 1.5"), 0);
      }
      if (c.codProd) {
        EXPECT_DOUBLE_EQ(Total(c.codProd), total + c.sinal * 1.5);
      }
    }
  }
};

TEST_F(AppNumbersHttpTest, StockCollector) {
  Serve(MakeTTirsaClass(modulo_));
  Roda({
      {"func_PostInventario",
       {"M"},
       R"([{"COD_INV":0,"COD_PROD":"2","QUANTIDADE":%q,"COD_ESTOQUE":"1","DATA":"01/06/2024"}])",
       "777",
       "Erro ao gravar inventário: ",
       "select QUANTIDADE from INVENTARIO order by COD_INV desc limit 1",
       "TIRSA_INV",
       0,
       0,
       true},
      {"func_PostTransferencia",
       {"M", "5"},
       R"([{"cod_prod":"1","quantidade":%q}])",
       "1",
       "Erro ao lançar transferência: ",
       "select QUANTIDADE from TRANSFERE_ITEM order by COD_ITEM desc limit 1",
       "TIRSA_TRANSF"},
      {"func_LancarConsumo",
       {"M", "5"},
       R"([{"cod_prod":"1","QUANTIDADE":%q}])",
       "777",
       "Erro ao lançar consumo/perda: ",
       "select QUANTIDADE from CONSUMO order by COD_CONSUMO desc limit 1",
       "TIRSA_CONSUMO",
       1,
       -1},
      {"func_LancarPerda",
       {"M", "5"},
       R"([{"cod_prod":"2","QUANTIDADE":%q}])",
       "777",
       "Erro ao lançar consumo/perda: ",
       "select QUANTIDADE from CONSUMO order by COD_CONSUMO desc limit 1",
       "TIRSA_PERDA",
       2,
       -1},
      // A failed batch answers empty.
      {"func_RetirarProdutos",
       {"M", "5"},
       R"([{"COD_PROD":"3","quantidade":%q}])",
       "777",
       "",
       "select QTDE_PRODUTO from TRANSF_PROD_RETIRADO order by COD_TRANSF_RETIRADO desc limit 1"},
  });
}

TEST_F(AppNumbersHttpTest, Production) {
  Serve(MakeTForjaxxClass(modulo_));
  Roda({
      {"func_PostOrdensProducao",
       {"M"},
       R"([[{"COD_RESPONSAVEL":"1"}],[{"COD_PROD":"2","COD_FUNC":"1","QTDE_PEDIDA":%q}]])",
       "777",
       "Erro ao gravar ordem de produção: ",
       "select QTDE_PEDIDA from PRODUCAO_PEDIDO_ITEM order by ID desc limit 1"},
      {"func_LancaProducaoQtde",
       {"M"},
       R"([{"NUMERO":"1","COD_PROD":"2","QTDE":%q,"COD_FUNC":"1"}])",
       "777",
       "Erro ao lançar quantidade produzida em ordem de produção: ",
       "select QTDE from PRODUCAO_PEDIDO_PRODUCAO order by ID desc limit 1"},
  });
}

TEST_F(AppNumbersHttpTest, RequisitionsAndPurchases) {
  Serve(MakeTBrevizoClass(modulo_));
  Roda({
      {"func_PostRequisicao",
       {"M"},
       R"([[{"HASH_REQUISICAO":"num-1","COD_FUNC":"2","COD_ESTOQUE_ORIG":"2",)"
       R"("COD_ESTOQUE_DEST":"3","FLG_STATUS":"A"}],[{"COD_PROD":"1","QTDE_REQUISITADA":%q}]])",
       "1",
       "Erro ao gravar requisição: ",
       "select QTDE_REQUISITADA from REQUISICAO_ITEM order by ID_ITEM desc limit 1"},
      // The confirmed quantity is booked out of the origin and into the destination.
      {"func_PostRequisicao",
       {"M"},
       R"([[],[{"ID_ITEM":"1","ID_REQUISICAO":"1","QTDE_CONFIRMADA":%q,"FLG_ESTOQUE":"C"}]])",
       "1",
       "Erro ao gravar requisição: ",
       "select QTDE_CONFIRMADA from REQUISICAO_ITEM where ID_ITEM = 1",
       "BREVIZO_TRANSF"},
      {"func_PostSeparacao",
       {"M"},
       R"([{"ID_REQUISICAO":"1","ID_ITEM":"1","QTDE_SEPARADA":%q}])",
       "777",
       "Erro ao gravar separação: ",
       "select QTDE_SEPARADA from REQUISICAO_SEPARACAO order by ID_SEPARACAO desc limit 1"},
      {"func_PostPedidoCompra",
       {"M"},
       R"([{"COD_PROD":"1","COD_FORN":"1","QUANTIDADE":%q}])",
       "777",
       "Erro ao gravar PEDIDO_COMPRA: ",
       "select QUANTIDADE from PEDIDO_COMPRA order by NUM_PED desc limit 1"},
  });
}

}  // namespace
