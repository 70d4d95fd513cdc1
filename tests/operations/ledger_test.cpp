// The stock ledger: the batch on each of its five sources (cancelled rows included), its
// idempotence, the stock column chosen by configuracao.estoque, and the single booking's rules.
#include <stdexcept>

#include "operations/movimentacao_estoque.h"
#include "operations_test.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::operations;
using namespace velmora::demo;

namespace {

// Adds a separate connection that is passed to the ledger calls, so a test can open a transaction
// on it, see whether it is still open afterwards and roll it back.
class LedgerTest : public OperationsTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, because the file opened next lies in the fixture's folder.
    OperationsTest::SetUp();
    conexao_.OpenFile(Pasta() + "BancoPalvoMatriz.db", false);
  }
  void TearDown() override {
    // Closed before the base tear-down, so this connection no longer holds the database file when
    // the fixture goes away.
    conexao_.Close();
    OperationsTest::TearDown();
  }
  // Counts every movement, whatever its kind or flag. The tests compare it with an earlier reading
  // and do not rely on the table starting empty.
  long long Movimentos() { return Numero("select count(*) from PRODUTO_MOVIMENTACAO"); }

  SqliteConnection conexao_;  // the connection the ledger works on
};

// One source for BatchTest: the SQL that seeds it and what a single batch run must leave behind.
struct Fonte {
  // The name passed to the batch, which need not be a table's name: DEVOLUCAO reads its rows from
  // EST_DEVOLUCAO.
  const char* tabela;
  const char* pendentes;  // inserts the pending rows (and one that must stay pending)
  int produto;
  // Kind letter and quantity, separated by spaces: "S2 S1 E1" is an exit of 2, an exit of 1 and an
  // entry of 1.
  const char* movimentos;    // the new movements' kinds and quantities, in ID order
  // Entries less exits, so "S2 S1 E1" gives -2 - 1 + 1 = -2.
  double variacao;           // net change of the product's total
  const char* marcadas;      // counts the source rows booked
  long long aindaPendentes;  // rows the batch must leave pending
  // Counts the rows still pending; a NULL flag counts as 'P'.
  const char* pendentesSql;
};

