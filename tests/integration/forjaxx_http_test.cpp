// The production app's server class over HTTP against the SQLite ERP fixture, called the way the
// app calls it, with the database checked after each posting.
#include <atomic>
#include <boost/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app_http_test.h"
#include "methods/forjaxx.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::demo;

namespace json = boost::json;

namespace {

class ForjaxxHttpTest : public AppHttpTest {
 protected:
  void SetUp() override {
    AppHttpTest::SetUp();
    Serve(MakeTForjaxxClass(modulo_));
  }

  json::array Leitura(const char* method, const std::vector<std::string>& params) {
    const HttpTestResponse r = Get(method, params);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.status == 200 ? json::parse(r.body).as_array() : json::array();
  }
  std::string Cancela(const std::string& id) {
    return Resultado(Get("func_CancelaProducaoQtde", {"M", id}));
  }
  // The NUMERO of each order listed, in the answer's order.
  static std::string Numeros(const json::array& ordens) {
    std::string out;
    for (const json::value& o : ordens) out += (out.empty() ? "" : " ") + Membro(o, "NUMERO");
    return out;
  }
  std::string Contagens() {
    return Valor(
        "select (select count(*) from PRODUCAO_PEDIDO_NOTA) || '/' || (select count(*) "
        "from PRODUCAO_PEDIDO_ITEM) || '/' || (select count(*) from "
        "PRODUCAO_PEDIDO_PRODUCAO)");
  }
};

TEST_F(ForjaxxHttpTest, OpenOrdersOfAPeriodByEmployeeAndSector) {
  // The seed's order 1 (05/03/2024, employee 1, a live item of employee 1) and:
  Executa(
      "INSERT INTO PRODUCAO_PEDIDO_NOTA (NUMERO, DATA_PRODUCAO, COD_RESPONSAVEL, HORA, "
      "CHK_CANCELADA, CHK_PEDIDO_CONCLUIDO) VALUES "
      "(2, '2024-03-31 00:00:00', 2, '1899-12-30 06:45:00', NULL, 'F'),"  // the period's last day
      "(3, '2024-04-01 00:00:00', 1, NULL, NULL, NULL),"                  // the day after
      "(4, '2024-03-10 00:00:00', 1, NULL, 'F', NULL),"                   // only cancelled items
      "(5, '2024-03-12 00:00:00', 1, NULL, NULL, 'T'),"                   // concluded
      "(6, '2024-03-15 00:00:00', 1, NULL, 'T', NULL),"                   // cancelled
      "(7, '2024-03-20 00:00:00', 2, NULL, NULL, NULL);"  // item of an inactive employee
      "INSERT INTO PRODUCAO_PEDIDO_ITEM (NUMERO, COD_PROD, COD_FUNC, CHK_CANCELADA) VALUES "
      "(2, 3, 2, NULL), (3, 2, 1, NULL), (4, 2, 1, 'T'), (5, 2, 1, NULL), (6, 2, 1, NULL), "
      "(7, 4, 3, 'F')");

  const json::array todas =
      Leitura("func_GetOrdensProducao", {"M", "01/03/2024", "31/03/2024", "0"});
  EXPECT_EQ(Numeros(todas), "2 7 4 1");
  ASSERT_FALSE(todas.empty());
  EXPECT_EQ(Membro(todas[0], "NOME"), "Maria Conceição");
  EXPECT_EQ(Membro(todas[0], "COD_RESPONSAVEL"), "2");
  EXPECT_EQ(Membro(todas[0], "HORA"), "06:45:00");
  EXPECT_EQ(Membro(todas[0], "FLG_STATUS"), "N");
  EXPECT_EQ(Membro(todas[0], "CHK_PEDIDO_CONCLUIDO"), "F");
  // Sector 0 is the same list.
  EXPECT_EQ(Leitura("func_GetOrdensProducaoSetor", {"M", "01/03/2024", "31/03/2024", "0"}), todas);

  const struct {
    const char* metodo;
    const char* valor;
    const char* numeros;
  } casos[] = {
      {"func_GetOrdensProducao", "1", "1"},       // order 4's only item is cancelled
      {"func_GetOrdensProducao", "2", "2"},       //
      {"func_GetOrdensProducao", "3", "7"},       // an inactive employee's own items count
      {"func_GetOrdensProducaoSetor", "1", "1"},  // but not for the sector
      {"func_GetOrdensProducaoSetor", "2", "2"}, {"func_GetOrdensProducaoSetor", "9", ""},
  };
  for (const auto& caso : casos) {
    const json::array r = Leitura(caso.metodo, {"M", "01/03/2024", "31/03/2024", caso.valor});
    EXPECT_EQ(Numeros(r), caso.numeros) << caso.metodo << " " << caso.valor;
    for (const json::value& o : r) {
      EXPECT_EQ(o.as_object().if_contains("NOME"), nullptr);
      EXPECT_EQ(o.as_object().if_contains("COD_RESPONSAVEL"), nullptr);
    }
  }

  // The day after is its own period.
  EXPECT_EQ(Numeros(Leitura("func_GetOrdensProducao", {"M", "01/04/2024", "01/04/2024", "0"})),
            "3");
  // A code that is not a whole number is refused by the server, not read as 0.
  for (const char* ruim : {"abc", "1.5", "", "99999999999"}) {
    const HttpTestResponse r =
        Get("func_GetOrdensProducao", {"M", "01/03/2024", "31/03/2024", ruim});
    EXPECT_EQ(r.status, 400) << ruim;
    EXPECT_NE(r.body.find("must be a whole number"), std::string::npos) << r.body;
  }
  // A date that is no date, a database that does not exist: the empty array.
  EXPECT_EQ(Get("func_GetOrdensProducao", {"M", "31/02/2024x", "31/03/2024", "0"}).body, "[]");
  EXPECT_TRUE(log_.HasPrefix("Erro ao retornar ordens de produção: "));
  EXPECT_EQ(Get("func_GetOrdensProducao", {"Nenhum", "01/03/2024", "31/03/2024", "0"}).body, "[]");
}

TEST_F(ForjaxxHttpTest, ItemsWithTheRecipeFactor) {
  // Product 2: recipe 5 KG / 50 units; product 5: 2.5 KG / 0 units; product 3: no recipe.
  Executa(
      "INSERT INTO PRODUCAO_PEDIDO_ITEM (NUMERO, COD_PROD, COD_FUNC) VALUES (1, 5, 1), (1, 3, 1)");
  const json::array itens = Leitura("func_GetOrdensProducaoItens", {"M", "ppi.NUMERO = 1"});
  ASSERT_EQ(itens.size(), 3u);
  std::string fatores;
  for (const json::value& i : itens)
    fatores += Membro(i, "COD_PROD") + ":" + Membro(i, "FATOR_KGUN") + ":" +
               Membro(i, "QTDE_PRODUCAO_UND") + " ";
  EXPECT_EQ(fatores, "2:0.1:50 5:0:0 3:0:0 ");
  // The item's own columns, the product's and its department's.
  const json::object& primeiro = itens[0].as_object();
  for (const char* m :
       {"ID", "NUMERO", "COD_FUNC", "QTDE_PEDIDA", "DESCRICAO", "FLG_UNIDADE_COMPRA", "COD_DEPART",
        "COD_SUBDEPART", "DESCRICAO_DEPART", "DESCRICAO_SUBDEPART", "QTDE_PRODUCAO_KG"})
    EXPECT_NE(primeiro.if_contains(m), nullptr) << m;

  // The condition is required; a failing one answers the empty array.
  EXPECT_EQ(Get("func_GetOrdensProducaoItens", {"M", ""}).body, "[]");
  EXPECT_TRUE(log_.Has("Erro ao retornar itens de ordens de produção: filtro vazio."));
  EXPECT_EQ(Get("func_GetOrdensProducaoItens", {"M", "coluna_que_nao_existe = 1"}).body, "[]");
}

TEST_F(ForjaxxHttpTest, NewOrderEditedOrderAndTheNextNewOrder) {
  // A new order with two items: the next number (the seed has order 1), the items on it.
  ASSERT_EQ(Post("func_PostOrdensProducao",
                 R"([[{"DATA_PRODUCAO":"20/03/2024","COD_RESPONSAVEL":"1",)"
                 R"J("OBSERVACAO":"(select 1)"}],)J"
                 R"([{"COD_PROD":"2","COD_FUNC":"1","QTDE_PEDIDA":"10"},)"
                 R"J({"ID":null,"COD_PROD":"3","COD_FUNC":"2","QTDE_PEDIDA":2.5}]])J"),
            "777");
  EXPECT_EQ(Valor("select NUMERO || ':' || COD_LOJA || ':' || OBSERVACAO || ':' || DATA_PRODUCAO "
                  "from PRODUCAO_PEDIDO_NOTA where NUMERO = 2"),
            "2:1:(select 1):2024-03-20 00:00:00");
  EXPECT_EQ(Valor("select group_concat(NUMERO || ':' || COD_PROD || ':' || QTDE_PEDIDA, ' ') from "
                  "(select * from PRODUCAO_PEDIDO_ITEM where ID > 1 order by ID)"),
            "2:2:10 2:3:2.5");
  // It is listed in its period.
  EXPECT_EQ(Numeros(Leitura("func_GetOrdensProducao", {"M", "20/03/2024", "20/03/2024", "0"})),
            "2");

  // Edited by its number, an item changed by its ID and one added without NUMERO: the added
  // item belongs to the order edited, not to a new number.
  const std::string idItem = Valor("select min(ID) from PRODUCAO_PEDIDO_ITEM where NUMERO = 2");
  ASSERT_EQ(
      Post("func_PostOrdensProducao", R"([[{"NUMERO":"2","OBSERVACAO":"revisada"}],)"
                                      R"([{"ID":")" +
                                          idItem +
                                          R"(","QTDE_PEDIDA":"12"},)"
                                          R"({"COD_PROD":"4","COD_FUNC":"1","QTDE_PEDIDA":"1"}]])"),
      "777");
  EXPECT_EQ(Valor("select OBSERVACAO from PRODUCAO_PEDIDO_NOTA where NUMERO = 2"), "revisada");
  EXPECT_EQ(Valor("select group_concat(NUMERO || ':' || COD_PROD || ':' || QTDE_PEDIDA, ' ') from "
                  "(select * from PRODUCAO_PEDIDO_ITEM where ID > 1 order by ID)"),
            "2:2:12 2:3:2.5 2:4:1");
  EXPECT_EQ(Numero("select count(*) from PRODUCAO_PEDIDO_NOTA"), 2);

  // The next new order has only its own item.
  ASSERT_EQ(
      Post("func_PostOrdensProducao", R"([[{"DATA_PRODUCAO":"21/03/2024","COD_RESPONSAVEL":"2"}],)"
                                      R"([{"COD_PROD":"6","COD_FUNC":"2","QTDE_PEDIDA":"5"}]])"),
      "777");
  EXPECT_EQ(Valor("select group_concat(COD_PROD) from PRODUCAO_PEDIDO_ITEM where NUMERO = 3"), "6");
}

