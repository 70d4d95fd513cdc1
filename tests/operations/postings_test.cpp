// The postings: inventory counts, transfers, consumption and loss, withdrawals; each checked in
// the database afterwards, with bad input and a database error on the way.
#include <boost/json.hpp>

#include "core/clock.h"
#include "methods/respostas.h"
#include "operations/lancamentos_estoque.h"
#include "operations/requisicoes.h"
#include "operations_test.h"
#include "util/datetime.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::operations;
using namespace velmora::demo;
using namespace velmora::methods;

namespace json = boost::json;

namespace {

using PostingsTest = OperationsTest;

// The text must be a JSON array at its root: as_array throws on any other kind, which fails the
// test at once.
json::array Linhas(const char* texto) { return json::parse(texto).as_array(); }

// A text shorter than the prefix compares as different; compare cuts the length to what is there
// and does not throw.
bool ComecaCom(const std::string& s, const std::string& prefixo) {
  return s.compare(0, prefixo.size(), prefixo) == 0;
}

// The steps build on each other in one database: a new count, its reading, a recount made from
// what was read, and a recount that must fail. The later checks rely on the single row of the
// first step.
TEST_F(PostingsTest, InventoryCountThenRecount) {
  json::array req = Linhas(
      R"J([{"COD_INV":0,"ID_PRODUTO_MOV":0,"cod_prod":"2","quantidade":"12.5","COD_ESTOQUE":"1",
          "cod_motivo":3,"DATA":"01/06/2024"}])J");
  ASSERT_EQ(RespostaLancamento(GravarInventario(modulo_, "M", req, "")), "777");

  // COD_INV was sent as 0 and comes back as 1, the number the posting drew. Store 1, department 3
  // and the flags G and T are not in the request either, so the posting fills them in. The keys
  // were sent in mixed case and still reach their columns.
  EXPECT_EQ(
      Valor("select COD_INV || ' ' || COD_PROD || ' ' || QUANTIDADE || ' ' || COD_MOTIVO || "
            "' ' || COD_ESTOQUE || ' ' || FLG_STATUS || ' ' || CHK_ESTOQUE || ' ' || COD_LOJA "
            "|| ' ' || COD_DEPART || ' ' || DATA from INVENTARIO"),
      "1 2 12.5 3 1 G T 1 3 2024-06-01 00:00:00");
  // Cost from the product, total cost = cost x quantity.
  EXPECT_DOUBLE_EQ(Decimal("select VLR_CUSTO_TOTAL from INVENTARIO"),
                   Decimal("select VLR_ULTIMO_CUSTO from PRODUTO where COD_PROD = 2") * 12.5);
  // One 'I' movement: the row's date followed by the current time; the count points to it.
  EXPECT_EQ(Numero("select count(*) from PRODUTO_MOVIMENTACAO where FLG_TIPO_MOV = 'I'"), 1);
  // Kept for the rest of the test: the recount has to change this very movement, not add another.
  const long long mov = Numero("select ID from PRODUTO_MOVIMENTACAO where FLG_TIPO_MOV = 'I'");
  EXPECT_EQ(Numero("select ID_PRODUTO_MOV from INVENTARIO"), mov);
  EXPECT_EQ(Valor("select ORIGEM_TELA || ' ' || DOCUMENTO_NOTA || ' ' || QUANTIDADE from "
                  "PRODUTO_MOVIMENTACAO where ID = " +
                  std::to_string(mov)),
            "TIRSA_INV 1 12.5");
  // Eleven characters are the ten of the date and the space after it; the time that follows varies
  // from run to run.
  EXPECT_EQ(Valor("select DATA from PRODUTO_MOVIMENTACAO where ID = " + std::to_string(mov))
                .substr(0, 11),
            "01/06/2024 ");

  // What the app reads back, posted again with a new quantity: only the quantities change.
  json::array lido = Array(RespostaLeitura(BuscarInventario(modulo_, "M", "01/06/2024", "1", "")));
  // An ASSERT, because lido[0] is used right below.
  ASSERT_EQ(lido.size(), 1u);
  EXPECT_EQ(Membro(lido[0], "cod_inv"), "1");
  EXPECT_EQ(Membro(lido[0], "id_produto_mov"), std::to_string(mov));
  json::array recontagem;
  // Boost.JSON makes an object of a braced list whose elements are all pairs starting with a
  // string, so this appends one row and not nested arrays. The two numbers read back tell the
  // posting which count and which movement to rewrite.
  recontagem.push_back({{"COD_INV", Membro(lido[0], "cod_inv")},
                        {"ID_PRODUTO_MOV", Membro(lido[0], "id_produto_mov")},
                        {"COD_PROD", "2"},
                        {"QUANTIDADE", "8"},
                        {"COD_ESTOQUE", "1"},
                        {"DATA", "01/06/2024"}});
  ASSERT_EQ(RespostaLancamento(GravarInventario(modulo_, "M", recontagem, "")), "777");
  // Still one count and one movement: 8 replaces 12.5 in both and is not added to it.
  EXPECT_EQ(Numero("select count(*) from INVENTARIO"), 1);
  EXPECT_EQ(Numero("select count(*) from PRODUTO_MOVIMENTACAO where FLG_TIPO_MOV = 'I'"), 1);
  EXPECT_EQ(Valor("select QUANTIDADE from INVENTARIO"), "8");
  EXPECT_EQ(Valor("select QUANTIDADE from PRODUTO_MOVIMENTACAO where ID = " + std::to_string(mov)),
            "8");

  // A day without counts answers an empty JSON array, which differs from the empty text given when
  // the database cannot be opened.
  EXPECT_EQ(RespostaLeitura(BuscarInventario(modulo_, "M", "02/06/2024", "1", "")), "[]");

  // A recount naming a count that has no movement (the ledger on) fails and changes nothing.
  json::array semMovimento = Linhas(
      R"J([{"COD_INV":9,"ID_PRODUTO_MOV":999,"COD_PROD":"2","QUANTIDADE":"5","DATA":"01/06/2024"}])J");
  EXPECT_EQ(RespostaLancamento(GravarInventario(modulo_, "M", semMovimento, "")),
            "Erro ao gravar inventário: Movimentação de estoque do inventário 9 não encontrada.");
  EXPECT_EQ(Numero("select count(*) from INVENTARIO"), 1);
  EXPECT_EQ(Valor("select QUANTIDADE from INVENTARIO"), "8");
}