// A cancelled row is booked together with its reversal and nets to zero: consumption 101 gives S1
// and E1. A production row flagged as a loss is an exit, hence 5 - 1 = 4, and an entry item with
// CHK_MOVE_EST 'F' is booked with quantity 0. In each source both forms of pending flag, 'P' and
// NULL, are to be picked up where they occur.
const Fonte kFontes[] = {
    {"CONSUMO",
     "INSERT INTO CONSUMO (COD_CONSUMO, COD_PROD, QUANTIDADE, DATA, HORA, CHK_EXCLUIDO, "
     "CHK_ESTOQUE) VALUES (100, 1, 2, '2024-05-01 00:00:00', '10:00:00', NULL, 'P'), (101, 1, 1, "
     "'2024-05-01 00:00:00', '10:05:00', 'T', NULL)",
     1, "S2 S1 E1", -2, "select count(*) from CONSUMO where CHK_ESTOQUE = 'T'", 0,
     "select count(*) from CONSUMO where ifnull(CHK_ESTOQUE,'P') = 'P'"},
    {"PRODUCAO",
     "INSERT INTO PRODUCAO (COD_PRODUCAO, COD_PROD, QUANTIDADE, DATA, FLG_PERDA) VALUES "
     "(50, 2, 5, '2024-05-02 00:00:00', 'N'), (51, 2, 1, '2024-05-02 00:00:00', 'S')",
     2, "E5 S1", 4, "select count(*) from PRODUCAO where CHK_ESTOQUE = 'T'", 0,
     "select count(*) from PRODUCAO where ifnull(CHK_ESTOQUE,'P') = 'P'"},
    {"vnd_item",  // the name is looked up upper-cased
     "INSERT INTO VND_ITEM (COD_VND_NOTA, COD_PROD, QTDE_SAIDA, DATA_SAIDA, HORA_SAIDA, "
     "CHK_EXCLUIDO) VALUES (9, 1, 3, '2024-03-01 00:00:00', '1899-12-30 09:15:00', NULL), "
     "(9, 1, 1, '2024-03-01 00:00:00', '1899-12-30 09:16:00', 'T'), "
     "(8, 1, 7, '2023-10-01 00:00:00', NULL, NULL)",  // before the control start less 60 days
     1, "S3 E1 S1", -3, "select count(*) from VND_ITEM where CHK_ESTOQUE = 'T'", 1,
     "select count(*) from VND_ITEM where ifnull(CHK_ESTOQUE,'P') = 'P'"},
    {"ITEMS_ENTRADA",
     "INSERT INTO ENTRADA_ESTOQUE (COD_ENTRADA, COD_FORN, DATA_ENTRADA, HORA) VALUES (2, 1, "
     "'2024-04-01 00:00:00', '1899-12-30 08:00:00'); INSERT INTO ITEMS_ENTRADA (COD_ENTRADA, "
     "COD_PROD, QUANTIDADE, CHK_MOVE_EST, CHK_ESTOQUE) VALUES (2, 2, 4, 'T', 'P'), (2, 2, 7, 'F', "
     "NULL)",
     2, "E4 E0", 4,
     "select count(*) from ITEMS_ENTRADA where COD_ENTRADA = 2 and CHK_ESTOQUE = 'T'", 0,
     "select count(*) from ITEMS_ENTRADA where ifnull(CHK_ESTOQUE,'P') = 'P'"},
    {"DEVOLUCAO",
     "INSERT INTO EST_DEVOLUCAO (NUMERO, COD_PROD, QUANTIDADE, DATA_HORA, CHK_ENTRADA, "
     "CHK_CANCELADO) VALUES (1, 1, 2, '2024-05-03 14:00:00', 'T', 'F'), (2, 1, 1, "
     "'2024-05-03 15:00:00', 'F', 'T')",
     1, "E2 E1 S1", 2, "select count(*) from EST_DEVOLUCAO where CHK_ESTOQUE = 'T'", 0,
     "select count(*) from EST_DEVOLUCAO where ifnull(CHK_ESTOQUE,'P') = 'P'"},
};

// Joins the ledger fixture to a source parameter, so each source runs as its own test with its own
// set-up.
class BatchTest : public LedgerTest, public ::testing::WithParamInterface<Fonte> {};