TEST_F(ForjaxxHttpTest, BadOrderPostingsChangeNothing) {
  const std::string antes = Contagens();
  const std::string prefixo = "Erro ao gravar ordem de produção: ";
  const struct {
    const char* corpo;
    const char* motivo;
  } casos[] = {
      {R"([[{"COD_RESPONSAVEL":"1"}]])",
       "JsonReq deve trazer a lista de ordens e a lista de itens."},
      {R"([{"COD_RESPONSAVEL":"1"},[]])", "A lista de ordens não é um array JSON."},
      {R"([[],{"COD_PROD":"1"}])", "A lista de itens não é um array JSON."},
      {R"([[{"NUMERO":null,"COD_RESPONSAVEL":"1"}],[]])", "NUMERO inválido: null"},
      {R"([[{"NUMERO":"0","COD_RESPONSAVEL":"1"}],[]])", R"(NUMERO inválido: "0")"},
      {R"([[{"COD_RESPONSAVEL":"1"}],[{"NUMERO":0,"COD_PROD":"1"}]])", "NUMERO inválido: 0"},
      {R"([[],[{"COD_PROD":"1"}]])", "Item sem NUMERO e sem ordem de produção."},
  };
  for (const auto& caso : casos)
    EXPECT_EQ(Post("func_PostOrdensProducao", caso.corpo), prefixo + caso.motivo) << caso.corpo;

  // The database refuses the second statement (a column the items lack): the order is not kept.
  const std::string r = Post("func_PostOrdensProducao",
                             R"([[{"COD_RESPONSAVEL":"1"}],[{"COD_PROD":"1","SEM_COLUNA":"1"}]])");
  EXPECT_EQ(r.rfind(prefixo + "SQL: ", 0), 0u) << r;
  EXPECT_TRUE(log_.HasPrefix("Erro ao executar comando! "));
  EXPECT_EQ(Contagens(), antes);
  // No connection: the empty answer.
  EXPECT_EQ(Post("func_PostOrdensProducao", R"([[{"COD_RESPONSAVEL":"1"}],[]])", "Nenhum"), "");
  // The same app then posts normally, and the number dropped is drawn again.
  EXPECT_EQ(Post("func_PostOrdensProducao", R"([[{"COD_RESPONSAVEL":"1"}],[]])"), "777");
  EXPECT_EQ(Numero("select max(NUMERO) from PRODUCAO_PEDIDO_NOTA"), 2);
}