// With the ledger off no movement can be made for the count, and the row is left out without an
// error: the answer is still 777 although INVENTARIO stays empty. Consumption behaves differently
// and fails in the same situation.
TEST_F(PostingsTest, InventoryRowWithoutMovementIsSkipped) {
  instalacao_.MovimentaEstoque = false;
  json::array req =
      Linhas(R"J([{"COD_INV":0,"COD_PROD":"2","QUANTIDADE":"1","DATA":"01/06/2024"}])J");
  EXPECT_EQ(RespostaLancamento(GravarInventario(modulo_, "M", req, "")), "777");
  EXPECT_EQ(Numero("select count(*) from INVENTARIO"), 0);
  EXPECT_EQ(Numero("select count(*) from PRODUTO_MOVIMENTACAO where FLG_TIPO_MOV = 'I'"), 0);
}

TEST_F(PostingsTest, InventoryBadInput) {
  // The second row (no product code) stops the posting, and the first is not kept either.
  json::array req = Linhas(R"J([{"COD_PROD":"1","QUANTIDADE":"2","DATA":"01/06/2024"},
                               {"COD_PROD":"abc","QUANTIDADE":"3","DATA":"01/06/2024"},
                               {"COD_PROD":"4","QUANTIDADE":"3","DATA":"01/06/2024"}])J");
  const std::string r = RespostaLancamento(GravarInventario(modulo_, "M", req, ""));
  EXPECT_TRUE(ComecaCom(r, "Erro ao gravar inventário: ")) << r;
  // The log must hold the same text the caller was given.
  EXPECT_TRUE(log_.Has(r));
  EXPECT_EQ(Numero("select count(*) from INVENTARIO"), 0);
  EXPECT_EQ(Numero("select count(*) from PRODUTO_MOVIMENTACAO where FLG_TIPO_MOV = 'I'"), 0);

  json::array vazio;
  EXPECT_EQ(RespostaLancamento(GravarInventario(modulo_, "M", vazio, "")), "777");
  // An unknown database answers the empty text, not an error message, even though the rows sent
  // are bad as well.
  EXPECT_EQ(RespostaLancamento(GravarInventario(modulo_, "BancoQueNaoExiste", req, "")), "");
  // An element that is not an object must end in the ordinary error answer and not in an exception
  // that leaves the operation.
  json::array naoObjeto = Linhas(R"J([1])J");
  EXPECT_TRUE(ComecaCom(RespostaLancamento(GravarInventario(modulo_, "M", naoObjeto, "")),
                        "Erro ao gravar inventário: "));
}