// Books one source and checks movements, total and marking, then repeats the batch twice to show
// that nothing is booked or counted again.
TEST_P(BatchTest, BooksCountsAndMarksOnceAndIsIdempotent) {
  const Fonte& f = GetParam();
  const std::string codigo = "TESTE_" + std::string(f.tabela);
  const std::string total =
      "select QTDE_ESTOQUE_LOJA from PRODUTO where COD_PROD = " + std::to_string(f.produto);
  const double antes = Decimal(total);
  // Movements created from here on have a higher ID, which is how the query below tells them from
  // the existing ones.
  const long long primeiro = Numero("select max(ID) from PRODUTO_MOVIMENTACAO");
  Executa(f.pendentes);

  ASSERT_TRUE(BilhetarMovimentacoesPendentes(modulo_, f.tabela, codigo, &conexao_));
  std::string kinds;
  auto q = db_.OpenQuery(
      "select FLG_TIPO_MOV, QUANTIDADE, CHK_PROD_ESTOQUE, ORIGEM_TELA from "
      "PRODUTO_MOVIMENTACAO where ID > " +
      std::to_string(primeiro) + " order by ID");
  while (q->Next()) {
    if (!kinds.empty()) kinds += ' ';
    // Builds the same form as the expected text, so kind S with quantity 2 becomes "S2". Comparing
    // the joined string checks number, order and content of the movements at once.
    kinds += q->DisplayText(0) + q->DisplayText(1);
    EXPECT_EQ(q->DisplayText(2), "T") << "movement not counted";
    // The code given to the batch is stored as the movement's ORIGEM_TELA.
    EXPECT_EQ(q->DisplayText(3), codigo);
  }
  // Releases the query before the writes that follow, since an open SQLite read can block a write
  // on another connection.
  q.reset();
  EXPECT_EQ(kinds, f.movimentos);
  EXPECT_DOUBLE_EQ(Decimal(total), antes + f.variacao);
  EXPECT_EQ(Numero(f.pendentesSql), f.aindaPendentes);
  const long long marcadas = Numero(f.marcadas);
  // Guards against a batch that returns true without marking any source row.
  EXPECT_GT(marcadas, 0);

  // Run again, also as if the marking had failed (rows pending again): no second movement, no
  // second count.
  const long long movimentos = Movimentos();
  EXPECT_TRUE(BilhetarMovimentacoesPendentes(modulo_, f.tabela, codigo, &conexao_));
  // The update needs the real table name. The lower-case vnd_item can stay as it is, because
  // SQLite matches table names without regard to case.
  const std::string tabela = std::string(f.tabela) == "DEVOLUCAO" ? "EST_DEVOLUCAO" : f.tabela;
  // Only the source rows go back to pending; their movements stay in place and stay counted. The
  // next run must therefore recognise them by document and change neither the ledger nor the
  // total.
  Executa("update " + tabela + " set CHK_ESTOQUE = 'P' where CHK_ESTOQUE = 'T'");
  EXPECT_TRUE(BilhetarMovimentacoesPendentes(modulo_, f.tabela, codigo, &conexao_));
  EXPECT_EQ(Movimentos(), movimentos);
  EXPECT_DOUBLE_EQ(Decimal(total), antes + f.variacao);
}

// Builds the test's name from the source: vnd_item becomes VNDITEM. Underscores are removed
// because GoogleTest reserves them in names, and the results must stay unique across the sources.
INSTANTIATE_TEST_SUITE_P(Sources, BatchTest, ::testing::ValuesIn(kFontes), [](const auto& p) {
  std::string n = p.param.tabela;
  for (char& c : n) c = static_cast<char>(std::toupper(c));
  n.erase(std::remove(n.begin(), n.end(), '_'), n.end());
  return n;
});

// A sales run takes at most 2000 rows and still returns true with rows left over, so a larger
// backlog needs further runs.
TEST_F(LedgerTest, SalesAreBookedAtMostTwoThousandPerRun) {
  // 2001 pending sale items of product 1, all inside the control period.
  Executa(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2001) "
      "INSERT INTO VND_ITEM (COD_VND_NOTA, COD_PROD, QTDE_SAIDA, DATA_SAIDA, HORA_SAIDA) "
      "SELECT 30, 1, 1, '2024-03-01 00:00:00', '1899-12-30 09:00:00' FROM n");
  const std::string total = "select QTDE_ESTOQUE_LOJA from PRODUTO where COD_PROD = 1";
  const std::string pendentes = "select count(*) from VND_ITEM where ifnull(CHK_ESTOQUE,'P') = 'P'";
  const double antes = Decimal(total);
  const long long movimentos = Movimentos();

  ASSERT_TRUE(BilhetarMovimentacoesPendentes(modulo_, "VND_ITEM", "TESTE_VENDA", &conexao_));
  // Each of these sales has quantity 1 and is not cancelled, so rows, movements and units sold are
  // the same number and one limit shows in all three checks.
  EXPECT_EQ(Movimentos() - movimentos, 2000);
  EXPECT_EQ(Numero(pendentes), 1);
  EXPECT_DOUBLE_EQ(Decimal(total), antes - 2000);

  // The next run books the one left.
  ASSERT_TRUE(BilhetarMovimentacoesPendentes(modulo_, "VND_ITEM", "TESTE_VENDA", &conexao_));
  // Measured from the start, 2001 movements for 2001 rows show that the second run booked the
  // remaining row and repeated none.
  EXPECT_EQ(Movimentos() - movimentos, 2001);
  EXPECT_EQ(Numero(pendentes), 0);
  EXPECT_DOUBLE_EQ(Decimal(total), antes - 2001);
}