TEST_F(ForjaxxHttpTest, ProducedQuantitiesAndTheirCancellation) {
  // The seed's order 1 has one item of product 2.
  auto produzida = [this] {
    return Valor(
        "select QTDE_PRODUZIDA from PRODUCAO_PEDIDO_ITEM where NUMERO = 1 and "
        "COD_PROD = 2");
  };
  ASSERT_EQ(
      Post("func_LancaProducaoQtde", R"([{"NUMERO":"1","COD_PROD":"2","QTDE":"2","COD_FUNC":"1"},)"
                                     R"({"NUMERO":1,"COD_PROD":2,"QTDE":3,"COD_FUNC":1}])"),
      "777");
  EXPECT_EQ(produzida(), "5");
  const json::array lancados = Leitura("func_GetProducaoPedidoProducao", {"M", "1", "2"});
  ASSERT_EQ(lancados.size(), 2u);
  EXPECT_NE(lancados[0].as_object().if_contains("descricao"), nullptr);
  EXPECT_EQ(Membro(lancados[0], "COD_LOJA"), "1");
  // Today's date, as the database gives it, at midnight.
  EXPECT_EQ(Valor("select count(*) from PRODUCAO_PEDIDO_PRODUCAO where DT_PRODUCAO = "
                  "datetime('now','localtime','start of day')"),
            "2");

  const std::string id3 = Valor("select ID from PRODUCAO_PEDIDO_PRODUCAO where QTDE = 3");
  EXPECT_EQ(Cancela(id3), "777");
  EXPECT_EQ(produzida(), "2");
  // Still listed, marked as cancelled.
  const json::array depois = Leitura("func_GetProducaoPedidoProducao", {"M", "1", "2"});
  ASSERT_EQ(depois.size(), 2u);
  EXPECT_EQ(Valor("select CHK_EXCLUIDO from PRODUCAO_PEDIDO_PRODUCAO where ID = " + id3), "T");

  const std::string cancelar = "Erro ao cancelar quantidade produzida em ordem de produção: ";
  EXPECT_EQ(Cancela("abc"), cancelar + "ID inválido: \"abc\"");
  EXPECT_EQ(Cancela("999"), cancelar + "Lançamento 999 não encontrado.");
  EXPECT_EQ(produzida(), "2");
}