TEST_F(PostingsTest, TransferOfTwoRows) {
  // Product 3: no origin given, its active exception (2); product 1: origin 2 given; neither
  // names a destination: the stock type 'LOJA'.
  json::array req = Linhas(R"J([{"cod_prod":"3","quantidade":"2.5"},
                               {"cod_prod":"1","quantidade":"4","cod_orig":2}])J");
  ASSERT_EQ(
      RespostaLancamento(LancarTransferencia(modulo_, nullptr, "M", "7", "P", "TIRSA", req, "")),
      "1");

  // The table starts empty, so this counts only the items of this note.
  EXPECT_EQ(Numero("select count(*) from TRANSFERE_ITEM"), 2);
  auto q = db_.OpenQuery(
      "select ITEM, COD_NOTA, COD_PROD, QUANTIDADE, COD_ORIG, COD_DEST, "
      "COD_FUNC, COD_LOJA, CHK_ESTOQUE, VLR_UNITARIO, VLR_TOTAL, DATA from "
      "TRANSFERE_ITEM order by ITEM");
  // The first nine columns joined by spaces. The first line reads as item 1 of note 1, product 3,
  // quantity 2.5, from stock 2 to stock 1, employee 7, store 1, booked (T).
  const char* esperado[] = {"1 1 3 2.5 2 1 7 1 T", "2 1 1 4 2 1 7 1 T"};
  double total = 0;
  for (const char* e : esperado) {
    ASSERT_TRUE(q->Next());
    std::string linha;
    // Columns 0 to 8 only; cost, total and date are checked one by one below because their values
    // are not fixed in the expected text.
    for (size_t c = 0; c < 9; ++c) linha += (c ? " " : "") + q->DisplayText(c);
    EXPECT_EQ(linha, e);
    const double custo = q->AsDouble(9);
    // A zero cost would let the check of the total pass as 0 = 0.
    EXPECT_GT(custo, 0);
    EXPECT_DOUBLE_EQ(q->AsDouble(10), custo * q->AsDouble(3));
    total += q->AsDouble(10);
    EXPECT_EQ(q->DisplayText(11), FormatDate(Now()));
  }
  // The query has not been read to its end. Closing it here frees the read lock it may hold, which
  // could otherwise keep the next posting from committing in SQLite.
  q.reset();
  // The note: total of its items, origin type of stock 2 ('O'), destination type of stock 1 ('D').
  EXPECT_EQ(Valor("select COD_ORIG || ' ' || COD_DEST || ' ' || COD_FUNC || ' ' || COD_LOJA from "
                  "TRANSFERE_NOTA where COD_NOTA = 1"),
            "2 3 7 1");
  // The note's total is compared to within a cent, as the sum of the items is computed here in
  // floating point.
  EXPECT_NEAR(Decimal("select VLR_TOTAL from TRANSFERE_NOTA"), total, 0.01);
  // Every item: an exit from its origin and an entry into its destination.
  EXPECT_EQ(Valor("select group_concat(FLG_TIPO_MOV || COD_ESTOQUE || ':' || QUANTIDADE, ' ') from "
                  "(select * from PRODUTO_MOVIMENTACAO where ORIGEM_TELA = 'TIRSA_TRANSF' order by "
                  "ID)"),
            "S2:2.5 E1:2.5 S2:4 E1:4");

  // The next note gets the next numbers.
  json::array outra = Linhas(R"J([{"cod_prod":2,"quantidade":1,"cod_dest":2}])J");
  // Here the numbers come as JSON numbers instead of texts, a destination is given and the
  // employee is empty.
  EXPECT_EQ(
      RespostaLancamento(LancarTransferencia(modulo_, nullptr, "M", "", "P", "TIRSA", outra, "")),
      "2");
  // Items are numbered across notes: the first item of note 2 is number 3, after the two of note
  // 1. The destination sent is kept, and an empty employee is stored as null, not as 0 or an empty
  // text.
  EXPECT_EQ(Valor("select ITEM || ' ' || COD_DEST || ' ' || ifnull(COD_FUNC, 'null') from "
                  "TRANSFERE_ITEM where COD_NOTA = 2"),
            "3 2 null");
}