// Going back 60 days from 1 January takes 31 days to 1 December and 29 more to 2 November. The two
// sales sit on either side of that limit, which is itself included.
TEST_F(LedgerTest, SalesBeforeTheControlPeriodStayPending) {
  // The control starts on 01/01/2024: sales from 02/11/2023 on (60 days before) are booked.
  Executa(
      "INSERT INTO VND_ITEM (COD_VND_NOTA, COD_PROD, QTDE_SAIDA, DATA_SAIDA, HORA_SAIDA) "
      "VALUES (40, 1, 1, '2023-11-02 00:00:00', NULL), (41, 1, 1, '2023-11-01 00:00:00', NULL)");
  ASSERT_TRUE(BilhetarMovimentacoesPendentes(modulo_, "VND_ITEM", "TESTE_VENDA", &conexao_));
  // Lists each note with its flag. The inner query sorts the rows before they are joined, and a
  // NULL flag shows as P.
  EXPECT_EQ(Valor("select group_concat(COD_VND_NOTA || ':' || ifnull(CHK_ESTOQUE, 'P'), ' ') from "
                  "(select * from VND_ITEM order by COD_VND_NOTA)"),
            "40:T 41:P");
}

// With no time on the document, the movement must carry the document's own day at 00:00:00, not an
// empty date.
TEST_F(LedgerTest, ADocumentWithoutATimeIsDatedThatDayAtMidnight) {
  const struct {
    const char* tabela;
    const char* pendente;
    const char* data;
  } casos[] = {
      {"VND_ITEM",
       "INSERT INTO VND_ITEM (COD_VND_NOTA, COD_PROD, QTDE_SAIDA, DATA_SAIDA, HORA_SAIDA) VALUES "
       "(60, 1, 1, '2024-03-04 00:00:00', NULL)",
       "2024-03-04 00:00:00"},
      {"ITEMS_ENTRADA",
       "INSERT INTO ENTRADA_ESTOQUE (COD_ENTRADA, COD_FORN, DATA_ENTRADA, HORA) VALUES (61, 1, "
       "'2024-04-05 00:00:00', NULL); INSERT INTO ITEMS_ENTRADA (COD_ENTRADA, COD_PROD, "
       "QUANTIDADE, CHK_MOVE_EST) VALUES (61, 2, 1, 'T')",
       "2024-04-05 00:00:00"},
      {"CONSUMO",
       "INSERT INTO CONSUMO (COD_CONSUMO, COD_PROD, QUANTIDADE, DATA, HORA) VALUES (62, 1, 1, "
       "'2024-05-06 00:00:00', NULL)",
       "2024-05-06 00:00:00"},
  };
  for (const auto& c : casos) {
    // The cases share one database, so each takes the highest ID before seeding; ifnull gives 0 if
    // there are no movements yet.
    const long long primeiro = Numero("select ifnull(max(ID), 0) from PRODUTO_MOVIMENTACAO");
    Executa(c.pendente);
    ASSERT_TRUE(BilhetarMovimentacoesPendentes(modulo_, c.tabela, "TESTE_HORA", &conexao_));
    // Joining all new dates also checks the count: a second movement would add " | " and another
    // date to the text.
    EXPECT_EQ(Valor("select group_concat(DATA, ' | ') from PRODUTO_MOVIMENTACAO where ID > " +
                    std::to_string(primeiro)),
              c.data)
        << c.tabela;
  }
}

