// The T-SQL texts of the ledger and of the purchasing reads, which run only against SQL Server
// here: their exact shape.
#include <gtest/gtest.h>

#include "operations/const_sql.h"
#include "operations/const_sql_cotacao.h"

using namespace velmora::util;
using namespace velmora::operations;

namespace {

using namespace const_sql;

// The insert is guarded by document, item, source table and kind, so repeating it adds nothing.
// Because the kind is part of that key, an exit and its reversing entry can both exist for one
// document.
TEST(ConstSqlTest, PendingMovementInsertAndItsReversal) {
  // The fields are positional: date, stock, product, quantity, kind, source table, source screen,
  // document and item. Swapping two of them still compiles, as they are all text.
  MovimentoPendente m{"01/05/2024 10:00:00:000", "1",  "7", "1.5", "S", "5",
                      "TIRSA_CONSUMO",           "12", "12"};
  EXPECT_EQ(InsereMovimentoPendente(m, false, SqlDialect::TSql),
            "if not exists(select * from PRODUTO_MOVIMENTACAO where DOCUMENTO_NOTA = 12 and "
            "DOCUMENTO_ITEM = 12 and ORIGEM_TABELA = 5 and FLG_TIPO_MOV = 'S')    insert into "
            "PRODUTO_MOVIMENTACAO (DATA_SERVER, DATA, COD_ESTOQUE, COD_PROD, QUANTIDADE, "
            "FLG_TIPO_MOV, ORIGEM_TABELA, ORIGEM_TELA, DOCUMENTO_NOTA, DOCUMENTO_ITEM)    values "
            "(GETDATE(), '01/05/2024 10:00:00:000', 1, 7, 1.5, 'S', 5, 'TIRSA_CONSUMO', 12, 12) ");
  m.tipo = "E";
  // The quote in the date must come out doubled, d'x as d''x, or it would end the SQL literal
  // early.
  m.data = "d'x";
  // Passing true asks for the reversal form, which adds the CHK_PROD_ESTOQUE column to the insert.
  const std::string estorno = InsereMovimentoPendente(m, true, SqlDialect::TSql);
  EXPECT_NE(estorno.find("DOCUMENTO_ITEM, CHK_PROD_ESTOQUE)    values (GETDATE(), 'd''x', "),
            std::string::npos)
      << estorno;
  // The explicit 'F' passes the totals statement's CHK_PROD_ESTOQUE <> 'T' filter; a NULL there
  // would compare as unknown and be skipped.
  EXPECT_NE(estorno.find(", 12, 12, 'F') "), std::string::npos) << estorno;
}

// The totals text does two things in order: it adds the net of the uncounted movements to the
// chosen stock column, then flags movements as counted. Exits are negative, so an exit of 3 and an
// entry of 1 change the total by -2. Flagging first would leave the sum nothing to find.
TEST(ConstSqlTest, TotalsStatementOfASource) {
  const FonteMovimentacao* f = BuscaFonte("CONSUMO", SqlDialect::TSql);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(BuscaFonte("consumo", SqlDialect::TSql), nullptr);  // callers upper-case first
  const std::string t = TotaisFonte(*f, "QTDE_DEPOSITO", SqlDialect::TSql);
  // rfind with position 0 returns 0 only when the text starts with the expected part, so what
  // follows the last WHERE is not compared.
  EXPECT_EQ(t.rfind("MERGE INTO PRODUTO as P USING (SELECT PM.COD_PROD, SUM(case when "
                    "PM.FLG_TIPO_MOV = 'S' then 0-PM.QUANTIDADE when PM.FLG_TIPO_MOV = 'E' then "
                    "PM.QUANTIDADE end) as QTD_SOMA FROM PRODUTO_MOVIMENTACAO AS PM, CONSUMO AS C "
                    "WHERE PM.DOCUMENTO_NOTA = C.COD_CONSUMO AND PM.COD_PROD = C.COD_PROD AND "
                    "PM.ORIGEM_TABELA = (select top 1 ID from CATALOGO_TABELAS WHERE NOME = "
                    "'CONSUMO') AND PM.CHK_PROD_ESTOQUE <> 'T' AND (C.CHK_ESTOQUE = 'P' OR "
                    "C.CHK_ESTOQUE IS NULL) "
                    "GROUP BY PM.COD_PROD) S ON P.COD_PROD = S.COD_PROD WHEN MATCHED THEN UPDATE "
                    "SET QTDE_DEPOSITO = QTDE_DEPOSITO + QTD_SOMA; UPDATE PRODUTO_MOVIMENTACAO SET "
                    "CHK_PROD_ESTOQUE = 'T' FROM PRODUTO_MOVIMENTACAO AS PM, CONSUMO AS C WHERE ",
                    0),
            0u)
      << t;
  // Marking joins the source to its movements, so a pending row that has no movement yet stays
  // pending.
  EXPECT_EQ(
      std::string(f->marcacao),
      "UPDATE CONSUMO SET chk_estoque = 'T' FROM PRODUTO_MOVIMENTACAO AS PM INNER JOIN "
      "CONSUMO AS C ON PM.DOCUMENTO_NOTA = C.COD_CONSUMO WHERE (PM.COD_PROD = C.COD_PROD) AND "
      "(C.CHK_ESTOQUE = 'P' OR C.CHK_ESTOQUE IS NULL) AND (PM.ORIGEM_TABELA = (select top 1 ID "
      "from "
      "CATALOGO_TABELAS WHERE NOME = 'CONSUMO')) ");
  // Each of the five sources must be found in both dialects, since the batch looks its source up
  // by name.
  for (const char* nome : {"VND_ITEM", "ITEMS_ENTRADA", "DEVOLUCAO", "PRODUCAO", "CONSUMO"})
    for (SqlDialect d : {SqlDialect::TSql, SqlDialect::SQLite})
      EXPECT_NE(BuscaFonte(nome, d), nullptr) << nome;
}

TEST(ConstSqlTest, SourcesDateADocumentWithoutATimeAtMidnight) {
  // Concatenating a NULL time in T-SQL makes the whole date NULL, which the batch would write as
  // an empty date (1 January 1900 on SQL Server): the time is coalesced to midnight, in the form
  // style 114 gives.
  const struct {
    // The source's name, already upper-cased as BuscaFonte expects.
    const char* fonte;
    // The fragment that must appear in the source's select, with the time wrapped in ISNULL.
    const char* data;
  } casos[] = {
      {"VND_ITEM",
       "CONVERT(VARCHAR, VI.DATA_SAIDA, 103) +' '+ISNULL(CONVERT(VARCHAR, VI.HORA_SAIDA, 114), "
       "'00:00:00:000') AS DATA_FORMATADA,"},
      {"ITEMS_ENTRADA",
       "CONVERT(VARCHAR, E.DATA_ENTRADA, 103) +' '+ISNULL(CONVERT(VARCHAR, E.HORA, 114), "
       "'00:00:00:000') AS DATA_FORMATADA,"},
      {"CONSUMO",
       "CONVERT(VARCHAR, C.DATA, 103) +' '+ISNULL(CONVERT(VARCHAR, C.HORA, 114), '00:00:00:000') "
       "AS DATA_FORMATADA,"},
  };
  for (const auto& c : casos) {
    const FonteMovimentacao* f = BuscaFonte(c.fonte, SqlDialect::TSql);
    // Stops the test here, because the pointer is dereferenced next.
    ASSERT_NE(f, nullptr) << c.fonte;
    const std::string texto = f->fonte;
    EXPECT_NE(texto.find(c.data), std::string::npos) << texto;
    // No other concatenation of the time: every CONVERT(..., 114) sits inside the ISNULL.
    size_t estilos = 0;
    // Counts the uses of style 114 by resuming one character past each hit. The fragment found
    // above already holds one, so a count of 1 leaves no room for an unprotected time.
    for (size_t p = texto.find(", 114)"); p != std::string::npos; p = texto.find(", 114)", p + 1))
      ++estilos;
    EXPECT_EQ(estilos, 1u) << c.fonte;
  }
}

TEST(ConstSqlTest, SingleBookingTexts) {
  // COALESCE takes the first value that is not NULL: the product's own exception, then the setting
  // of its department and subdepartment, then stock type 1.
  EXPECT_EQ(
      TipoEstoqueProduto(SqlDialect::TSql, 42),
      " SELECT   COALESCE  ((SELECT top 1 COD_TIPO_ESTOQUE FROM EST_CFG_PRODUTO_EXECAO WHERE "
      "COD_PROD=p.COD_PROD ),   (SELECT top 1 COD_TIPO_ESTOQUE FROM EST_CFG_DEPARTAMENTO "
      "WHERE COD_DEPART =P.COD_DEPART AND COD_SUB_DEPART=P.COD_SUBDEPART),1) AS COD_ESTOQUE   "
      "FROM PRODUTO P where P.COD_PROD=42 ");
  EXPECT_EQ(IdTabelaCatalogo(SqlDialect::TSql, "INVENTARIO"),
            " select TOP 1 ID AS ID_TABELA from CATALOGO_TABELAS where nome='INVENTARIO'  ");
  // The marking text is a format string, and %d takes the number of the document to mark.
  EXPECT_STREQ(MarcacaoDocumento("REQUISICAO_ITEM"),
               "UPDATE REQUISICAO_ITEM SET FLG_ESTOQUE = 'T' WHERE ID_ITEM = %d ");
  // The name asked for and the table updated can differ: ENTRADA_ESTOQUE marks a row of
  // ITEMS_ENTRADA.
  EXPECT_STREQ(MarcacaoDocumento("ENTRADA_ESTOQUE"),
               "UPDATE ITEMS_ENTRADA SET CHK_ESTOQUE='T' WHERE  ID_ENT_ITEM=%d ");
  // A table without a marking gives null, so the result has to be tested before it is used as a
  // format.
  EXPECT_EQ(MarcacaoDocumento("ESTOQUE"), nullptr);
}

// A filter is optional. COTACAO_MARCA already has a where clause, so its filter is joined with
// "and", while the other filtered read opens its own "where".
TEST(ConstSqlTest, QuotationReadsAndPurchasingLookUps) {
  constexpr SqlDialect t = SqlDialect::TSql;
  // Pairs of built and expected text. For ProdutosAbaixoEstoqueIdeal, 0 days compares all products
  // of the supplier, while 30 days narrows them to the items of its latest entry within that
  // period. In both forms :cod_forn stays a parameter to be bound later.
  const std::pair<std::string, std::string> casos[] = {
      {BuscarCotacaoMarca(t, ""), "select * from COTACAO_MARCA where chk_ativo = 'T' "},
      {BuscarCotacaoMarca(t, "cod_prod = 1"),
       "select * from COTACAO_MARCA where chk_ativo = 'T' and cod_prod = 1"},
      {BuscarCotacaoNota(t, ""), "select * from COTACAO_NOTA "},
      {BuscarCotacaoProdutoInfo(t, "cod_prod = 1"),
       "select * from COTACAO_PRODUTO_INFO where cod_prod = 1"},
      {BuscarCotacaoItem(t, ""),
       "select CI.*, P.descricao from COTACAO_ITEM CI inner join PRODUTO P on CI.cod_prod = "
       "P.cod_prod "},
      {BuscarCotacaoItemMarca(t, ""),
       "select CIM.cod_cotacao_item, CM.* from COTACAO_ITEM_MARCA CIM inner join COTACAO_MARCA CM "
       "on CIM.cod_marca = CM.cod_marca "},
      {BuscarCotacaoItemForn(t, ""),
       "select CIF.cod_cotacao_item, F.cod_forn, F.nome as nome_fantasia, FV.* from "
       "(COTACAO_ITEM_FORNECEDOR CIF inner join FORNECEDOR F on CIF.cod_forn = F.cod_forn) LEFT "
       "JOIN FORNECEDOR_VENDEDOR FV on CIF.cod_forn_vendedor = FV.cod_forn_vendedor "},
      {ProximoPedidoCompra(t), "select isnull(max(num_ped),0)+1 as maxped from PEDIDO_COMPRA "},
      {UltimosFornecedoresProduto(t, {10, 20}, 90),
       "select ie.cod_prod, ee.cod_forn, f.nome, max(ee.data_entrada) as ultima_entrada from "
       "entrada_estoque ee inner join items_entrada ie on ee.cod_entrada = ie.cod_entrada inner "
       "join fornecedor f on ee.cod_forn = f.cod_forn where ie.cod_prod in (10, 20) and "
       "ee.data_entrada >= (getdate() - 90) group by ie.cod_prod, ee.cod_forn, f.nome"},
      {ProdutosAbaixoEstoqueIdeal(t, 0),
       "select cod_forn, cod_prod, qtde_estoque_ideal, dbo.UDF_PALVO_ESTOQUE_TOTAL(cod_prod) as "
       "qtde_estoque_atual from produto where cod_forn = :cod_forn and "
       "dbo.UDF_PALVO_ESTOQUE_TOTAL(cod_prod) < qtde_estoque_ideal"},
      {ProdutosAbaixoEstoqueIdeal(t, 30),
       "select p.cod_prod, p.qtde_estoque_ideal, dbo.UDF_PALVO_ESTOQUE_TOTAL(p.cod_prod) as "
       "qtde_estoque_atual from produto p where p.cod_prod in (select ie.cod_prod from "
       "items_entrada ie where ie.cod_entrada = (select top 1 ee.cod_entrada from entrada_estoque "
       "ee where ee.cod_forn = :cod_forn and ee.data_entrada >= (getdate() - 30) order by "
       "ee.data_entrada desc, ee.cod_entrada desc)) and dbo.UDF_PALVO_ESTOQUE_TOTAL(p.cod_prod) < "
       "p.qtde_estoque_ideal"},
  };
  for (const auto& [texto, esperado] : casos) EXPECT_EQ(texto, esperado);
}

}  // namespace