// Covers a transfer with no rows, an unknown database and rows with unusable values. The first two
// answer the empty text, the bad rows an error with its prefix.
TEST_F(PostingsTest, TransferFailures) {
  json::array vazio;
  // Unlike inventory, consumption and withdrawal, which answer 777 to an empty request, a transfer
  // without items answers the empty text and must not leave a note without items.
  EXPECT_EQ(
      RespostaLancamento(LancarTransferencia(modulo_, nullptr, "M", "7", "P", "TIRSA", vazio, "")),
      "");
  EXPECT_EQ(Numero("select count(*) from TRANSFERE_NOTA"), 0);

  json::array req = Linhas(R"J([{"cod_prod":"1","quantidade":"1"}])J");
  EXPECT_EQ(RespostaLancamento(LancarTransferencia(modulo_, nullptr, "BancoQueNaoExiste", "7", "P",
                                                   "TIRSA", req, "")),
            "");

  // Texts where numbers belong, and a value of the app shaped as an expression in a column the
  // server computes: refused before any item is written.
  const char* ruins[] = {R"J([{"cod_prod":"1; delete from produto","quantidade":"1"}])J",
                         R"J([{"cod_prod":"1","quantidade":"1,5"}])J",
                         R"J([{"cod_prod":"1","quantidade":"1) * (0"}])J",
                         R"J([{"quantidade":"1"}])J",
                         R"J([{"cod_prod":"1","quantidade":"1","VLR_TOTAL":"(0)"}])J"};
  // One posting for each bad row, so that every refusal is seen by itself and not hidden behind an
  // earlier one. The comma in "1,5" is refused too: a quantity takes a point.
  for (const char* ruim : ruins) {
    json::array r = Linhas(ruim);
    const std::string resposta =
        RespostaLancamento(LancarTransferencia(modulo_, nullptr, "M", "7", "P", "TIRSA", r, ""));
    EXPECT_TRUE(ComecaCom(resposta, "Erro ao lançar transferência: ")) << ruim << " " << resposta;
  }
  // Counted once after the loop: a single row kept by one of the postings would show here.
  EXPECT_EQ(Numero("select count(*) from TRANSFERE_ITEM"), 0);
  // The fixture creates 30 products; all still being there shows that the text with the delete was
  // not run as SQL.
  EXPECT_EQ(Numero("select count(*) from PRODUTO"), 30);

  // (A row carrying cod_orig 0 names the column twice once the server adds COD_ORIG; SQL Server
  // rejects such a batch, SQLite accepts it, so that case is not asserted here.)
}

// The value passes the checks made beforehand and the failure comes from the database itself, so
// this follows the error's text from the connection module up to the answer.
TEST_F(PostingsTest, ATransferFailingInItsItemBatchAnswersTheModulesReason) {
  // A column that TRANSFERE_ITEM does not have: the database rejects the item's insert.
  json::array req = Linhas(R"J([{"cod_prod":"1","quantidade":"2","COLUNA_INEXISTENTE":"1"}])J");
  const std::string r =
      RespostaLancamento(LancarTransferencia(modulo_, nullptr, "M", "7", "P", "TIRSA", req, ""));
  // The batch runs through the connection module, which words the reason.
  EXPECT_TRUE(ComecaCom(r, "Erro ao lançar transferência: Erro ao executar comando! ")) << r;
  // The answer must be longer than its fixed wording, which means the database's own reason
  // follows it. That reason is not compared word for word.
  EXPECT_GT(r.size(),
            std::string("Erro ao lançar transferência: Erro ao executar comando! ").size());
  EXPECT_TRUE(log_.Has(r));
  // The note is written before its items, so its absence shows that the whole posting was rolled
  // back.
  EXPECT_EQ(Numero("select count(*) from TRANSFERE_NOTA"), 0);
}