// Only 'T' sends bookings to QTDE_DEPOSITO; 'F' and NULL both use QTDE_ESTOQUE_LOJA.
TEST_F(LedgerTest, StockColumnFollowsConfiguracaoEstoque) {
  struct Caso {
    // An SQL literal with its quotes included, so that NULL can be written without them.
    const char* estoque;
    const char* coluna;
  } casos[] = {
      {"'T'", "QTDE_DEPOSITO"}, {"'F'", "QTDE_ESTOQUE_LOJA"}, {"NULL", "QTDE_ESTOQUE_LOJA"}};
  // Each case needs a new document number, since a document that already has its movement is not
  // booked again.
  int doc = 200;
  for (const Caso& c : casos) {
    Executa(std::string("update CONFIGURACAO set ESTOQUE = ") + c.estoque);
    const double loja = Decimal("select QTDE_ESTOQUE_LOJA from PRODUTO where COD_PROD = 2");
    const double deposito = Decimal("select QTDE_DEPOSITO from PRODUTO where COD_PROD = 2");
    Executa("INSERT INTO CONSUMO (COD_CONSUMO, COD_PROD, QUANTIDADE, DATA, HORA) VALUES (" +
            std::to_string(doc++) + ", 2, 1.5, '2024-05-01 00:00:00', '10:00:00')");
    ASSERT_TRUE(BilhetarMovimentacoesPendentes(modulo_, "CONSUMO", "TIRSA_CONSUMO", &conexao_));
    // Both columns are checked in each case: the chosen one falls by 1.5 and the other must not
    // move, which catches a booking made to the wrong column or to both.
    const bool noDeposito = std::string(c.coluna) == "QTDE_DEPOSITO";
    EXPECT_DOUBLE_EQ(Decimal("select QTDE_DEPOSITO from PRODUTO where COD_PROD = 2"),
                     deposito - (noDeposito ? 1.5 : 0))
        << c.estoque;
    EXPECT_DOUBLE_EQ(Decimal("select QTDE_ESTOQUE_LOJA from PRODUTO where COD_PROD = 2"),
                     loja - (noDeposito ? 0 : 1.5))
        << c.estoque;
  }
  EXPECT_EQ(Valor("select QUANTIDADE from PRODUTO_MOVIMENTACAO order by ID desc"), "1.5");
}

// The return value separates two cases: an unknown source or a ledger switched off gives false,
// while a known source with nothing pending gives true.
TEST_F(LedgerTest, BatchOutsideTheSourcesOrWithTheLedgerOff) {
  // Clearing the log first ties the empty-log check to the one call that follows.
  log_.Clear();
  EXPECT_FALSE(BilhetarMovimentacoesPendentes(modulo_, "INVENTARIO", "X", &conexao_));
  EXPECT_TRUE(log_.Lines().empty());
  // Nothing pending.
  EXPECT_TRUE(BilhetarMovimentacoesPendentes(modulo_, "CONSUMO", "X", &conexao_));
  // With the ledger off, the batch and the single booking both return false and the ID lookup
  // gives 0. Consumption 300 is pending at that point, so the batch does have work it leaves
  // alone.
  instalacao_.MovimentaEstoque = false;
  Executa("INSERT INTO CONSUMO (COD_CONSUMO, COD_PROD, QUANTIDADE) VALUES (300, 1, 1)");
  EXPECT_FALSE(BilhetarMovimentacoesPendentes(modulo_, "CONSUMO", "X", &conexao_));
  EXPECT_FALSE(BilhetarMovimentacao(modulo_, {.documento = 1,
                                              .codProd = 1,
                                              .tipo = "I",
                                              .quantidade = 1,
                                              .codigo = "X",
                                              .tabela = "INVENTARIO",
                                              .data = "01/05/2024",
                                              .estoque = 1,
                                              .conexao = &conexao_}));
  EXPECT_EQ(RetornarIdMovimentacao(modulo_, 1, &conexao_, "S"), 0);
  EXPECT_EQ(Numero("select count(*) from PRODUTO_MOVIMENTACAO where DOCUMENTO_NOTA = 1 and "
                   "FLG_TIPO_MOV = 'S' and ORIGEM_TELA = 'X'"),
            0);
}

