/*
 * Builds SQL text and touches no database: the caller binds the named parameters and runs the
 * statement. The six quotation reads put the app's condition last, through Condicao or, for
 * brands, after the active test. SQLite branches alias plain columns so that both backends answer
 * the same names, while starred columns keep the names the tables declare. Day limits and stock
 * totals come in as expressions from sql_dialect.
 */
#include "operations/const_sql_cotacao.h"

#include "database/sql_dialect.h"

namespace velmora::operations {

using namespace velmora::util;
using namespace velmora::database;

namespace const_sql {

namespace {

bool TSql(SqlDialect dialect) { return dialect == SqlDialect::TSql; }

// An empty condition leaves the read unfiltered; otherwise "cod_marca = 5" becomes "where
// cod_marca = 5". No blank follows it, so it has to stay at the end of the statement.
std::string Condicao(const std::string& filtro) {
  return filtro.empty() ? std::string() : "where " + filtro;
}

// A date-time column as SQL Server's datetime is written in a JSON table result: "dd/mm/yyyy",
// with " hh:mm:ss" unless it is midnight. SQLite holds the ISO text and, for an aggregate, no
// declared type that would let the reader convert it.
std::string DataHoraSQLite(const std::string& expressao) {
  // '2024-03-05 00:00:00' becomes '05/03/2024' and '2024-03-05 14:30:00' becomes '05/03/2024
  // 14:30:00'. A null makes the test null, and the else branch then yields null as well.
  return "case when time(" + expressao + ") = '00:00:00' then strftime('%d/%m/%Y', " + expressao +
         ") else strftime('%d/%m/%Y %H:%M:%S', " + expressao + ") end";
}

}  // namespace

std::string BuscarCotacaoMarca(SqlDialect, const std::string& filtro) {
  return "select * from COTACAO_MARCA " + (filtro.empty() ? std::string("where chk_ativo = 'T' ")
                                                          : "where chk_ativo = 'T' and " + filtro);
}

std::string BuscarCotacaoProdutoInfo(SqlDialect, const std::string& filtro) {
  return "select * from COTACAO_PRODUTO_INFO " + Condicao(filtro);
}

std::string BuscarCotacaoNota(SqlDialect, const std::string& filtro) {
  return "select * from COTACAO_NOTA " + Condicao(filtro);
}

std::string BuscarCotacaoItem(SqlDialect dialect, const std::string& filtro) {
  return std::string(TSql(dialect) ? "select CI.*, P.descricao "
                                   : "select CI.*, P.descricao as descricao ") +
         "from COTACAO_ITEM CI inner join PRODUTO P on CI.cod_prod = P.cod_prod " +
         Condicao(filtro);
}

std::string BuscarCotacaoItemMarca(SqlDialect dialect, const std::string& filtro) {
  return std::string(TSql(dialect) ? "select CIM.cod_cotacao_item, CM.* "
                                   : "select CIM.cod_cotacao_item as cod_cotacao_item, CM.* ") +
         "from COTACAO_ITEM_MARCA CIM inner join COTACAO_MARCA CM on CIM.cod_marca = "
         "CM.cod_marca " +
         Condicao(filtro);
}

std::string BuscarCotacaoItemForn(SqlDialect dialect, const std::string& filtro) {
  // The left join keeps a quoted supplier that has no matching vendor row; its FV columns are then
  // null.
  return std::string(TSql(dialect) ? "select CIF.cod_cotacao_item, F.cod_forn, "
                                   : "select CIF.cod_cotacao_item as cod_cotacao_item, F.cod_forn "
                                     "as cod_forn, ") +
         "F.nome as nome_fantasia, FV.* from (COTACAO_ITEM_FORNECEDOR CIF inner join FORNECEDOR F "
         "on CIF.cod_forn = F.cod_forn) LEFT JOIN FORNECEDOR_VENDEDOR FV on CIF.cod_forn_vendedor "
         "= FV.cod_forn_vendedor " +
         Condicao(filtro);
}

std::string CodCotacaoPorHash(SqlDialect dialect) {
  return std::string(TSql(dialect) ? "select cod_cotacao" : "select cod_cotacao as cod_cotacao") +
         " from cotacao_nota where hash_cotacao = :hash_cotacao";
}

std::string ProximoPedidoCompra(SqlDialect dialect) {
  // max over an empty table is null, turned into 0, so the first number is 1; after 41 comes 42.
  // The read reserves nothing: the number is taken only when an order is inserted with it.
  return std::string(TSql(dialect) ? "select isnull" : "select ifnull") +
         "(max(num_ped),0)+1 as maxped from PEDIDO_COMPRA ";
}

std::string UltimosFornecedoresProduto(SqlDialect dialect, const std::vector<long long>& codProds,
                                       int dias) {
  std::string lista;
  // Codes 7 and 12 give "7, 12". The list must not be empty, as T-SQL rejects "in ()".
  for (long long cod : codProds) {
    if (!lista.empty()) lista += ", ";
    lista += std::to_string(cod);
  }
  // The maximum is taken on the stored value and formatted afterwards; as dd/mm/yyyy text, dates
  // would compare by day first.
  const std::string colunas =
      TSql(dialect) ? "select ie.cod_prod, ee.cod_forn, f.nome, max(ee.data_entrada) as "
                      "ultima_entrada "
                    : "select ie.cod_prod as cod_prod, ee.cod_forn as cod_forn, f.nome as nome, " +
                          DataHoraSQLite("max(ee.data_entrada)") + " as ultima_entrada ";
  return colunas +
         "from entrada_estoque ee inner join items_entrada ie on ee.cod_entrada = ie.cod_entrada "
         "inner join fornecedor f on ee.cod_forn = f.cod_forn where ie.cod_prod in (" +
         lista + ") and ee.data_entrada >= " + sql_dialect::DateTimeDaysAgo(dialect, dias) +
         " group by ie.cod_prod, ee.cod_forn, f.nome";
}

std::string ProdutosAbaixoEstoqueIdeal(SqlDialect dialect, int dias) {
  const bool t = TSql(dialect);
  if (dias > 0) {
    const std::string total = sql_dialect::EstoqueTotal(dialect, "p.cod_prod");
    // The supplier's latest entry in the period; of two on the same date, the later numbered.
    const std::string ultimaEntrada =
        std::string(t ? "(select top 1 ee.cod_entrada " : "(select ee.cod_entrada ") +
        "from entrada_estoque ee where ee.cod_forn = :cod_forn and ee.data_entrada >= " +
        sql_dialect::DateTimeDaysAgo(dialect, dias) +
        " order by ee.data_entrada desc, ee.cod_entrada desc" + (t ? ")" : " limit 1)");
    // With no entry in the period the subquery is null, the comparison matches nothing and no
    // product is returned. The total is written out twice because a T-SQL where clause cannot use
    // an alias of the select list.
    return std::string(t ? "select p.cod_prod, p.qtde_estoque_ideal, "
                         : "select p.cod_prod as cod_prod, p.qtde_estoque_ideal as "
                           "qtde_estoque_ideal, ") +
           total +
           " as qtde_estoque_atual from produto p where p.cod_prod in (select ie.cod_prod from "
           "items_entrada ie where ie.cod_entrada = " +
           ultimaEntrada + ") and " + total + " < p.qtde_estoque_ideal";
  }
  // Here the product's own cod_forn decides, whereas the period form takes whatever the supplier's
  // entry contained. The strict comparison leaves out a product exactly at its ideal: 10 against
  // 10 is not listed, 9 is.
  const std::string total = sql_dialect::EstoqueTotal(dialect, "cod_prod");
  return std::string(t ? "select cod_forn, cod_prod, qtde_estoque_ideal, "
                       : "select cod_forn as cod_forn, cod_prod as cod_prod, qtde_estoque_ideal as "
                         "qtde_estoque_ideal, ") +
         total + " as qtde_estoque_atual from produto where cod_forn = :cod_forn and " + total +
         " < qtde_estoque_ideal";
}

}  // namespace const_sql

}  // namespace velmora::operations