TEST_F(ForjaxxHttpTest, AProducedQuantityLandsWithItsRecountOrNotAtAll) {
  const std::string antes = Contagens();
  const std::string lancar = "Erro ao lançar quantidade produzida em ordem de produção: ";
  // The recount refused after the entry's insert: neither stays.
  Executa(
      "CREATE TRIGGER recusa BEFORE UPDATE ON PRODUCAO_PEDIDO_ITEM "
      "BEGIN SELECT RAISE(ABORT, 'item bloqueado'); END;");
  const std::string r =
      Post("func_LancaProducaoQtde", R"([{"NUMERO":"1","COD_PROD":"2","QTDE":"4"}])");
  EXPECT_EQ(r.rfind(lancar, 0), 0u) << r;
  EXPECT_NE(r.find("item bloqueado"), std::string::npos) << r;
  EXPECT_EQ(Contagens(), antes);
  Executa("DROP TRIGGER recusa");

  // App values are values: a date of the server's column shaped as SQL is refused, a quantity
  // must be a number.
  EXPECT_EQ(Post("func_LancaProducaoQtde",
                 R"J([{"NUMERO":"1","COD_PROD":"2","QTDE":"1","DT_PRODUCAO":"(getdate())"}])J")
                .rfind(lancar, 0),
            0u);
  EXPECT_EQ(Post("func_LancaProducaoQtde", R"([{"NUMERO":"1","COD_PROD":"2","QTDE":"1,5"}])"),
            lancar + "Quantidade inválida: \"1,5\"");
  EXPECT_EQ(Contagens(), antes);

  // A cancellation whose recount is refused is not kept either.
  ASSERT_EQ(Post("func_LancaProducaoQtde", R"([{"NUMERO":"1","COD_PROD":"2","QTDE":"4"}])"), "777");
  const std::string id = Valor("select max(ID) from PRODUCAO_PEDIDO_PRODUCAO");
  Executa(
      "CREATE TRIGGER recusa BEFORE UPDATE ON PRODUCAO_PEDIDO_ITEM "
      "BEGIN SELECT RAISE(ABORT, 'item bloqueado'); END;");
  EXPECT_EQ(Cancela(id).rfind("Erro ao cancelar quantidade produzida em ordem de produção: ", 0),
            0u);
  EXPECT_EQ(
      Valor("select ifnull(CHK_EXCLUIDO, 'F') from PRODUCAO_PEDIDO_PRODUCAO where ID = " + id),
      "F");
}

