// The requisition app's purchasing methods over HTTP against the SQLite ERP fixture with the
// service's own quotation tables: quotations, brands, product information, the purchasing
// look-ups and purchase orders, with the database checked after each posting.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <boost/json.hpp>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app_http_test.h"
#include "database/dm_conexao.h"
#include "methods/brevizo.h"
#include "support/platform_skips.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::demo;

namespace json = boost::json;

namespace {

constexpr const char* kVerLog = " Por favor, olhar o erro do SQL Server no log do servidor.";

class CotacaoHttpTest : public AppHttpTest {
 protected:
  void SetUp() override {
    AppHttpTest::SetUp();
    {
      // The quotation tables come from the service's schema check, as at start-up.
      TDMConexao dm{instalacao_, instalacao_.login};
      ASSERT_TRUE(dm.ConectaBancoMatriz());
      dm.VerificarEstruturaServico();
    }
    ASSERT_EQ(Numero("select count(*) from pragma_table_info('COTACAO_ITEM_FORNECEDOR') where "
                     "name = 'cod_forn_vendedor'"),
              1);
    Serve(MakeTBrevizoClass(modulo_));
  }
  // The rows of a read, each as its members' values joined by ":", sorted.
  std::vector<std::string> Linhas(const char* method, const std::vector<std::string>& params,
                                  const std::vector<const char*>& membros) {
    const json::value linhas = Get(method, params).Json();
    std::vector<std::string> out;
    for (const json::value& row : linhas.as_array()) {
      std::string s;
      for (const char* m : membros) s += (s.empty() ? "" : ":") + Membro(row, m);
      out.push_back(s);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // The error text of a read that answered an error reply, "" otherwise.
  std::string ErroLeitura(const char* method, const std::vector<std::string>& params) {
    const HttpTestResponse r = Get(method, params);
    const json::array a = r.Json().as_array();
    return a.size() == 1 ? Membro(a[0], "Erro") : std::string();
  }
  std::string Contagens() {
    return Valor(
        "select (select count(*) from COTACAO_NOTA) || '/' || (select count(*) from "
        "COTACAO_ITEM) || '/' || (select count(*) from COTACAO_MARCA) || '/' || (select "
        "count(*) from COTACAO_PRODUTO_INFO) || '/' || (select count(*) from "
        "COTACAO_ITEM_MARCA) || '/' || (select count(*) from COTACAO_ITEM_FORNECEDOR) || "
        "'/' || (select count(*) from PEDIDO_COMPRA)");
  }
};

constexpr const char* kNovaCotacao =
    R"([[{"HASH_COTACAO":"cot-9a1","DATA_VALIDADE":"2030-01-31","OBSERVACAO":"semanal"}],)"
    R"j([{"COD_PROD":"1","QTDE_DESEJADA":"3"},{"COD_PROD":"2","DESCRICAO_FORN":"Pão (francês)"}]])j";

TEST_F(CotacaoHttpTest, ANewQuotationByHashAndItsChanges) {
  ASSERT_EQ(Post("func_PostCotacao", kNovaCotacao), "1");
  EXPECT_EQ(Valor("select group_concat(COD_COTACAO || ':' || COD_PROD, ' ') from COTACAO_ITEM"),
            "1:1 1:2");
  EXPECT_EQ(Valor("select DESCRICAO_FORN from COTACAO_ITEM where COD_PROD = 2"), "Pão (francês)");
  EXPECT_EQ(Contagens(), "1/2/0/0/0/0/0");

  // The same hash again: refused by the database, nothing added, the posting rolled back whole.
  EXPECT_EQ(Post("func_PostCotacao", kNovaCotacao),
            std::string("Erro ao gravar cotação: Falha ao gravar cotação.") + kVerLog);
  EXPECT_EQ(Contagens(), "1/2/0/0/0/0/0");

  // Later changes name the quotation; an item naming itself is updated, a new one added.
  ASSERT_EQ(
      Post("func_PostCotacao", R"([[{"COD_COTACAO":"1","FLG_STATUS":"F"}],)"
                               R"([{"COD_COTACAO_ITEM":"1","COD_COTACAO":"1","QTDE_DESEJADA":"5"},)"
                               R"({"COD_COTACAO":"1","COD_PROD":"3"}]])"),
      "1");
  EXPECT_EQ(Valor("select FLG_STATUS || ':' || OBSERVACAO from COTACAO_NOTA"), "F:semanal");
  EXPECT_EQ(Decimal("select QTDE_DESEJADA from COTACAO_ITEM where COD_COTACAO_ITEM = 1"), 5.0);
  EXPECT_EQ(Contagens(), "1/3/0/0/0/0/0");

  EXPECT_EQ(Linhas("func_GetCotacaoNota", {"M", ""}, {"cod_cotacao", "hash_cotacao"}),
            std::vector<std::string>{"1:cot-9a1"});
  EXPECT_EQ(Linhas("func_GetCotacaoItem", {"M", "CI.cod_prod < 3"}, {"cod_prod", "descricao"}),
            (std::vector<std::string>{"1:Café Torrado 500g", "2:Pão Francês"}));
}

TEST_F(CotacaoHttpTest, AQuotationPostingThatFailsLeavesNothing) {
  struct Caso {
    const char* corpo;
    std::string resposta;
  };
  const Caso casos[] = {
      {R"([[{"HASH_COTACAO":"","DATA_VALIDADE":"2030-01-31"}],[{"COD_PROD":"1"}]])",
       "Erro ao gravar cotação: Falha ao gravar cotação. Nenhum hash informado."},
      // The note is inserted before its items fail: it goes too.
      {R"([[{"HASH_COTACAO":"h1","DATA_VALIDADE":"2030-01-31"}],)"
       R"([{"COD_PROD":"1"},{"COD_PROD":"2","COLUNA_NOVA":"1"}]])",
       std::string("Erro ao gravar cotação: Falha ao gravar itens.") + kVerLog},
      {R"([[],[{"COD_PROD":"1","COD_COTACAO":"0"}]])",
       "Erro ao gravar cotação: Falha ao gravar itens. Um ou mais itens estão sem identificação "
       "da cotação."},
      {R"([[{"HASH_COTACAO":"h2"}]])",  // without its validity date
       std::string("Erro ao gravar cotação: Falha ao gravar cotação.") + kVerLog},
      {R"([[{"COD_COTACAO":"7","COLUNA_NOVA":"1"}]])",
       std::string("Erro ao gravar cotação: Falha ao atualizar cotação.") + kVerLog},
      {"[]", "0"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(Post("func_PostCotacao", c.corpo), c.resposta) << c.corpo;
    EXPECT_EQ(Contagens(), "0/0/0/0/0/0/0") << c.corpo;
  }
  EXPECT_EQ(Post("func_PostCotacao", kNovaCotacao), "1");
}

TEST_F(CotacaoHttpTest, BrandsAndProductInformationAreStoredAsSent) {
  // Texts shaped like SQL expressions are values: stored literally, never run.
  ASSERT_EQ(Post("func_PostCotacaoMarca",
                 R"j([{"COD_PROD":"1","MARCA":"(importada)","CHK_ATIVO":"T"},)j"
                 R"j({"COD_PROD":"1","MARCA":"(select 'executada')","CHK_ATIVO":"F"}])j"),
            "777");
  EXPECT_EQ(Valor("select group_concat(COD_MARCA || '=' || MARCA || ':' || CHK_ATIVO, ' ') from "
                  "COTACAO_MARCA"),
            "1=(importada):T 2=(select 'executada'):F");
  // Only active brands without a condition; the app's condition narrows them further.
  EXPECT_EQ(Linhas("func_GetCotacaoMarca", {"M", ""}, {"cod_marca", "marca"}),
            std::vector<std::string>{"1:(importada)"});
  EXPECT_EQ(Linhas("func_GetCotacaoMarca", {"M", "cod_prod = 2"}, {"cod_marca"}),
            std::vector<std::string>{});

  // A row naming its brand updates it.
  ASSERT_EQ(Post("func_PostCotacaoMarca", R"j([{"COD_MARCA":"2","MARCA":"(x)","CHK_ATIVO":"T"}])j"),
            "777");
  EXPECT_EQ(Valor("select group_concat(COD_MARCA || '=' || MARCA || ':' || CHK_ATIVO, ' ') from "
                  "COTACAO_MARCA"),
            "1=(importada):T 2=(x):T");

  for (const char* descricao : {"(x)", "Arroz (5kg)"}) {
    ASSERT_EQ(Post("func_PostCotacaoProdutoInfo",
                   std::string(R"([{"COD_PROD":"1","DESCRICAO_FORN":")") + descricao + "\"}]"),
              "777");
    EXPECT_EQ(Valor("select group_concat(COD_PROD || '=' || DESCRICAO_FORN) from "
                    "COTACAO_PRODUTO_INFO"),
              std::string("1=") + descricao);
  }
  EXPECT_EQ(Linhas("func_GetCotacaoProdutoInfo", {"M", "cod_prod = 1"}, {"descricao_forn"}),
            std::vector<std::string>{"Arroz (5kg)"});
}

TEST_F(CotacaoHttpTest, ItemBrandsAndSuppliersAreOneRowPerKey) {
  ASSERT_EQ(Post("func_PostCotacao", kNovaCotacao), "1");
  ASSERT_EQ(Post("func_PostCotacaoMarca", R"([{"COD_PROD":"1","MARCA":"Tio","CHK_ATIVO":"T"}])"),
            "777");
  Executa(
      "insert into FORNECEDOR_VENDEDOR (COD_FORN, NOME, CHK_ATIVO) values (1, 'Carla', 'T'), "
      "(1, 'Rui', 'T')");
  for (int vez = 0; vez < 2; ++vez) {
    ASSERT_EQ(Post("func_PostCotacaoItemMarca", R"([{"COD_COTACAO_ITEM":"1","COD_MARCA":"1"}])"),
              "777");
    EXPECT_EQ(Numero("select count(*) from COTACAO_ITEM_MARCA"), 1) << vez;
  }
  for (const char* vendedor : {"1", "2"}) {
    ASSERT_EQ(Post("func_PostCotacaoItemForn",
                   std::string(R"([{"COD_COTACAO_ITEM":"1","COD_FORN":"1","COD_FORN_VENDEDOR":")") +
                       vendedor + "\"},{\"COD_COTACAO_ITEM\":\"2\",\"COD_FORN\":\"2\"}]"),
              "777");
    EXPECT_EQ(Valor("select group_concat(COD_COTACAO_ITEM || ':' || COD_FORN || ':' || "
                    "ifnull(COD_FORN_VENDEDOR, '-'), ' ') from COTACAO_ITEM_FORNECEDOR"),
              std::string("1:1:") + vendedor + " 2:2:-");
  }
  EXPECT_EQ(Linhas("func_GetCotacaoItemMarca", {"M", ""}, {"cod_cotacao_item", "marca"}),
            std::vector<std::string>{"1:Tio"});
  // The supplier's name, and its sales contact where one is linked.
  EXPECT_EQ(Linhas("func_GetCotacaoItemForn", {"M", ""},
                   {"cod_cotacao_item", "cod_forn", "nome_fantasia", "NOME"}),
            (std::vector<std::string>{"1:1:Distribuidora Ação:Rui", "2:2:Moinho Sul:<null>"}));
}

TEST_F(CotacaoHttpTest, FailuresAnswerTheirPrefixAndKeepNothing) {
  struct Caso {
    const char* metodo;
    const char* corpo;
    const char* prefixo;
  };
  const Caso casos[] = {
      {"func_PostCotacaoMarca", R"([{"COD_PROD":"1","MARCA":"a"},{"COD_PROD":"1","X":"1"}])",
       "Erro ao gravar COTACAO_MARCA: SQL: "},
      {"func_PostCotacaoProdutoInfo", R"([{"COD_PROD":"1"},{"COD_PROD":"2","X":"1"}])",
       "Erro ao gravar COTACAO_PRODUTO_INFO: SQL: "},
      {"func_PostCotacaoItemMarca",
       R"([{"COD_COTACAO_ITEM":"1","COD_MARCA":"1"},{"COD_COTACAO_ITEM":"2","X":"1"}])",
       "Erro ao gravar COTACAO_ITEM_MARCA: SQL: "},
      {"func_PostCotacaoItemForn",
       R"([{"COD_COTACAO_ITEM":"1","COD_FORN":"1"},{"COD_COTACAO_ITEM":"2","X":"1"}])",
       "Erro ao gravar COTACAO_ITEM_FORNECEDOR: SQL: "},
      {"func_PostPedidoCompra", R"([{"COD_PROD":"1","QUANTIDADE":"2"},{"COD_PROD":"2","X":"1"}])",
       "Erro ao gravar PEDIDO_COMPRA: SQL: "},
  };
  for (const Caso& c : casos) {
    const std::string resposta = Post(c.metodo, c.corpo);
    EXPECT_EQ(resposta.rfind(c.prefixo, 0), 0u) << resposta;
    // The reason carries the statements as sent, the failing one among them.
    EXPECT_NE(resposta.find("[X]"), std::string::npos) << resposta;
    EXPECT_EQ(Contagens(), "0/0/0/0/0/0/0") << c.metodo;
    EXPECT_EQ(Post(c.metodo, "[]"), "777") << c.metodo;
  }

  // Reads that fail answer their prefix; without a database, an empty array.
  const std::pair<const char*, const char*> leituras[] = {
      {"func_GetCotacaoMarca", "Erro ao buscar COTACAO_MARCA: "},
      {"func_GetCotacaoProdutoInfo", "Erro ao buscar COTACAO_PRODUTO_INFO: "},
      {"func_GetCotacaoNota", "Erro ao buscar COTACAO_NOTA: "},
      {"func_GetCotacaoItem", "Erro ao buscar COTACAO_ITEM: "},
      {"func_GetCotacaoItemMarca", "Erro ao buscar COTACAO_ITEM_MARCA: "},
      {"func_GetCotacaoItemForn", "Erro ao buscar COTACAO_ITEM_FORNECEDOR: "},
  };
  for (const auto& [metodo, prefixo] : leituras) {
    EXPECT_EQ(ErroLeitura(metodo, {"M", "coluna_inexistente = 1"}).rfind(prefixo, 0), 0u) << metodo;
    EXPECT_EQ(Get(metodo, {"BancoQueNaoExiste", ""}).body, "[]") << metodo;
  }
  EXPECT_EQ(
      Resultado(app_->Post(RestPath("TBrevizo", "func_PostPedidoCompra", {"BancoQueNaoExiste"}),
                           R"([{"COD_PROD":"1"}])")),
      "");
}

// Goods received N days before today at a given time, as the ERP stores it, with the text a
// date-time of SQL Server shows in a reply.
struct Entrada {
  std::string iso;
  std::string exibida;
};
Entrada DiasAtras(int dias, int hora, int minuto) {
  const std::time_t agora = std::time(nullptr);
  std::tm t{};
#ifdef _WIN32
  localtime_s(&t, &agora);
#else
  localtime_r(&agora, &t);
#endif
  t.tm_mday -= dias;
  t.tm_hour = hora;
  t.tm_min = minuto;
  t.tm_sec = 0;
  t.tm_isdst = -1;
  std::mktime(&t);
  char iso[32], exibida[32];
  std::strftime(iso, sizeof iso, "%Y-%m-%d %H:%M:%S", &t);
  std::strftime(exibida, sizeof exibida,
                hora == 0 && minuto == 0 ? "%d/%m/%Y" : "%d/%m/%Y %H:%M:%S", &t);
  return {iso, exibida};
}

struct NotaEntrada {
  int entrada, fornecedor;
  Entrada data;
  std::vector<int> produtos;
};

class CompraHttpTest : public CotacaoHttpTest {
 protected:
  void SetUp() override {
    CotacaoHttpTest::SetUp();
    // Goods received from suppliers 1 and 2, dated relative to today.
    const NotaEntrada notas[] = {{10, 1, DiasAtras(10, 9, 30), {2, 8}},
                                 {11, 1, DiasAtras(20, 9, 30), {4}},
                                 {12, 2, DiasAtras(40, 15, 0), {2}},
                                 {13, 1, DiasAtras(100, 9, 30), {6, 2}},
                                 {14, 2, DiasAtras(5, 0, 0), {4}}};
    std::string sql;
    for (const NotaEntrada& n : notas) {
      sql += "insert into ENTRADA_ESTOQUE (COD_ENTRADA, COD_FORN, DATA_ENTRADA) values (" +
             std::to_string(n.entrada) + ", " + std::to_string(n.fornecedor) + ", '" + n.data.iso +
             "');";
      for (int p : n.produtos)
        sql += "insert into ITEMS_ENTRADA (COD_ENTRADA, COD_PROD) values (" +
               std::to_string(n.entrada) + ", " + std::to_string(p) + ");";
      data_[n.entrada] = n.data.exibida;
    }
    // Below their ideal stock: products 2, 4 and 6 of supplier 1 (product 14 has no stock
    // recorded, so no total to compare); every other product is at or above it.
    sql +=
        "update PRODUTO set QTDE_ESTOQUE_IDEAL = case when COD_PROD in (2, 4, 6, 14) then 100 "
        "else 0 end;";
    Executa(sql);
  }

  // "product:supplier:name:date of entry N".
  std::string Ultima(int produto, int fornecedor, int entrada) {
    return std::to_string(produto) + ":" + std::to_string(fornecedor) + ":" +
           (fornecedor == 1 ? "Distribuidora Ação" : "Moinho Sul") + ":" + data_[entrada];
  }
  std::vector<std::string> Ultimos(const std::string& produtos, const std::string& dias) {
    return Linhas("func_UltimosFornecedoresProd", {"M", produtos, dias},
                  {"cod_prod", "cod_forn", "nome", "ultima_entrada"});
  }
  std::vector<std::string> AbaixoDoIdeal(const std::string& fornecedor, const std::string& dias) {
    return Linhas("func_ProdutosAbaixoEstoqueIdeal", {"M", fornecedor, dias}, {"cod_prod"});
  }

  std::map<int, std::string> data_;
};

TEST_F(CompraHttpTest, LastSuppliersOfProductsWithinThePeriod) {
  using V = std::vector<std::string>;
  // 0 days means 90: the delivery 100 days old is out, the one 40 days old in.
  EXPECT_EQ(Ultimos("2,4,6", "0"),
            (V{Ultima(2, 1, 10), Ultima(2, 2, 12), Ultima(4, 1, 11), Ultima(4, 2, 14)}));
  EXPECT_EQ(Ultimos(" 2 , 4,6 ", "30"), (V{Ultima(2, 1, 10), Ultima(4, 1, 11), Ultima(4, 2, 14)}));
  EXPECT_EQ(Ultimos("6,2", "120"), (V{Ultima(2, 1, 10), Ultima(2, 2, 12), Ultima(6, 1, 13)}));
  EXPECT_EQ(Ultimos("9", "0"), V{});

  // A list that is not whole numbers separated by commas is refused, never placed in the SQL.
  for (const char* lista : {"2;4", "2,,4", "2 4", "2,x", "2) or (1=1", ",", " "}) {
    const std::string erro = ErroLeitura("func_UltimosFornecedoresProd", {"M", lista, "0"});
    EXPECT_EQ(erro.rfind("Erro ao buscar Ultimos Fornecedores: ", 0), 0u) << lista << ": " << erro;
  }
  EXPECT_EQ(ErroLeitura("func_UltimosFornecedoresProd", {"M", "2;4", "0"}),
            "Erro ao buscar Ultimos Fornecedores: a lista de produtos deve ter códigos numéricos "
            "separados por vírgula: 2;4");
  // The number of days is a whole number.
  EXPECT_EQ(Get("func_UltimosFornecedoresProd", {"M", "2", "trinta"}).status, 400);
  EXPECT_EQ(Get("func_ProdutosAbaixoEstoqueIdeal", {"M", "1", "1.5"}).status, 400);
}

TEST_F(CompraHttpTest, ProductsBelowTheirIdealStock) {
  using V = std::vector<std::string>;
  // All of the supplier's products.
  EXPECT_EQ(AbaixoDoIdeal("1", "0"), (V{"2", "4", "6"}));
  EXPECT_EQ(AbaixoDoIdeal("2", "0"), V{});
  // Only those of the supplier's latest delivery in the period (entry 10: products 2 and 8).
  EXPECT_EQ(AbaixoDoIdeal("1", "30"), V{"2"});
  EXPECT_EQ(AbaixoDoIdeal("1", "200"), V{"2"});
  // Supplier 2's latest delivery in 30 days brought product 4, whoever supplies it otherwise.
  EXPECT_EQ(AbaixoDoIdeal("2", "30"), V{"4"});
  // No delivery in the period: nothing.
  EXPECT_EQ(AbaixoDoIdeal("2", "3"), V{});
  EXPECT_EQ(AbaixoDoIdeal("1 or 1=1", "0"), V{});

  const json::array linhas =
      Get("func_ProdutosAbaixoEstoqueIdeal", {"M", "1", "0"}).Json().as_array();
  ASSERT_EQ(linhas.size(), 3u);
  EXPECT_EQ(Membro(linhas[0], "cod_forn"), "1");
  EXPECT_EQ(std::stod(Membro(linhas[0], "qtde_estoque_ideal")), 100.0);
  EXPECT_EQ(std::stod(Membro(linhas[0], "qtde_estoque_atual")), 16.5);
}

TEST_F(CompraHttpTest, APurchaseOrderWithItsLines) {
  ASSERT_EQ(Post("func_PostPedidoCompra",
                 R"([{"COD_PROD":"1","COD_FORN":"1","QUANTIDADE":"12"},)"
                 R"({"COD_PROD":"2","COD_FORN":"1","QUANTIDADE":"5","COD_LOJA":"3"}])"),
            "777");
  ASSERT_EQ(Post("func_PostPedidoCompra", R"([{"COD_PROD":"1","COD_FORN":"2","QUANTIDADE":"1"}])"),
            "777");
  // Lines naming their order change it.
  ASSERT_EQ(Post("func_PostPedidoCompra", R"([{"NUM_PED":"1","COD_PROD":"1","QUANTIDADE":"20"},)"
                                          R"j({"NUM_PED":"1","COD_PROD":"4","QUANTIDADE":7.5}])j"),
            "777");
  EXPECT_EQ(Valor("select group_concat(NUM_PED || ':' || COD_PROD || ':' || ifnull(COD_LOJA, '-') "
                  "|| ':' || QUANTIDADE, ' ') from (select * from PEDIDO_COMPRA order by NUM_PED, "
                  "COD_PROD)"),
            "1:1:1:20 1:2:3:5 1:4:1:7.5 2:1:1:1");
}

TEST_F(CompraHttpTest, EightClientsPostingPurchaseOrdersAtOnce) {
  server_.Stop();
  constexpr int kClientes = 8;
  constexpr int kPedidos = 3;
  HttpSettings s = server_.Settings();
  s.worker_threads = kClientes;
  server_.SetSettings(s);
  server_.Start();
  const uint16_t porta = server_.Port();

  // Natively, and through the ODBC backend, whose transactions, as SQL Server's, do not keep a
  // second posting from reading the maximum before the first one's lines are in.
  const std::pair<std::string, std::string> backends[] = {
      {"sqlite:" + Pasta(), "M"}, {"sqlite-odbc:" + Pasta(), "BancoPalvoMatriz"}};
  for (const auto& [instancia, nomeBanco] : backends) {
    // A lambda may not capture a structured binding before clang 16.
    const std::string& banco = nomeBanco;
    if (instancia.starts_with("sqlite-odbc:") && !OdbcSqliteRuns()) continue;
    instalacao_.Instancia = instancia;
    Executa("delete from PEDIDO_COMPRA");
    std::vector<std::vector<std::string>> respostas(kClientes);
    std::atomic<int> prontos{0};
    std::vector<std::thread> clientes;
    for (int c = 0; c < kClientes; ++c) {
      clientes.emplace_back([&, c] {
        HttpTestClient app(porta);
        ++prontos;
        while (prontos.load() < kClientes) std::this_thread::yield();  // start together
        for (int p = 0; p < kPedidos; ++p) {
          // Each order's lines carry its client and order in the quantity.
          const std::string marca = std::to_string(c * 10 + p);
          std::string corpo = "[";
          for (int prod = 1; prod <= 3; ++prod)
            corpo += std::string(prod > 1 ? "," : "") + R"({"COD_PROD":")" + std::to_string(prod) +
                     R"(","QUANTIDADE":")" + marca + "\"}";
          corpo += "]";
          respostas[static_cast<size_t>(c)].push_back(
              Resultado(app.Post(RestPath("TBrevizo", "func_PostPedidoCompra", {banco}), corpo)));
        }
      });
    }
    for (auto& t : clientes) t.join();

    for (const auto& r : respostas)
      EXPECT_EQ(r, std::vector<std::string>(kPedidos, "777")) << instancia;
    EXPECT_EQ(Numero("select count(distinct NUM_PED) from PEDIDO_COMPRA"), kClientes * kPedidos)
        << instancia;
    EXPECT_EQ(Numero("select max(NUM_PED) from PEDIDO_COMPRA"), kClientes * kPedidos) << instancia;
    // Every order exactly its own three lines: one quantity per order, one order per quantity.
    EXPECT_EQ(Numero("select count(*) from (select NUM_PED from PEDIDO_COMPRA group by NUM_PED "
                     "having count(*) = 3 and count(distinct QUANTIDADE) = 1)"),
              kClientes * kPedidos)
        << instancia;
    EXPECT_EQ(Numero("select count(distinct QUANTIDADE) from PEDIDO_COMPRA"), kClientes * kPedidos)
        << instancia;
  }
}

}  // namespace
