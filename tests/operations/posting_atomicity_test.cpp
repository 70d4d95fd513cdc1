// Every stock-collector posting lands whole or leaves nothing: the database refuses a write in
// the middle of the posting (a trigger on one of its inserts, or another writer holding the
// database past the busy time-out), the answer is the error, every table is exactly as before,
// and the same posting succeeds once the database takes writes again.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "methods/respostas.h"
#include "operations/lancamentos_estoque.h"
#include "operations_test.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::operations;
using namespace velmora::demo;
using namespace velmora::methods;

namespace json = boost::json;

namespace {

class PostingAtomicityTest : public OperationsTest {
 protected:
  // Every row of every table, the schema and the autoincrement counters included.
  std::vector<std::string> Retrato() {
    std::vector<std::string> tabelas;
    {
      auto q = db_.OpenQuery("select name from sqlite_master where type = 'table'");
      while (q->Next()) tabelas.emplace_back(q->AsText(0));
    }
    std::vector<std::string> linhas;
    for (const std::string& t : tabelas) {
      auto q = db_.OpenQuery("select * from \"" + t + "\"");
      while (q->Next()) {
        std::string linha = t;
        for (size_t c = 0; c < q->Columns().size(); ++c) {
          linha += '|';
          linha += q->IsNull(c) ? std::string("<null>") : std::string(q->AsText(c));
        }
        linhas.push_back(std::move(linha));
      }
    }
    std::sort(linhas.begin(), linhas.end());
    return linhas;
  }
};

struct Lancamento {
  const char* nome;
  // Posts two rows and answers what the posting answered.
  std::function<std::string(TConexaoPadrao&)> lanca;
  const char* sucesso;  // the answer once the database takes the writes
  const char* prefixoErro;
  // A statement batch of the posting that fails answers the empty text, not the error.
  bool loteFalhoVazio;
  // Checked after the successful posting: "1" when the posting's numbers and rows are right.
  const char* verificacao;
};

std::string Inventario(TConexaoPadrao& m) {
  json::array req = json::parse(R"J([{"COD_PROD":"2","QUANTIDADE":"3","DATA":"01/06/2024"},
                                     {"COD_PROD":"4","QUANTIDADE":"5","DATA":"01/06/2024"}])J")
                        .as_array();
  return RespostaLancamento(GravarInventario(m, "M", req, ""));
}
std::string Transferencia(TConexaoPadrao& m) {
  json::array req =
      json::parse(R"J([{"cod_prod":"3","quantidade":"2.5"},{"cod_prod":"1","quantidade":"4"}])J")
          .as_array();
  return RespostaLancamento(LancarTransferencia(m, nullptr, "M", "7", "P", "TIRSA", req, ""));
}
std::string Consumo(TConexaoPadrao& m) {
  json::array req =
      json::parse(R"J([{"cod_prod":"1","QUANTIDADE":"2"},{"cod_prod":"4","QUANTIDADE":"1"}])J")
          .as_array();
  return RespostaLancamento(LancarConsumoPerda(m, "M", "2", "C", "", req));
}
std::string Retirada(TConexaoPadrao& m) {
  json::array req =
      json::parse(R"J([{"COD_PROD":"5","quantidade":"3"},{"COD_PROD":"6","quantidade":"1"}])J")
          .as_array();
  return RespostaLancamento(LancarRetiradaProdutos(m, "M", "4", req, ""));
}

const Lancamento kLancamentos[] = {
    {"Inventory", Inventario, "777", "Erro ao gravar inventário: ", false,
     "select (select group_concat(COD_INV || ':' || COD_PROD || ':' || QUANTIDADE) from "
     "INVENTARIO) = '1:2:3,2:4:5' and (select count(*) from PRODUTO_MOVIMENTACAO where "
     "FLG_TIPO_MOV = 'I') = 2 and not exists (select * from INVENTARIO i where ID_PRODUTO_MOV <> "
     "(select ID from PRODUTO_MOVIMENTACAO m where m.FLG_TIPO_MOV = 'I' and m.DOCUMENTO_NOTA = "
     "i.COD_INV))"},
    {"Transfer", Transferencia, "1", "Erro ao lançar transferência: ", false,
     "select (select count(*) from TRANSFERE_NOTA) = 1 and (select group_concat(ITEM || ':' || "
     "CHK_ESTOQUE) from TRANSFERE_ITEM) = '1:T,2:T' and (select count(*) from "
     "PRODUTO_MOVIMENTACAO where ORIGEM_TELA = 'TIRSA_TRANSF') = 4"},
    {"Consumption", Consumo, "777", "Erro ao lançar consumo/perda: ", false,
     "select (select group_concat(COD_CONSUMO || ':' || CHK_ESTOQUE) from CONSUMO where "
     "COD_CONSUMO > 1) = '2:T,3:T' and (select count(*) from PRODUTO_MOVIMENTACAO where "
     "ORIGEM_TELA = 'TIRSA_CONSUMO' and DOCUMENTO_NOTA > 1) = 2"},
    {"Withdrawal", Retirada, "777", "Erro ao lançar retirada de produtos: ", true,
     "select (select group_concat(COD_PROD) from TRANSF_PROD_RETIRADO) = '5,6'"},
};