// The posting runs on a connection handed in by the caller, with no database name to open one by,
// and with "F" in place of "P", so the items are written but not booked.
TEST_F(PostingsTest, TransferWithoutBookingOnTheCallersConnection) {
  SqliteConnection propria;
  propria.OpenFile(Pasta() + "BancoPalvoMatriz.db", false);
  json::array req = Linhas(R"J([{"cod_prod":"1","quantidade":"1"}])J");
  EXPECT_EQ(RespostaLancamento(LancarTransferencia(modulo_, &propria, "", "3", "F", "", req, "")),
            "1");
  // The connection belongs to the caller, and the posting must leave it open.
  EXPECT_TRUE(propria.IsOpen());
  EXPECT_EQ(Valor("select CHK_ESTOQUE from TRANSFERE_ITEM"), "F");
  // The origin name sent is empty, so the pattern takes a transfer movement with any beginning,
  // not only TIRSA_TRANSF.
  EXPECT_EQ(Numero("select count(*) from PRODUTO_MOVIMENTACAO where ORIGEM_TELA like '%TRANSF'"),
            0);
}

// One kind of consumption and what it must leave in the database: tipo is sent to the posting,
// flgPerda is expected in FLG_PERDA and codigo in the movements' ORIGEM_TELA.
struct Consumo {
  const char* tipo;
  const char* flgPerda;
  const char* codigo;
};

// Joins the ERP database of the operation tests with a parameter, so that each kind starts on a
// database set up anew.
class ConsumptionTest : public OperationsTest, public ::testing::WithParamInterface<Consumo> {};

TEST_P(ConsumptionTest, RowsMovementsAndTotals) {
  const Consumo& k = GetParam();
  // Both stocks are read before the posting, because the final checks are on the differences, 2.5
  // and 1.
  const double antes1 = Decimal("select QTDE_ESTOQUE_LOJA from PRODUTO where COD_PROD = 1");
  const double antes4 = Decimal("select QTDE_ESTOQUE_LOJA from PRODUTO where COD_PROD = 4");
  json::array req = Linhas(R"J([{"cod_prod":"1","QUANTIDADE":"2.5","OBSERVACAO":"Caixa d'água"},
                               {"cod_prod":4,"QUANTIDADE":"1"}])J");
  ASSERT_EQ(RespostaLancamento(LancarConsumoPerda(modulo_, "M", "2", k.tipo, "", req)), "777");

  // For kind C the first row reads 2:1:N:2:T:3:0, that is consumption 2, product 1, no loss,
  // employee 2, booked, stock 3, PRODUTO_FINAL 0. Stock and PRODUTO_FINAL are not in the request.
  // The fixture's consumption 1 has nulls in some of these columns, which makes its whole text
  // null, and group_concat passes over nulls.
  EXPECT_EQ(
      Valor("select group_concat(COD_CONSUMO || ':' || COD_PROD || ':' || FLG_PERDA || ':' || "
            "COD_FUNC || ':' || CHK_ESTOQUE || ':' || COD_ESTOQUE || ':' || PRODUTO_FINAL, ' ') "
            "from (select * from CONSUMO order by COD_CONSUMO)"),
      std::string("2:1:") + k.flgPerda + ":2:T:3:0 3:4:" + k.flgPerda + ":2:T:3:0");
  EXPECT_EQ(Valor("select OBSERVACAO from CONSUMO where COD_CONSUMO = 2"), "Caixa d'água");
  EXPECT_DOUBLE_EQ(Decimal("select VLR_PRECO_CUSTO from CONSUMO where COD_CONSUMO = 2"),
                   Decimal("select VLR_ULTIMO_CUSTO from PRODUTO where COD_PROD = 1"));
  // ID > 3 leaves out the movements that were there before the posting. Each remaining one is an
  // exit that carries the number of its consumption row, 2 and 3.
  EXPECT_EQ(Valor("select group_concat(FLG_TIPO_MOV || DOCUMENTO_NOTA || ':' || QUANTIDADE || "
                  "CHK_PROD_ESTOQUE, ' ') from (select * from PRODUTO_MOVIMENTACAO where "
                  "ORIGEM_TELA = '" +
                  std::string(k.codigo) + "' and ID > 3 order by ID)"),
            "S2:2.5T S3:1T");
  EXPECT_DOUBLE_EQ(Decimal("select QTDE_ESTOQUE_LOJA from PRODUTO where COD_PROD = 1"),
                   antes1 - 2.5);
  EXPECT_DOUBLE_EQ(Decimal("select QTDE_ESTOQUE_LOJA from PRODUTO where COD_PROD = 4"), antes4 - 1);
}

// P and S are sent as different kinds but must give the same flag and origin. The last argument
// names each case after its kind, and such names must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Kinds, ConsumptionTest,
                         ::testing::Values(Consumo{"C", "N", "TIRSA_CONSUMO"},
                                           Consumo{"P", "S", "TIRSA_PERDA"},
                                           Consumo{"S", "S", "TIRSA_PERDA"}),
                         [](const auto& p) { return std::string(p.param.tipo); });