// The batch is all or nothing: a failure in any of its three writes must leave movements, totals
// and source flags as they were before the call.
TEST_F(LedgerTest, ABatchStepThatFailsUndoesTheWholeBookingAndThrowsItsReason) {
  // Each step refused in turn: the movements' insert, the product totals, the source's marking.
  const struct {
    // The event part of a CREATE TRIGGER statement, which decides the step that is refused.
    const char* gatilho;
  } casos[] = {
      {"BEFORE INSERT ON PRODUTO_MOVIMENTACAO"},
      {"BEFORE UPDATE ON PRODUTO"},
      {"BEFORE UPDATE ON CONSUMO"},
  };
  Executa(
      "INSERT INTO CONSUMO (COD_CONSUMO, COD_PROD, QUANTIDADE, DATA, HORA) VALUES (400, 1, 2, "
      "'2024-05-01 00:00:00', '10:00:00')");
  const long long movimentos = Movimentos();
  const double estoque = Decimal("select QTDE_ESTOQUE_LOJA from PRODUTO where COD_PROD = 1");
  for (const auto& caso : casos) {
    // RAISE(ABORT) fails the refused statement with this text, which must reach the caller inside
    // the exception's message.
    Executa(std::string("CREATE TRIGGER recusa ") + caso.gatilho +
            " BEGIN SELECT RAISE(ABORT, 'passo recusado'); END;");
    log_.Clear();
    try {
      BilhetarMovimentacoesPendentes(modulo_, "CONSUMO", "TESTE", &conexao_);
      // Reached only if the batch did not throw.
      ADD_FAILURE() << caso.gatilho << ": no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Erro ao bilhetar movimentação de estoque: ", 0), 0u);
      EXPECT_NE(std::string(e.what()).find("passo recusado"), std::string::npos) << e.what();
      // The text thrown is also written to the log.
      EXPECT_TRUE(log_.Has(e.what()));
    }
    // A transaction left open here would also swallow the next case, which uses the same
    // connection.
    EXPECT_FALSE(conexao_.InTransaction());
    EXPECT_EQ(Movimentos(), movimentos) << caso.gatilho;
    EXPECT_DOUBLE_EQ(Decimal("select QTDE_ESTOQUE_LOJA from PRODUTO where COD_PROD = 1"), estoque);
    // The row is pending again after each failure, so row 400 can serve all three cases and the
    // final successful booking.
    EXPECT_EQ(Valor("select ifnull(CHK_ESTOQUE, 'P') from CONSUMO where COD_CONSUMO = 400"), "P");
    // Removed at the end of each case, so the next one meets only its own trigger and the last
    // booking meets none.
    Executa("DROP TRIGGER recusa");
  }
  // With the database free again the row is booked once.
  EXPECT_TRUE(BilhetarMovimentacoesPendentes(modulo_, "CONSUMO", "TESTE", &conexao_));
  EXPECT_EQ(Movimentos(), movimentos + 1);
  EXPECT_DOUBLE_EQ(Decimal("select QTDE_ESTOQUE_LOJA from PRODUTO where COD_PROD = 1"),
                   estoque - 2);
}

