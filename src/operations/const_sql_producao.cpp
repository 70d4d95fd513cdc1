/*
 * Composes the production-order statements as text for the caller to bind and run. OrdensProducao
 * assembles its text in steps: a select list, the shared open-period condition, an optional exists
 * test and the sort. The other functions pick one text per dialect, and ItensOrdensProducao also
 * appends the app's condition. Where a read has two texts, a column added to one has to be added
 * to the other under the same name.
 */
#include "operations/const_sql_producao.h"

#include "database/sql_dialect.h"

namespace velmora::operations {

using namespace velmora::util;
using namespace velmora::database;

namespace const_sql {

namespace {

// The flags of an open order, shared by the three order reads.
constexpr const char* kPeriodoAberto =
    "WHERE P.DATA_PRODUCAO BETWEEN :p1 and :p2 AND isnull(P.CHK_PEDIDO_CONCLUIDO,'F') = 'F' and "
    "isnull(P.CHK_CANCELADA,'F') = 'F' ";
// Must stay in step with kPeriodoAberto. A null flag counts as 'F', so an order with neither flag
// set is open; both ends of the period are included. The trailing blank lets the exists test
// follow directly.
constexpr const char* kPeriodoAbertoSQLite =
    "WHERE P.DATA_PRODUCAO BETWEEN :p1 and :p2 AND ifnull(P.CHK_PEDIDO_CONCLUIDO,'F') = 'F' and "
    "ifnull(P.CHK_CANCELADA,'F') = 'F' ";

}  // namespace

std::string OrdensProducao(SqlDialect dialect, FiltroOrdens filtro) {
  const bool tsql = dialect == SqlDialect::TSql;
  std::string sql;
  if (filtro == FiltroOrdens::Todas) {
    // The inner join leaves out an order whose responsible employee has no FUNCIONARIO row. As the
    // period condition drops cancelled orders, FLG_STATUS comes out 'N' in each row.
    sql =
        tsql ? "SELECT P.DATA_PRODUCAO, P.NUMERO, P.DATA_LANCAMENTO,CONVERT(VARCHAR(8),P.HORA,108) "
               "AS HORA, F.NOME, P.COD_RESPONSAVEL, case when isnull(p.CHK_CANCELADA,'F') = 'T' "
               "then 'S' else 'N' end FLG_STATUS, isnull(P.CHK_PEDIDO_CONCLUIDO,'F') as "
               "CHK_PEDIDO_CONCLUIDO FROM producao_pedido_nota P INNER JOIN FUNCIONARIO F ON "
               "F.COD_FUNC = P.COD_RESPONSAVEL "
             : "SELECT P.DATA_PRODUCAO AS DATA_PRODUCAO, P.NUMERO AS NUMERO, P.DATA_LANCAMENTO AS "
               "DATA_LANCAMENTO, strftime('%H:%M:%S', P.HORA) AS HORA, F.NOME AS NOME, "
               "P.COD_RESPONSAVEL AS COD_RESPONSAVEL, case when ifnull(p.CHK_CANCELADA,'F') = "
               "'T' then 'S' else 'N' end FLG_STATUS, ifnull(P.CHK_PEDIDO_CONCLUIDO,'F') as "
               "CHK_PEDIDO_CONCLUIDO FROM producao_pedido_nota P INNER JOIN FUNCIONARIO F ON "
               "F.COD_FUNC = P.COD_RESPONSAVEL ";
    sql += tsql ? kPeriodoAberto : kPeriodoAbertoSQLite;
  } else {
    sql =
        tsql ? "SELECT P.DATA_PRODUCAO, P.NUMERO, P.DATA_LANCAMENTO,CONVERT(VARCHAR(8),P.HORA,108) "
               "AS HORA, case when isnull(p.CHK_CANCELADA,'F') = 'T' then 'S' else 'N' end "
               "FLG_STATUS, isnull(P.CHK_PEDIDO_CONCLUIDO,'F') as CHK_PEDIDO_CONCLUIDO FROM "
               "producao_pedido_nota P "
             : "SELECT P.DATA_PRODUCAO AS DATA_PRODUCAO, P.NUMERO AS NUMERO, P.DATA_LANCAMENTO AS "
               "DATA_LANCAMENTO, strftime('%H:%M:%S', P.HORA) AS HORA, case when "
               "ifnull(p.CHK_CANCELADA,'F') = 'T' then 'S' else 'N' end FLG_STATUS, "
               "ifnull(P.CHK_PEDIDO_CONCLUIDO,'F') as CHK_PEDIDO_CONCLUIDO FROM "
               "producao_pedido_nota P ";
    sql += tsql ? kPeriodoAberto : kPeriodoAbertoSQLite;
    // A live item: not cancelled (null counts as not cancelled).
    const char* itemVivo =
        tsql ? "isnull(I.CHK_CANCELADA,'F') <> 'T'" : "ifnull(I.CHK_CANCELADA,'F') <> 'T'";
    // An exists test rather than a join keeps one row per order: three live items of the same
    // employee still list it once.
    if (filtro == FiltroOrdens::Funcionario) {
      sql += "and exists (select 1 from producao_pedido_item I where I.NUMERO = P.NUMERO and ";
      sql += itemVivo;
      sql += " and I.COD_FUNC = :valor) ";
    } else {
      // The sector is that of the item's employee, not of the order's responsible one; a null
      // CHK_ATIVO fails the test.
      sql +=
          "and exists (select 1 from producao_pedido_item I inner join funcionario F on "
          "F.COD_FUNC = I.COD_FUNC where I.NUMERO = P.NUMERO and ";
      sql += itemVivo;
      sql += " and F.COD_SETOR = :valor and F.CHK_ATIVO = 'T') ";
    }
  }
  // Sorts by position, so DATA_PRODUCAO must stay first in the select lists above.
  return sql + " order by 1 desc";
}

std::string ItensOrdensProducao(SqlDialect dialect, const std::string& filtro) {
  // A recipe of 3 kg for 12 units gives 0.25, where whole-number division would give 0. A missing
  // recipe and null or zero units fail the "> 0" test and give 0.
  const std::string colunas =
      dialect == SqlDialect::TSql
          ? "select ppi.*, p.DESCRICAO, p.FLG_UNIDADE_COMPRA, isnull(r.QTDE_PRODUCAO_KG,0) as "
            "QTDE_PRODUCAO_KG, isnull(r.QTDE_PRODUCAO_UND,0) as QTDE_PRODUCAO_UND, case when "
            "r.QTDE_PRODUCAO_UND > 0 then r.QTDE_PRODUCAO_KG / r.QTDE_PRODUCAO_UND else 0 end as "
            "FATOR_KGUN, p.COD_DEPART, p.COD_SUBDEPART, d.descricao as DESCRICAO_DEPART, "
            "sd.dsc_subdepart as DESCRICAO_SUBDEPART "
          // SQLite divides two whole numbers as integers: the recipe's yield is made real first.
          : "select ppi.*, p.DESCRICAO as DESCRICAO, p.FLG_UNIDADE_COMPRA as FLG_UNIDADE_COMPRA, "
            "ifnull(r.QTDE_PRODUCAO_KG,0) as QTDE_PRODUCAO_KG, ifnull(r.QTDE_PRODUCAO_UND,0) as "
            "QTDE_PRODUCAO_UND, case when r.QTDE_PRODUCAO_UND > 0 then "
            "cast(r.QTDE_PRODUCAO_KG as real) / r.QTDE_PRODUCAO_UND else 0 end as FATOR_KGUN, "
            "p.COD_DEPART as COD_DEPART, p.COD_SUBDEPART as COD_SUBDEPART, d.descricao as "
            "DESCRICAO_DEPART, sd.dsc_subdepart as DESCRICAO_SUBDEPART ";
  // An item without a product row drops out, while one without recipe or department stays. The
  // sub-department is matched on both codes, so a code used in two departments does not double the
  // item. filtro follows "where" directly and must not be empty.
  return colunas +
         "from PRODUCAO_PEDIDO_ITEM ppi inner join produto p on p.cod_prod = ppi.cod_prod left "
         "join receita r on r.cod_prod = ppi.cod_prod left join DEPARTAMENTO d on d.cod_depart = "
         "p.cod_depart left join SUB_DEPARTAMENTO sd on sd.cod_subdepart = p.cod_subdepart and "
         "sd.cod_depart = p.cod_depart where " +
         filtro;
}

std::string ProximaOrdemProducao(SqlDialect dialect) {
  // An empty table gives 1, a highest number of 120 gives 121. SQLite accepts the square brackets
  // too.
  return dialect == SqlDialect::TSql
             ? "select isnull(max(numero),0)+1 as maxped from [PRODUCAO_PEDIDO_NOTA] "
             : "select ifnull(max(numero),0)+1 as maxped from [PRODUCAO_PEDIDO_NOTA] ";
}

// ppp.* brings CHK_EXCLUIDO along, which tells the cancelled entries that kRecontaProducaoItem
// leaves out of its sum.
std::string ProducaoPedido(SqlDialect dialect) {
  return dialect == SqlDialect::TSql
             ? "select ppp.*, p.descricao, p.flg_unidade_compra from producao_pedido_producao ppp "
               "inner join produto p on p.cod_prod = ppp.cod_prod where ppp.numero = :numero and "
               "ppp.cod_prod = :cod_prod"
             : "select ppp.*, p.descricao as descricao, p.flg_unidade_compra as "
               "flg_unidade_compra from producao_pedido_producao ppp inner join produto p on "
               "p.cod_prod = ppp.cod_prod where ppp.numero = :numero and ppp.cod_prod = :cod_prod";
}

// SQLite's 'now' is UTC and its modifiers apply from left to right, so 'localtime' has to come
// before 'start of day'. At 22:30 on the 5th in UTC-3 it is already the 6th in UTC; converting
// first gives midnight of the 5th, the other order 21:00 of the 5th.
std::string DataProducaoHoje(SqlDialect dialect) {
  // On SQLite as a date-time at midnight, the form every stored date-time has there.
  return dialect == SqlDialect::TSql ? "(" + sql_dialect::Today(dialect) + ")"
                                     : "(datetime('now','localtime','start of day'))";
}

}  // namespace const_sql

}  // namespace velmora::operations