// Goes through the failures in the order the posting can meet them: bad values, an insert the
// database rejects, a booking that cannot be made and a database that cannot be opened. After each
// of the first three only the fixture's consumption may remain.
TEST_F(PostingsTest, ConsumptionFailures) {
  json::array ruim = Linhas(R"J([{"cod_prod":"x1","QUANTIDADE":"1"}])J");
  const std::string r = RespostaLancamento(LancarConsumoPerda(modulo_, "M", "2", "C", "", ruim));
  EXPECT_EQ(r.rfind("Erro ao lançar consumo/perda: ", 0), 0u) << r;
  // A stock sent as an expression is refused like a bad product code, although both product and
  // quantity are good here.
  json::array expressao = Linhas(R"J([{"cod_prod":"1","QUANTIDADE":"1","cod_estoque":"(9)"}])J");
  EXPECT_EQ(RespostaLancamento(LancarConsumoPerda(modulo_, "M", "2", "C", "", expressao))
                .rfind("Erro ao lançar consumo/perda: ", 0),
            0u);
  EXPECT_EQ(Numero("select count(*) from CONSUMO"), 1);

  // A database error in the middle of the insert batch: the answer is empty and nothing stays.
  json::array meio = Linhas(R"J([{"cod_prod":"1","QUANTIDADE":"1"},
                                {"cod_prod":"2","QUANTIDADE":"1","COLUNA_INEXISTENTE":"1"}])J");
  // The first row is good and the second names an unknown column. A transfer failing in its batch
  // answers the reason, but here the answer is empty, so a caller can only tell it from 777.
  EXPECT_EQ(RespostaLancamento(LancarConsumoPerda(modulo_, "M", "2", "C", "", meio)), "");
  EXPECT_EQ(Numero("select count(*) from CONSUMO"), 1);

  // The ledger off: the rows cannot be booked, the posting fails and keeps none of them.
  instalacao_.MovimentaEstoque = false;
  json::array semLedger = Linhas(R"J([{"cod_prod":"2","QUANTIDADE":"1"}])J");
  // The rows are good, so it is the booking that fails, and the consumption row must go with it.
  EXPECT_EQ(RespostaLancamento(LancarConsumoPerda(modulo_, "M", "2", "C", "", semLedger)),
            "Erro ao lançar consumo/perda: Erro ao movimentar estoque.");
  EXPECT_EQ(Numero("select count(*) from CONSUMO"), 1);
  EXPECT_EQ(
      RespostaLancamento(LancarConsumoPerda(modulo_, "BancoQueNaoExiste", "2", "C", "", semLedger)),
      "");
}

// What a bad consumption row must leave behind: nothing at all.
struct Retrato {
  // Rows, movements and stock together, because a posting that went halfway could change one of
  // them and not the others.
  long long consumos, movimentos;
  double estoque;
  // SQL's sum passes over nulls, so a stock of 0 turned into null would not change estoque; this
  // count shows it.
  long long totaisNulos;
  // Compares the stock exactly, doubles included, which is right here: a refused posting writes
  // nothing, so the same sum is computed from the same values.
  bool operator==(const Retrato&) const = default;
};