// When the connection already has a transaction open, bookings work inside it and leave both
// commit and rollback to the caller.
TEST_F(LedgerTest, BookingsJoinTheCallersTransaction) {
  Executa(
      "INSERT INTO CONSUMO (COD_CONSUMO, COD_PROD, QUANTIDADE, DATA, HORA) VALUES (400, 1, 2, "
      "'2024-05-01 00:00:00', '10:00:00')");
  const long long movimentos = Movimentos();
  // Booked inside the caller's transaction and undone with it.
  conexao_.StartTransaction();
  ASSERT_TRUE(BilhetarMovimentacoesPendentes(modulo_, "CONSUMO", "TESTE", &conexao_));
  ASSERT_TRUE(BilhetarMovimentacao(modulo_, {.documento = 77,
                                             .codProd = 1,
                                             .tipo = "I",
                                             .quantidade = 4,
                                             .codigo = "TESTE",
                                             .tabela = "INVENTARIO",
                                             .data = "01/05/2024",
                                             .estoque = 1,
                                             .conexao = &conexao_}));
  // Still open after a batch and a single booking, so neither has committed on its own.
  EXPECT_TRUE(conexao_.InTransaction());
  conexao_.Rollback();
  EXPECT_EQ(Movimentos(), movimentos);
  EXPECT_EQ(Valor("select ifnull(CHK_ESTOQUE, 'P') from CONSUMO where COD_CONSUMO = 400"), "P");

  // A single booking that fails throws and leaves the caller's transaction to the caller.
  Executa(
      "CREATE TRIGGER recusa BEFORE INSERT ON PRODUTO_MOVIMENTACAO "
      "BEGIN SELECT RAISE(ABORT, 'movimento recusado'); END;");
  conexao_.StartTransaction();
  // A change of the caller's own, made before the failing booking. If the booking committed, the
  // description would stay 'X'; if it rolled back, the transaction would already be closed. The
  // checks after the throw cover both.
  conexao_.ExecuteBatch("UPDATE PRODUTO SET DESCRICAO = 'X' WHERE COD_PROD = 1");
  EXPECT_THROW(BilhetarMovimentacao(modulo_, {.documento = 77,
                                              .codProd = 1,
                                              .tipo = "I",
                                              .quantidade = 4,
                                              .codigo = "TESTE",
                                              .tabela = "INVENTARIO",
                                              .data = "01/05/2024",
                                              .estoque = 1,
                                              .conexao = &conexao_}),
               std::runtime_error);
  EXPECT_TRUE(conexao_.InTransaction());
  conexao_.Rollback();
  EXPECT_NE(Valor("select DESCRICAO from PRODUTO where COD_PROD = 1"), "X");
  EXPECT_TRUE(log_.HasPrefix("Erro ao bilhetar movimentação de estoque: "));
}

// The stock type is looked up from the most specific setting to the least, ending at 1 when there
// is none.
TEST_F(LedgerTest, SingleBookingStockTypeRule) {
  // Product 3: per-product exception (2); product 4: exception to an inactive type (the ledger
  // does not look at the type's state); product 1: its department's (3); product 2: none (1).
  struct Caso {
    int produto;
    int estoque;
  } casos[] = {{3, 2}, {4, 4}, {1, 3}, {2, 1}, {999, 1}};
  int doc = 500;
  for (const Caso& c : casos) {
    // Stock 0 asks the ledger to choose the type by the rule. The table name is given in lower
    // case here and is accepted.
    ASSERT_TRUE(BilhetarMovimentacao(modulo_, {.documento = doc,
                                               .codProd = c.produto,
                                               .tipo = "E",
                                               .quantidade = 1.5,
                                               .codigo = "TESTE",
                                               .tabela = "inventario",
                                               .data = "01/05/2024",
                                               .estoque = 0,
                                               .conexao = &conexao_}));
    EXPECT_EQ(Numero("select COD_ESTOQUE from PRODUTO_MOVIMENTACAO where DOCUMENTO_NOTA = " +
                     std::to_string(doc)),
              c.estoque)
        << c.produto;
    // A number of its own for each case keeps the lookup by document down to one movement.
    ++doc;
  }
  // Kind, quantity, table, item, date and the catalogue ID of the table.
  EXPECT_EQ(
      Valor("select FLG_TIPO_MOV || ' ' || QUANTIDADE || ' ' || ORIGEM_TABELA || ' ' || "
            "DOCUMENTO_ITEM || ' ' || DATA from PRODUTO_MOVIMENTACAO where DOCUMENTO_NOTA = 500"),
      "E 1.5 6 500 2024-05-01 00:00:00");
  EXPECT_EQ(Numero("select count(*) from PRODUTO_MOVIMENTACAO where DOCUMENTO_NOTA = 500"), 1);
}

