// The requisition app's server class over HTTP against the SQLite ERP fixture, called the way the
// app calls it, with the database checked after each posting.
#include <atomic>
#include <boost/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app_http_test.h"
#include "database/service_schema.h"
#include "methods/brevizo.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::demo;

namespace json = boost::json;

namespace {

class BrevizoHttpTest : public AppHttpTest {
 protected:
  void SetUp() override {
    AppHttpTest::SetUp();
    Serve(MakeTBrevizoClass(modulo_));
  }

  // How many rows each requisition table and the movement table hold.
  std::string Contagens() {
    return Valor(
        "select (select count(*) from REQUISICAO_NOTA) || '/' || (select count(*) from "
        "REQUISICAO_ITEM) || '/' || (select count(*) from REQUISICAO_SEPARACAO) || '/' || "
        "(select count(*) from PRODUTO_MOVIMENTACAO) || '/' || (select count(*) from "
        "TRANSFERE_NOTA)");
  }
  // The movements of a requisition item: "kind:stock type:quantity:source table" in order.
  std::string Movimentos(const std::string& idItem) {
    return Valor(
        "select ifnull(group_concat(m, ' '), '') from (select FLG_TIPO_MOV || ':' || COD_ESTOQUE "
        "|| ':' || QUANTIDADE || ':' || ORIGEM_TABELA as m from PRODUTO_MOVIMENTACAO where "
        "ORIGEM_TELA = 'BREVIZO_TRANSF' and DOCUMENTO_NOTA = " +
        idItem + " and DOCUMENTO_ITEM = " + idItem + " order by ID)");
  }
};

constexpr const char* kNovaRequisicao =
    R"([[{"HASH_REQUISICAO":"tab-7f3a","COD_FUNC":"2","COD_ESTOQUE_ORIG":"2",)"
    R"("COD_ESTOQUE_DEST":"3","FLG_STATUS":"A","FLG_VINC":"T"}],)"
    R"([{"COD_PROD":"1","DESCRICAO":"Arroz","QTDE_REQUISITADA":"4"},)"
    R"({"COD_PROD":"2","DESCRICAO":"Pão","QTDE_REQUISITADA":"2"}]])";

TEST_F(BrevizoHttpTest, TheLifeOfARequisition) {
  // The catalogue ID of REQUISICAO_ITEM differs between installations: the bookings and the
  // transfer's read must both find it.
  Executa("update CATALOGO_TABELAS set ID = 31 where NOME = 'REQUISICAO_ITEM'");

  // New: inserted, its ID read back by the hash, both items given that ID; nothing booked yet.
  ASSERT_EQ(Post("func_PostRequisicao", kNovaRequisicao), "1");
  EXPECT_EQ(Valor("select group_concat(ID_REQUISICAO || ':' || COD_PROD, ' ') from "
                  "REQUISICAO_ITEM"),
            "1:1 1:2");
  EXPECT_EQ(Contagens(), "1/2/0/3/0");

  // Item 1 confirmed with 3: exit from type 2 and entry into type 3, booked once, marked.
  ASSERT_EQ(Post("func_PostRequisicao",
                 R"([[],[{"ID_ITEM":"1","ID_REQUISICAO":"1","QTDE_CONFIRMADA":"3",)"
                 R"("FLG_ESTOQUE":"C"}]])"),
            "1");
  EXPECT_EQ(Movimentos("1"), "S:2:3:31 E:3:3:31");
  EXPECT_EQ(Valor("select group_concat(f, '') from (select ifnull(FLG_ESTOQUE, '-') as f from "
                  "REQUISICAO_ITEM order by ID_ITEM)"),
            "T-");

  // In separation: a note alone answers 0 (the ID comes from a new note or from the items).
  ASSERT_EQ(Post("func_PostRequisicao", R"([[{"ID_REQUISICAO":"1","FLG_STATUS":"S"}]])"), "0");
  ASSERT_EQ(
      Post("func_PostSeparacao", R"([{"ID_REQUISICAO":"1","ID_ITEM":"2","QTDE_SEPARADA":"1.5"},)"
                                 R"({"ID_REQUISICAO":"1","ID_ITEM":"2","QTDE_SEPARADA":"0.5"}])"),
      "777");
  EXPECT_EQ(Decimal("select QTDE_SEPARADA from REQUISICAO_ITEM where ID_ITEM = 2"), 2.0);
  EXPECT_EQ(Valor("select ifnull(QTDE_SEPARADA, 'null') from REQUISICAO_ITEM where ID_ITEM = 1"),
            "null");
  EXPECT_EQ(Get("func_GetSeparacao", {"M", "id_item = 2"}).Json().as_array().size(), 2u);
  json::array itens = Get("func_GetRequisicaoItens", {"M", "id_item = 2"}).Json().as_array();
  ASSERT_EQ(itens.size(), 1u);
  EXPECT_EQ(Membro(itens[0], "qtde_separada"), "2");

  // Item 2 moves its separated quantity; then the requisition is finished and linked.
  ASSERT_EQ(Post("func_PostRequisicao",
                 R"([[],[{"ID_ITEM":"2","ID_REQUISICAO":"1","FLG_ESTOQUE":"S"}]])"),
            "1");
  EXPECT_EQ(Movimentos("2"), "S:2:2:31 E:3:2:31");
  ASSERT_EQ(Post("func_PostRequisicao", R"([[{"ID_REQUISICAO":"1","FLG_STATUS":"F"}]])"), "0");
  EXPECT_EQ(Valor("select COD_VINC from REQUISICAO_NOTA where ID_REQUISICAO = 1"), "1");
  EXPECT_EQ(Valor("select COD_FUNC from TRANSFERE_NOTA where COD_NOTA = 1"), "2");
  EXPECT_EQ(Valor("select group_concat(COD_PROD || ':' || QUANTIDADE || ':' || COD_ORIG || ':' || "
                  "COD_DEST || ':' || CHK_ESTOQUE, ' ') from (select * from TRANSFERE_ITEM where "
                  "COD_NOTA = 1 order by ITEM)"),
            "1:3:2:3:F 2:2:2:3:F");
  // Stored without booking: the requisition's own four movements are all there are.
  EXPECT_EQ(Contagens(), "1/2/2/7/1");

  // A later posting links nothing twice and books nothing again.
  ASSERT_EQ(Post("func_PostRequisicao", "[]"), "0");
  EXPECT_EQ(Contagens(), "1/2/2/7/1");
  json::array nota = Get("func_GetRequisicaoNota", {"M", "id_requisicao = 1"}).Json().as_array();
  ASSERT_EQ(nota.size(), 1u);
  EXPECT_EQ(Membro(nota[0], "COD_VINC"), "1");
}

TEST_F(BrevizoHttpTest, ARetriedNewRequisitionAnswersTheSameId) {
  ASSERT_EQ(Post("func_PostRequisicao", kNovaRequisicao), "1");
  // The answer was lost and the app sends the same posting again.
  EXPECT_EQ(Post("func_PostRequisicao", kNovaRequisicao), "1");
  EXPECT_EQ(Contagens(), "1/2/0/3/0");
  EXPECT_EQ(Numero("select count(*) from REQUISICAO_NOTA where HASH_REQUISICAO = 'tab-7f3a'"), 1);
}

TEST_F(BrevizoHttpTest, FailuresAnswerTheirTextAndWriteNothing) {
  instalacao_.ConexaoIP = true;  // one slot per caller and database: a failure must not spoil it
  struct Caso {
    const char* metodo;
    const char* corpo;
    const char* resposta;
  };
  const Caso casos[] = {
      {"func_PostRequisicao", R"([[{"HASH_REQUISICAO":"","FLG_STATUS":"A"}],[{"COD_PROD":"1"}]])",
       "Erro ao gravar requisição: Falha ao gravar nota. Nenhum hash informado."},
      {"func_PostRequisicao", R"([[],[{"ID_REQUISICAO":"0","COD_PROD":"1"},{"COD_PROD":"2"}]])",
       "Erro ao gravar requisição: Falha ao gravar itens. Um ou mais itens estão sem "
       "identificação da requisição."},
      {"func_PostRequisicao",
       R"([[{"HASH_REQUISICAO":"x1"}],[{"COD_PROD":"1"},{"COD_PROD":"2","COLUNA_NOVA":"1"}]])",
       "Erro ao gravar requisição: Falha ao gravar itens. Por favor, olhar o erro do SQL Server "
       "no log do servidor."},
      {"func_PostRequisicao", R"([[{"HASH_REQUISICAO":"x2","COLUNA_NOVA":"1"}]])",
       "Erro ao gravar requisição: Falha ao gravar nota. Por favor, olhar o erro do SQL Server "
       "no log do servidor."},
      {"func_PostRequisicao", R"([[{"ID_REQUISICAO":"9","COLUNA_NOVA":"1"}]])",
       "Erro ao gravar requisição: Falha ao atualizar nota. Por favor, olhar o erro do SQL "
       "Server no log do servidor."},
      {"func_PostRequisicao", "[]", "0"},
      {"func_PostSeparacao", R"([{"ID_REQUISICAO":"1","ID_ITEM":"1"},{"ID_ITEM":"1"}])",
       "Erro ao gravar separação: Falha ao gravar separação. Um ou mais itens estão sem "
       "identificação da requisição."},
      {"func_PostSeparacao", R"([{"ID_REQUISICAO":"1","QTDE_SEPARADA":"1"}])",
       "Erro ao gravar separação: Falha ao gravar separação. Um ou mais itens estão sem "
       "identificação do item da requisição."},
      {"func_PostSeparacao", R"([{"ID_REQUISICAO":"1","ID_ITEM":"1","COLUNA_NOVA":"1"}])",
       "Erro ao gravar separação: Falha ao gravar separação. Por favor, olhar o erro do SQL "
       "Server no log do servidor."},
      {"func_PostSeparacao", "[]", "777"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(Post(c.metodo, c.corpo), c.resposta) << c.corpo;
    EXPECT_EQ(Contagens(), "0/0/0/3/0") << c.corpo;
  }

  struct Leitura {
    const char* metodo;
    const char* prefixo;
  };
  const Leitura leituras[] = {
      {"func_RetornaQtdeRequisicoesStatus", "Erro ao buscar Status de Requisições: "},
      {"func_RetornaQtdeRequisicoesItens", "Erro ao buscar itens mais requisitados: "},
      {"func_GetRequisicaoNota", "Erro ao buscar requisições: "},
      {"func_GetRequisicaoItens", "Erro ao buscar itens requisitados: "},
      {"func_GetSeparacao", "Erro ao buscar itens separados: "},
  };
  for (const Leitura& l : leituras) {
    json::array r = Get(l.metodo, {"M", "coluna_inexistente = 1"}).Json().as_array();
    ASSERT_EQ(r.size(), 1u) << l.metodo;
    EXPECT_EQ(Membro(r[0], "Erro").rfind(l.prefixo, 0), 0u) << json::serialize(r);
    EXPECT_EQ(Get(l.metodo, {"BancoQueNaoExiste", ""}).body, "[]") << l.metodo;
  }

  // The same caller's slot works after all of that.
  EXPECT_EQ(Post("func_PostRequisicao", kNovaRequisicao), "1");
  EXPECT_EQ(Contagens(), "1/2/0/3/0");
}

TEST_F(BrevizoHttpTest, ASeparationWhoseRecountFailsLeavesNothing) {
  Executa(
      "insert into REQUISICAO_NOTA (ID_REQUISICAO, HASH_REQUISICAO, FLG_STATUS) values (1, 'h', "
      "'S');"
      "insert into REQUISICAO_ITEM (ID_ITEM, ID_REQUISICAO, COD_PROD) values (1, 1, 1);"
      "create trigger recontagem before update on REQUISICAO_ITEM begin select raise(abort, "
      "'recontagem recusada'); end;");
  const char* separacao = R"([{"ID_REQUISICAO":"1","ID_ITEM":"1","QTDE_SEPARADA":"2"}])";
  EXPECT_EQ(Post("func_PostSeparacao", separacao),
            "Erro ao gravar separação: Falha ao gravar quantidade separada na requisição. Por "
            "favor, olhar o erro do SQL Server no log do servidor.");
  EXPECT_EQ(Numero("select count(*) from REQUISICAO_SEPARACAO"), 0);

  // The app's retry then separates the quantity once.
  Executa("drop trigger recontagem");
  EXPECT_EQ(Post("func_PostSeparacao", separacao), "777");
  EXPECT_EQ(Decimal("select QTDE_SEPARADA from REQUISICAO_ITEM where ID_ITEM = 1"), 2.0);
}

TEST_F(BrevizoHttpTest, AnItemWhoseEntryFailsStaysDueWithoutItsExit) {
  Executa(
      "create trigger entrada before insert on PRODUTO_MOVIMENTACAO when NEW.FLG_TIPO_MOV = 'E' "
      "and NEW.ORIGEM_TELA = 'BREVIZO_TRANSF' begin select raise(abort, 'entrada recusada'); "
      "end;");
  ASSERT_EQ(Post("func_PostRequisicao", kNovaRequisicao), "1");
  // The posting itself stands; the follow-up books nothing of the item.
  ASSERT_EQ(Post("func_PostRequisicao",
                 R"([[],[{"ID_ITEM":"1","ID_REQUISICAO":"1","QTDE_CONFIRMADA":"3",)"
                 R"("FLG_ESTOQUE":"C"}]])"),
            "1");
  EXPECT_EQ(Movimentos("1"), "");
  EXPECT_EQ(Valor("select FLG_ESTOQUE from REQUISICAO_ITEM where ID_ITEM = 1"), "C");

  Executa("drop trigger entrada");
  ASSERT_EQ(Post("func_PostRequisicao", "[]"), "0");
  EXPECT_EQ(Movimentos("1"), "S:2:3:27 E:3:3:27");
  EXPECT_EQ(Valor("select FLG_ESTOQUE from REQUISICAO_ITEM where ID_ITEM = 1"), "T");
}

TEST_F(BrevizoHttpTest, ARequisitionWithAnItemStillDueWaitsToBeLinked) {
  // Only item 2's booking is refused: item 1 books, item 2 stays due.
  Executa(
      "create trigger recusa before insert on PRODUTO_MOVIMENTACAO when NEW.DOCUMENTO_NOTA = 2 "
      "and NEW.ORIGEM_TELA = 'BREVIZO_TRANSF' begin select raise(abort, 'item recusado'); end;");
  ASSERT_EQ(Post("func_PostRequisicao",
                 R"([[{"HASH_REQUISICAO":"fim-1","COD_FUNC":"2","COD_ESTOQUE_ORIG":"2",)"
                 R"("COD_ESTOQUE_DEST":"3","FLG_STATUS":"F","FLG_VINC":"T"}],)"
                 R"([{"COD_PROD":"1","QTDE_REQUISITADA":"4","FLG_ESTOQUE":"R"},)"
                 R"({"COD_PROD":"2","QTDE_REQUISITADA":"2","FLG_ESTOQUE":"R"}]])"),
            "1");
  const std::string estados =
      "select group_concat(ID_ITEM || ':' || FLG_ESTOQUE, ' ') from "
      "(select * from REQUISICAO_ITEM order by ID_ITEM)";
  EXPECT_EQ(Valor(estados), "1:T 2:R");
  EXPECT_EQ(Movimentos("1"), "S:2:4:27 E:3:4:27");
  EXPECT_EQ(Valor("select ifnull(COD_VINC, '-') from REQUISICAO_NOTA"), "-");
  EXPECT_EQ(Numero("select count(*) from TRANSFERE_NOTA"), 0);

  // Refusal lifted: the next posting books item 2, then links the requisition with both items.
  Executa("drop trigger recusa");
  ASSERT_EQ(Post("func_PostRequisicao", "[]"), "0");
  EXPECT_EQ(Valor(estados), "1:T 2:T");
  EXPECT_EQ(Valor("select COD_VINC from REQUISICAO_NOTA"), "1");
  EXPECT_EQ(Numero("select count(*) from TRANSFERE_NOTA"), 1);
  EXPECT_EQ(Valor("select group_concat(COD_PROD || ':' || QUANTIDADE, ' ') from (select * from "
                  "TRANSFERE_ITEM where COD_NOTA = 1 order by ITEM)"),
            "1:4 2:2");
}

TEST_F(BrevizoHttpTest, ReadsLeaveCancelledRowsOutAndRankTheTopTwenty) {
  std::string sql =
      "insert into REQUISICAO_NOTA (ID_REQUISICAO, FLG_STATUS, CHK_CANCELADO) values (1, 'A', "
      "null), (2, 'A', 'F'), (3, 'S', null), (4, 'F', 'T');";
  // Products 1..25 requested 1..25 times; product 26 the most, but cancelled.
  for (int p = 1; p <= 26; ++p)
    sql +=
        "insert into REQUISICAO_ITEM (ID_REQUISICAO, COD_PROD, DESCRICAO, QTDE_REQUISITADA, "
        "CHK_CANCELADO) values (1, " +
        std::to_string(p) + ", 'P" + std::to_string(p) + "', " + std::to_string(p == 26 ? 100 : p) +
        ", " + (p == 26 ? "'T'" : "null") + ");";
  Executa(sql);

  json::array status = Get("func_RetornaQtdeRequisicoesStatus", {"M", ""}).Json().as_array();
  std::string s;
  for (const auto& r : status) s += Membro(r, "flg_status") + "=" + Membro(r, "qtde") + " ";
  EXPECT_EQ(s, "A=2 S=1 ");

  json::array top = Get("func_RetornaQtdeRequisicoesItens", {"M", ""}).Json().as_array();
  ASSERT_EQ(top.size(), 20u);
  for (size_t i = 0; i < top.size(); ++i)
    EXPECT_EQ(Membro(top[i], "cod_prod"), std::to_string(25 - i)) << i;
  EXPECT_EQ(Get("func_RetornaQtdeRequisicoesItens", {"M", "cod_prod < 3"}).Json().as_array().size(),
            2u);
  EXPECT_EQ(Get("func_GetRequisicaoNota", {"M", ""}).Json().as_array().size(), 3u);
}

TEST_F(BrevizoHttpTest, ARequisitionWithoutOriginDoesNotBlockLaterOnes) {
  Executa(
      "insert into REQUISICAO_NOTA (ID_REQUISICAO, COD_FUNC, COD_ESTOQUE_ORIG, COD_ESTOQUE_DEST, "
      "FLG_STATUS, FLG_VINC) values (1, 2, 0, 3, 'F', 'T'), (2, 2, 2, 3, 'F', 'T');"
      "insert into REQUISICAO_ITEM (ID_ITEM, ID_REQUISICAO, COD_PROD, QTDE_REQUISITADA, "
      "FLG_ESTOQUE) values (1, 1, 1, 5, 'R'), (2, 2, 2, 4, 'R');");
  for (int vez = 0; vez < 2; ++vez) {
    ASSERT_EQ(Post("func_PostRequisicao", "[]"), "0");
    EXPECT_EQ(Valor("select group_concat(ifnull(COD_VINC, '-'), ' ') from (select COD_VINC from "
                    "REQUISICAO_NOTA order by ID_REQUISICAO)"),
              "- 1");
    EXPECT_EQ(Numero("select count(*) from TRANSFERE_NOTA"), 1);
    EXPECT_EQ(Valor("select group_concat(COD_PROD || ':' || COD_ORIG, ' ') from TRANSFERE_ITEM"),
              "2:2");
  }
}

TEST_F(BrevizoHttpTest, LoginKeysItsSlotToTheDatabaseItRunsOn) {
  instalacao_.ConexaoIP = true;
  CriaBancoSQLiteERP(Pasta(), "LOJA2", 5);
  auto r = app_->Post(RestPath("TBrevizo", "func_LoginFunc", {"M"}),
                      R"([{"banco":"LOJA2","cod_func":"1","senha":"1234"}])");
  ASSERT_EQ(r.Json().as_array().size(), 1u) << r.body;
  std::vector<std::string> chaves;
  for (const ConexTemp& s : modulo_.ConexTempArray())
    if (!s.Chave.empty()) chaves.push_back(s.Chave);
  EXPECT_EQ(chaves, std::vector<std::string>{"127.0.0.1/LOJA2"});
}

TEST_F(BrevizoHttpTest, CataloguesPrepareTheirArguments) {
  EXPECT_EQ(Get("func_GetTipoEstoque", {"M", "", ""}).Json().as_array().size(), 3u);
  EXPECT_EQ(Get("func_GetTipoEstoque", {"M", "", "cod_tipo_estoque = 4"}).body, "[]");
  // Inactive products (every tenth) are left out even when the condition names them.
  EXPECT_EQ(Get("func_GetProdutos", {"M", "", "cod_prod in (9, 10)"}).Json().as_array().size(), 1u);
  // The suppliers' salespeople are a table of the service's own, made at start-up.
  Executa(JuntaLinhas(ScriptCreateTables(SqlDialect::SQLite)));
  const auto fornecedores = Get("func_GetFornecedores", {"M", "", ""});
  EXPECT_EQ(fornecedores.Json().as_array().size(), 2u) << fornecedores.body;
}

TEST_F(BrevizoHttpTest, EightAppsUpdatingRequisitionsAtOnce) {
  server_.Stop();
  constexpr int kClientes = 8;
  constexpr int kAtualizacoes = 4;
  HttpSettings s = server_.Settings();
  s.worker_threads = kClientes;
  server_.SetSettings(s);
  server_.Start();
  const uint16_t porta = server_.Port();

  std::vector<std::vector<std::string>> respostas(kClientes);
  std::atomic<int> prontos{0};
  std::vector<std::thread> clientes;
  for (int c = 0; c < kClientes; ++c) {
    clientes.emplace_back([&, c] {
      HttpTestClient app(porta);
      auto posta = [&](const std::string& corpo) {
        auto r = app.Post(RestPath("TBrevizo", "func_PostRequisicao", {"M"}), corpo);
        respostas[static_cast<size_t>(c)].push_back(Resultado(r));
      };
      ++prontos;
      while (prontos.load() < kClientes) std::this_thread::yield();  // start together
      // A finished requisition to be linked, its three items due: every posting of every client
      // runs both follow-ups over all of them.
      const std::string hash = "app-" + std::to_string(c);
      posta(R"([[{"HASH_REQUISICAO":")" + hash +
            R"(","COD_FUNC":"1","COD_ESTOQUE_ORIG":"2","COD_ESTOQUE_DEST":"1","FLG_STATUS":"F",)"
            R"("FLG_VINC":"T"}],[{"COD_PROD":"1","QTDE_REQUISITADA":"1","FLG_ESTOQUE":"R"},)"
            R"({"COD_PROD":"2","QTDE_REQUISITADA":"2","FLG_ESTOQUE":"R"},)"
            R"({"COD_PROD":"4","QTDE_REQUISITADA":"3","FLG_ESTOQUE":"R"}]])");
      for (int i = 0; i < kAtualizacoes; ++i)
        posta(R"([[{"HASH_REQUISICAO":")" + hash + R"(","OBSERVACAO":"v)" + std::to_string(i) +
              R"("}]])");
    });
  }
  for (auto& t : clientes) t.join();

  std::vector<std::string> ids;
  for (const auto& r : respostas) {
    ASSERT_EQ(r.size(), static_cast<size_t>(kAtualizacoes + 1));
    for (const std::string& x : r) EXPECT_EQ(x, r.front()) << "a posting of one app";
    ids.push_back(r.front());
  }
  EXPECT_EQ(Numero("select count(distinct ID_REQUISICAO) from REQUISICAO_NOTA"), kClientes);
  EXPECT_EQ(Numero("select count(*) from REQUISICAO_ITEM"), 3 * kClientes);
  // Every item booked exactly once: one exit, then one entry, and marked.
  EXPECT_EQ(
      Numero("select count(*) from REQUISICAO_ITEM RI where (select group_concat(FLG_TIPO_MOV, "
             "'') from (select FLG_TIPO_MOV from PRODUTO_MOVIMENTACAO PM where "
             "PM.ORIGEM_TELA = 'BREVIZO_TRANSF' and PM.DOCUMENTO_NOTA = RI.ID_ITEM order by "
             "PM.ID)) = 'SE' and RI.FLG_ESTOQUE = 'T'"),
      3 * kClientes);
  EXPECT_EQ(
      Numero("select count(*) from PRODUTO_MOVIMENTACAO where ORIGEM_TELA = 'BREVIZO_TRANSF'"),
      6 * kClientes);
  // Every requisition linked to one transfer note of its own, holding its three items.
  EXPECT_EQ(Numero("select count(distinct COD_VINC) from REQUISICAO_NOTA"), kClientes);
  EXPECT_EQ(Numero("select count(*) from TRANSFERE_NOTA"), kClientes);
  EXPECT_EQ(Numero("select count(*) from TRANSFERE_NOTA N where (select count(*) from "
                   "TRANSFERE_ITEM I where I.COD_NOTA = N.COD_NOTA) = 3"),
            kClientes);
}

}  // namespace