TEST_F(ForjaxxHttpTest, SixteenClientsPostingNewOrdersAtOnce) {
  constexpr int kClientes = 16;
  constexpr int kOrdens = 6;  // per client
  const int porta = server_.Port();
  std::atomic<int> prontos{0};
  std::vector<std::vector<std::string>> respostas(kClientes);
  std::vector<std::thread> clientes;
  for (int c = 0; c < kClientes; ++c) {
    clientes.emplace_back([&, c] {
      HttpTestClient app(static_cast<uint16_t>(porta));
      ++prontos;
      while (prontos.load() < kClientes) std::this_thread::yield();  // start together
      for (int o = 0; o < kOrdens; ++o) {
        // The order and its two items carry the same tag, so that each item's order is known.
        const std::string tag = std::to_string(c * 100 + o);
        const auto r = app.Post(RestPath("TForjaxx", "func_PostOrdensProducao", {"M"}),
                                R"([[{"COD_RESPONSAVEL":"1","OBSERVACAO":")" + tag +
                                    R"("}],[{"COD_PROD":"2","QTDE_PEDIDA":")" + tag +
                                    R"("},{"COD_PROD":"3","QTDE_PEDIDA":")" + tag + R"("}]])");
        respostas[static_cast<size_t>(c)].push_back(Resultado(r));
      }
    });
  }
  for (auto& t : clientes) t.join();
  for (const auto& r : respostas)
    for (const std::string& x : r) EXPECT_EQ(x, "777");

  // Every order its own number, and exactly its own two items.
  EXPECT_EQ(Numero("select count(*) from PRODUCAO_PEDIDO_NOTA where NUMERO > 1"),
            kClientes * kOrdens);
  EXPECT_EQ(Numero("select count(distinct OBSERVACAO) from PRODUCAO_PEDIDO_NOTA where NUMERO > 1"),
            kClientes * kOrdens);
  EXPECT_EQ(Numero("select count(*) from PRODUCAO_PEDIDO_NOTA n where NUMERO > 1 and (select "
                   "count(*) from PRODUCAO_PEDIDO_ITEM i where i.NUMERO = n.NUMERO and "
                   "i.QTDE_PEDIDA = n.OBSERVACAO) = 2 and (select count(*) from "
                   "PRODUCAO_PEDIDO_ITEM i where i.NUMERO = n.NUMERO) = 2"),
            kClientes * kOrdens);
}

}  // namespace