// Each request has at least one row without a usable code or quantity, and the refusal must name
// the value and leave the database as it was, the rows of earlier postings included.
TEST_F(PostingsTest, ConsumptionRowsWithoutANumericCodeOrQuantityAreRefusedWhole) {
  auto retrato = [this] {
    return Retrato{Numero("select count(*) from CONSUMO"),
                   Numero("select count(*) from PRODUTO_MOVIMENTACAO"),
                   Decimal("select sum(QTDE_ESTOQUE_LOJA) from PRODUTO"),
                   Numero("select count(*) from PRODUTO where QTDE_ESTOQUE_LOJA is null")};
  };
  // A pending row of an earlier posting: a refused posting must not book it either.
  Executa(
      "INSERT INTO CONSUMO (COD_CONSUMO, COD_PROD, QUANTIDADE, CHK_ESTOQUE) VALUES "
      "(2, 5, 1, 'P')");
  // Taken after the pending row is inserted, so that row belongs to the expected state. Booking it
  // would add a movement and change the stock.
  const Retrato antes = retrato();
  // The reason tells three cases apart: a missing key gives ausente, a JSON null gives null
  // without quotes, and a text is shown in quotes, even when empty. The delimiter M in the raw
  // strings is needed because the text "(select 1)" itself holds a closing parenthesis followed by
  // a quote.
  const struct {
    const char* linhas;
    const char* motivo;
  } casos[] = {
      {R"J([{"cod_prod":"1"}])J", "Quantidade inválida: ausente"},
      {R"J([{"cod_prod":"1","QUANTIDADE":"abc"}])J", R"M(Quantidade inválida: "abc")M"},
      {R"J([{"cod_prod":"1","quantidade":"1,5"}])J", R"M(Quantidade inválida: "1,5")M"},
      {R"J([{"cod_prod":"1","QUANTIDADE":""}])J", R"M(Quantidade inválida: "")M"},
      {R"J([{"cod_prod":"1","QUANTIDADE":null}])J", "Quantidade inválida: null"},
      {R"J([{"cod_prod":"1","QUANTIDADE":"(select 1)"}])J",
       R"M(Quantidade inválida: "(select 1)")M"},
      // A second spelling of the column is checked too.
      {R"J([{"cod_prod":"1","QUANTIDADE":"1","Quantidade":"x"}])J",
       R"M(Quantidade inválida: "x")M"},
      {R"J([{"QUANTIDADE":"1"}])J", "Código de produto inválido: ausente"},
      {R"J([{"cod_prod":"","QUANTIDADE":"1"}])J", R"M(Código de produto inválido: "")M"},
      // A good row before the bad one is not posted either.
      {R"J([{"cod_prod":"1","QUANTIDADE":"1"},{"cod_prod":"2","QUANTIDADE":"abc"}])J",
       R"M(Quantidade inválida: "abc")M"},
  };
  for (const auto& caso : casos) {
    // Consumption and loss must refuse the same rows with the same words. As no posting may change
    // anything, all runs share one database and one snapshot without a reset between them.
    for (const char* tipo : {"C", "P"}) {
      json::array req = Linhas(caso.linhas);
      const std::string r =
          RespostaLancamento(LancarConsumoPerda(modulo_, "M", "2", tipo, "", req));
      EXPECT_EQ(r, std::string("Erro ao lançar consumo/perda: ") + caso.motivo) << caso.linhas;
      EXPECT_TRUE(log_.Has(r)) << caso.linhas;
      EXPECT_TRUE(retrato() == antes) << caso.linhas;
    }
  }
}

// An empty request counts as done, not as an error, but only once the database has been reached.
TEST_F(PostingsTest, EmptyConsumptionAndWithdrawalRequestsPostNothingAndSucceed) {
  // Compared at the end, so that the seed's own movements need not be known here.
  const long long movimentos = Numero("select count(*) from PRODUTO_MOVIMENTACAO");
  json::array vazio;
  EXPECT_EQ(RespostaLancamento(LancarConsumoPerda(modulo_, "M", "2", "C", "", vazio)), "777");
  EXPECT_EQ(RespostaLancamento(LancarConsumoPerda(modulo_, "M", "2", "P", "", vazio)), "777");
  EXPECT_EQ(RespostaLancamento(LancarRetiradaProdutos(modulo_, "M", "4", vazio, "")), "777");
  EXPECT_EQ(Numero("select count(*) from CONSUMO"), 1);
  EXPECT_EQ(Numero("select count(*) from TRANSF_PROD_RETIRADO"), 0);
  EXPECT_EQ(Numero("select count(*) from PRODUTO_MOVIMENTACAO"), movimentos);
  // Without a connection the answer is still the empty text.
  EXPECT_EQ(
      RespostaLancamento(LancarConsumoPerda(modulo_, "BancoQueNaoExiste", "2", "C", "", vazio)),
      "");
  EXPECT_EQ(
      RespostaLancamento(LancarRetiradaProdutos(modulo_, "BancoQueNaoExiste", "4", vazio, "")), "");
}