// Besides adding the movement, a single booking marks the document it came from, if its table has
// a marking.
TEST_F(LedgerTest, SingleBookingMarksTheDocumentAndAddsTheTime) {
  Executa(
      "INSERT INTO TRANSF_PROD_RETIRADO (COD_TRANSF_RETIRADO, COD_PROD, CHK_ESTOQUE) VALUES "
      "(7, 1, 'P')");
  // Document 7 is the key of the row inserted above, which is how the marking finds it. The item
  // is given as 3; when it is left out, as for document 500 in the previous test, the document's
  // number is stored instead.
  ASSERT_TRUE(BilhetarMovimentacao(modulo_, {.documento = 7,
                                             .codProd = 1,
                                             .tipo = "S",
                                             .quantidade = 2,
                                             .codigo = "TESTE",
                                             .tabela = "TRANSF_PROD_RETIRADO",
                                             .data = "02/05/2024",
                                             .estoque = 1,
                                             .conexao = &conexao_,
                                             .adicionaHora = true,
                                             .item = 3}));
  EXPECT_EQ(Valor("select CHK_ESTOQUE from TRANSF_PROD_RETIRADO where COD_TRANSF_RETIRADO = 7"),
            "T");
  EXPECT_EQ(Numero("select DOCUMENTO_ITEM from PRODUTO_MOVIMENTACAO where DOCUMENTO_NOTA = 7 and "
                   "ORIGEM_TELA = 'TESTE'"),
            3);
  // The date followed by the current time.
  const std::string data = Valor(
      "select DATA from PRODUTO_MOVIMENTACAO where DOCUMENTO_NOTA = 7 and ORIGEM_TELA = 'TESTE'");
  // Ten characters of date and a space make 11, and a time of 8 characters brings the length to
  // 19. The time itself is not compared, as it depends on when the test runs.
  EXPECT_EQ(data.substr(0, 11), "02/05/2024 ");
  EXPECT_EQ(data.size(), 19u);
  // The movement is found again by its document number and kind.
  EXPECT_GT(RetornarIdMovimentacao(modulo_, 7, &conexao_, "S"), 0);
}

// Neither case throws: an unconfigured table gives false, a movement that does not exist gives 0,
// and each leaves a message in the log.
TEST_F(LedgerTest, SingleBookingOfAnUnknownTableAndAMissingMovement) {
  EXPECT_FALSE(BilhetarMovimentacao(modulo_, {.documento = 1,
                                              .codProd = 1,
                                              .tipo = "E",
                                              .quantidade = 1,
                                              .codigo = "X",
                                              .tabela = "ESTOQUE",
                                              .data = "01/05/2024",
                                              .estoque = 1,
                                              .conexao = &conexao_}));
  EXPECT_TRUE(log_.Has("A tabela ESTOQUE, não está configurada para movimentar estoque."));
  EXPECT_EQ(RetornarIdMovimentacao(modulo_, 424242, &conexao_, "I"), 0);
  EXPECT_TRUE(log_.HasPrefix("Erro ao recuperar id da  movimentacao de estoque. "));
}

TEST_F(LedgerTest, QuantityUpdateOfAMovement) {
  ASSERT_TRUE(BilhetarMovimentacao(modulo_, {.documento = 77,
                                             .codProd = 1,
                                             .tipo = "I",
                                             .quantidade = 4,
                                             .codigo = "TIRSA_INV",
                                             .tabela = "INVENTARIO",
                                             .data = "01/05/2024",
                                             .estoque = 1,
                                             .conexao = &conexao_}));
  const int32_t id = RetornarIdMovimentacao(modulo_, 77, &conexao_, "I");
  AtualizarQuantidadeMovimentacao(modulo_, id, &conexao_, 6.25);
  // Going from 4 to 6.25 shows that the quantity is replaced, not added to, and keeps its
  // decimals.
  EXPECT_EQ(Valor("select QUANTIDADE from PRODUTO_MOVIMENTACAO where ID = " + std::to_string(id)),
            "6.25");
}

}  // namespace