const Lancamento& Busca(const std::string& nome) {
  return *std::find_if(std::begin(kLancamentos), std::end(kLancamentos),
                       [&](const Lancamento& l) { return nome == l.nome; });
}

TEST_F(PostingAtomicityTest, AWriteRefusedInTheMiddleLeavesNothingAndTheNextPostingIsRight) {
  const struct {
    const char* lancamento;
    const char* gatilho;  // where the database refuses
  } casos[] = {
      // The second count: its row's 'I' movement and the first count are written already.
      {"Inventory", "BEFORE INSERT ON INVENTARIO WHEN (select count(*) from INVENTARIO) >= 1"},
      // The first stock movement: the booking fails.
      {"Inventory", "BEFORE INSERT ON PRODUTO_MOVIMENTACAO"},
      // The items, after the note has drawn its number.
      {"Transfer", "BEFORE INSERT ON TRANSFERE_ITEM"},
      // The second movement of the first item.
      {"Transfer",
       "BEFORE INSERT ON PRODUTO_MOVIMENTACAO WHEN (select count(*) from PRODUTO_MOVIMENTACAO "
       "where ORIGEM_TELA = 'TIRSA_TRANSF') >= 1"},
      // The booking of the second consumption row.
      {"Consumption",
       "BEFORE INSERT ON PRODUTO_MOVIMENTACAO WHEN (select count(*) from PRODUTO_MOVIMENTACAO "
       "where ORIGEM_TELA = 'TIRSA_CONSUMO') >= 1"},
      // The product totals, after the movements.
      {"Consumption", "BEFORE UPDATE ON PRODUTO"},
      // The second withdrawn product.
      {"Withdrawal",
       "BEFORE INSERT ON TRANSF_PROD_RETIRADO WHEN (select count(*) from TRANSF_PROD_RETIRADO) "
       ">= 1"},
  };
  const std::string semente = Valor("select max(ID) from PRODUTO_MOVIMENTACAO");
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::string(caso.lancamento) + ": " + caso.gatilho);
    const Lancamento& l = Busca(caso.lancamento);
    Executa(std::string("CREATE TRIGGER recusa ") + caso.gatilho +
            " BEGIN SELECT RAISE(ABORT, 'escrita recusada'); END;");
    const std::vector<std::string> antes = Retrato();

    const std::string r = l.lanca(modulo_);
    if (!l.loteFalhoVazio) {
      EXPECT_EQ(r.rfind(l.prefixoErro, 0), 0u) << r;
      EXPECT_NE(r.find("escrita recusada"), std::string::npos) << r;
      EXPECT_TRUE(log_.Has(r));
    } else {
      EXPECT_EQ(r, "");  // the withdrawal's failed batch: the empty answer
      EXPECT_TRUE(log_.HasPrefix("Erro ao executar comando! escrita recusada"));
    }
    EXPECT_TRUE(Retrato() == antes);

    Executa("DROP TRIGGER recusa");
    EXPECT_EQ(l.lanca(modulo_), l.sucesso);
    EXPECT_EQ(Valor(l.verificacao), "1");
    // Back to the state before, for the next case.
    for (const char* t : {"INVENTARIO", "TRANSFERE_NOTA", "TRANSFERE_ITEM", "TRANSF_PROD_RETIRADO"})
      Executa(std::string("DELETE FROM ") + t);
    Executa(
        "DELETE FROM CONSUMO WHERE COD_CONSUMO > 1; DELETE FROM PRODUTO_MOVIMENTACAO WHERE ID > " +
        semente);
  }
}

TEST_F(PostingAtomicityTest, AnotherWriterHoldingTheDatabaseFailsEachPostingWholly) {
  DatabaseSettings s;
  s.sqliteBusyTimeoutMs = 50;
  DefineConfiguracaoBanco(s);
  db_.ExecuteBatch("PRAGMA journal_mode=WAL");
  for (const Lancamento& l : kLancamentos) {
    SCOPED_TRACE(l.nome);
    const std::vector<std::string> antes = Retrato();
    SqliteConnection outro;
    outro.OpenFile(Pasta() + "BancoPalvoMatriz.db", false);
    outro.StartTransaction();  // holds the write lock; reads still go on
    const std::string r = l.lanca(modulo_);
    EXPECT_EQ(r, std::string(l.prefixoErro) + "database is locked");
    EXPECT_TRUE(Retrato() == antes);
    outro.Rollback();
    EXPECT_EQ(l.lanca(modulo_), l.sucesso);
    EXPECT_EQ(Valor(l.verificacao), "1");
  }
}

}  // namespace