// Two rows that differ on purpose: the first leaves the store out and gets 1, the second brings
// store 2 and a null quantity, and both must be kept as sent.
TEST_F(PostingsTest, Withdrawal) {
  json::array req =
      Linhas(R"J([{"COD_PROD":"5","quantidade":"3.5","OBSERVACAO":"Doação d'água (ONG)"},
                               {"COD_PROD":"6","quantidade":null,"COD_LOJA":"2"}])J");
  ASSERT_EQ(RespostaLancamento(LancarRetiradaProdutos(modulo_, "M", "4", req, "")), "777");
  // The expected date has no time part, unlike the inventory's DATA, which ends in 00:00:00.
  const std::string hoje = FormatDateTimePattern("yyyy-mm-dd", Now());  // ISO text on SQLite
  // Without ifnull a null quantity would make the whole text of its row null, and group_concat
  // would drop the row without a sign.
  EXPECT_EQ(Valor("select group_concat(COD_PROD || ':' || ifnull(QTDE_PRODUTO,'null') || ':' || "
                  "COD_LOJA || ':' || CHK_LIBERADO || ':' || COD_FUNC || ':' || DATA, ' ') from "
                  "(select * from TRANSF_PROD_RETIRADO order by COD_TRANSF_RETIRADO)"),
            "5:3.5:1:F:4:" + hoje + " 6:null:2:F:4:" + hoje);
  // A text of the app shaped like an expression is stored as text.
  EXPECT_EQ(Valor("select OBSERVACAO from TRANSF_PROD_RETIRADO where COD_PROD = 5"),
            "Doação d'água (ONG)");
  EXPECT_EQ(Numero("select count(*) from PRODUTO_MOVIMENTACAO where DOCUMENTO_NOTA = 1 and "
                   "ORIGEM_TABELA = 10"),
            0);

  // A row the database rejects gives the same empty answer as a database that cannot be opened;
  // the two calls below show both.
  json::array ruim = Linhas(R"J([{"COLUNA_INEXISTENTE":"1"}])J");
  EXPECT_EQ(RespostaLancamento(LancarRetiradaProdutos(modulo_, "M", "4", ruim, "")), "");
  EXPECT_EQ(RespostaLancamento(LancarRetiradaProdutos(modulo_, "BancoQueNaoExiste", "4", req, "")),
            "");
}

// The requisition takes two steps, first its stock and then its transfer. The trigger refuses only
// the transfer's items, so the first step succeeds and the second fails inside the posting it
// calls.
TEST_F(PostingsTest, ARequisitionWhoseTransferFailsIsLoggedOnceByTheFollowUp) {
  Executa(
      "insert into REQUISICAO_NOTA (ID_REQUISICAO, COD_FUNC, COD_ESTOQUE_ORIG, COD_ESTOQUE_DEST, "
      "FLG_STATUS, FLG_VINC) values (1, 2, 2, 3, 'F', 'T');"
      "insert into REQUISICAO_ITEM (ID_ITEM, ID_REQUISICAO, COD_PROD, QTDE_REQUISITADA, "
      "FLG_ESTOQUE) values (1, 1, 1, 5, 'R');"
      "create trigger recusa before insert on TRANSFERE_ITEM begin select raise(abort, "
      "'transferencia recusada'); end;");
  // This step must succeed first, otherwise the failure below could have another cause than the
  // trigger.
  ASSERT_TRUE(GravarEstoquesRequisicaoPendentes(modulo_, nullptr, "M", "").Ok());
  // Drops the lines of the setup and of the first step, so that the counts below concern the
  // second step alone.
  log_.Clear();
  const Resultado<> r = GravarTransferenciasRequisicaoPendentes(modulo_, nullptr, "M", "");
  ASSERT_FALSE(r.Ok());
  // Two prefixes in a row: the follow-up's wording wraps the one of the transfer posting, and the
  // trigger's text comes after both.
  const std::string linha =
      "Erro ao gravar transferência de requisições: Erro ao lançar transferência: ";
  EXPECT_TRUE(ComecaCom(r.Erro().motivo, linha)) << r.Erro().motivo;
  EXPECT_NE(r.Erro().motivo.find("transferencia recusada"), std::string::npos);
  // One line for the one failure: the follow-up's, which handles it.
  EXPECT_EQ(log_.WithPrefix(linha).size(), 1u) << testing::PrintToString(log_.Lines());
  // A line that began with the inner prefix would mean the posting had logged the failure by
  // itself as well.
  EXPECT_TRUE(log_.WithPrefix("Erro ao lançar transferência: ").empty());
  // The note is still not linked to a transfer: COD_VINC is null, which the query shows as a dash.
  EXPECT_EQ(Valor("select ifnull(COD_VINC, '-') from REQUISICAO_NOTA"), "-");
}

}  // namespace
