#include "operations/const_sql_requisicao.h"

namespace velmora::operations {

using namespace velmora::util;

namespace const_sql {

namespace {

bool TSql(SqlDialect dialect) { return dialect == SqlDialect::TSql; }

// "isnull" in T-SQL; SQLite reserves that word and has ifnull.
const char* SeNulo(SqlDialect dialect) { return TSql(dialect) ? "isnull" : "ifnull"; }

}  // namespace

std::string CondicaoRequisicao(SqlDialect dialect, const std::string& filtro) {
  std::string w = std::string("where ") + SeNulo(dialect) + "(chk_cancelado,'F') <> 'T' ";
  // A blank after the app's condition too: the statements continue right after it.
  if (!filtro.empty()) w += "and " + filtro + " ";
  return w;
}

std::string QtdeRequisicoesStatus(SqlDialect dialect, const std::string& filtro) {
  return std::string(TSql(dialect) ? "select flg_status, " : "select flg_status as flg_status, ") +
         "count(1) as qtde from REQUISICAO_NOTA " + CondicaoRequisicao(dialect, filtro) +
         "group by flg_status ";
}

std::string QtdeRequisicoesItens(SqlDialect dialect, const std::string& filtro) {
  if (TSql(dialect))
    return "select top 20 cod_prod, descricao, sum(qtde_requisitada) as qtde from "
           "REQUISICAO_ITEM " +
           CondicaoRequisicao(dialect, filtro) + "group by cod_prod, descricao order by 3 desc ";
  return "select cod_prod as cod_prod, descricao as descricao, sum(qtde_requisitada) as qtde "
         "from REQUISICAO_ITEM " +
         CondicaoRequisicao(dialect, filtro) +
         "group by cod_prod, descricao order by 3 desc limit 20 ";
}

std::string BuscarRequisicoes(SqlDialect dialect, const std::string& filtro) {
  return "select * from REQUISICAO_NOTA " + CondicaoRequisicao(dialect, filtro);
}

std::string BuscarItensRequisitados(SqlDialect dialect, const std::string& filtro) {
  const std::string n = SeNulo(dialect);
  return "select *, " + n +
         "( (select sum(qtde_separada) from REQUISICAO_SEPARACAO where id_item = RI.id_item and " +
         n + "(chk_cancelado,'F') <> 'T'), 0) as qtde_separada from REQUISICAO_ITEM as RI " +
         CondicaoRequisicao(dialect, filtro);
}

std::string BuscarItensSeparados(SqlDialect dialect, const std::string& filtro) {
  return "select * from REQUISICAO_SEPARACAO " + CondicaoRequisicao(dialect, filtro);
}

std::string IdRequisicaoPorHash(SqlDialect dialect) {
  return std::string(TSql(dialect) ? "select id_requisicao"
                                   : "select id_requisicao as id_requisicao") +
         " from requisicao_nota where hash_requisicao = :hash_requisicao";
}

std::string RecalculaQtdeSeparada(SqlDialect dialect) {
  const std::string n = SeNulo(dialect);
  return "update REQUISICAO_ITEM set qtde_separada = (select sum(qtde_separada) from "
         "requisicao_separacao rs where rs.id_item = requisicao_item.id_item and " +
         n +
         "(chk_cancelado,'F') <> 'T' ) where id_requisicao in (select id_requisicao from "
         "requisicao_nota where flg_status = 'S' and " +
         n + "(chk_cancelado,'F') <> 'T' ) ";
}

// Items due for the ledger: FLG_ESTOQUE 'C', 'R' or 'S' (a null flag is none of them), tested on
// the column itself so that its index serves the read.
std::string ItensEstoqueRequisicaoPendentes(SqlDialect dialect) {
  const std::string n = SeNulo(dialect);
  const std::string colunas =
      TSql(dialect)
          ? "select ri.id_requisicao, ri.id_item, ri.cod_prod, ri.qtde_requisitada, "
            "ri.qtde_confirmada, ri.qtde_separada, ri.flg_estoque, rn.cod_estoque_orig, "
            "rn.cod_estoque_dest "
          : "select ri.id_requisicao as id_requisicao, ri.id_item as id_item, ri.cod_prod as "
            "cod_prod, ri.qtde_requisitada as qtde_requisitada, ri.qtde_confirmada as "
            "qtde_confirmada, ri.qtde_separada as qtde_separada, ri.flg_estoque as flg_estoque, "
            "rn.cod_estoque_orig as cod_estoque_orig, rn.cod_estoque_dest as cod_estoque_dest ";
  return colunas +
         "from REQUISICAO_NOTA rn inner join REQUISICAO_ITEM ri on rn.id_requisicao = "
         "ri.id_requisicao where " +
         n + "(ri.chk_cancelado,'F') <> 'T' and ri.flg_estoque in ('C','R','S') ";
}

std::string ItensTransferenciaRequisicaoPendentes(SqlDialect dialect) {
  const bool t = TSql(dialect);
  const std::string colunas =
      t ? "select ri.id_requisicao, ri.id_item, ri.cod_prod, rn.cod_estoque_orig, "
          "rn.cod_estoque_dest, rn.cod_func, pm.quantidade "
        : "select ri.id_requisicao as id_requisicao, ri.id_item as id_item, ri.cod_prod as "
          "cod_prod, rn.cod_estoque_orig as cod_estoque_orig, rn.cod_estoque_dest as "
          "cod_estoque_dest, rn.cod_func as cod_func, pm.quantidade as quantidade ";
  // The movements were booked under the catalogue ID of REQUISICAO_ITEM, looked up as the ledger
  // looks it up: the ID differs between installations.
  const std::string idTabela =
      t ? "(select top 1 ID from CATALOGO_TABELAS where nome = 'REQUISICAO_ITEM')"
        : "(select ID from CATALOGO_TABELAS where nome = 'REQUISICAO_ITEM' COLLATE NOCASE "
          "limit 1)";
  const std::string n = SeNulo(dialect);
  // A requisition with a live item still due waits: linked now, its note would lack that item,
  // and a linked requisition is never read again. A later run links it once all are booked.
  return colunas +
         "from REQUISICAO_NOTA rn inner join REQUISICAO_ITEM ri on rn.id_requisicao = "
         "ri.id_requisicao inner join PRODUTO_MOVIMENTACAO pm on pm.documento_item = ri.id_item "
         "and pm.flg_tipo_mov = 'S' and pm.origem_tabela = " +
         idTabela +
         " where rn.flg_vinc = 'T' and rn.cod_vinc is null and rn.flg_status = 'F' and " + n +
         "(ri.chk_cancelado,'F') <> 'T' and not exists (select * from REQUISICAO_ITEM rd where " +
         "rd.id_requisicao = rn.id_requisicao and " + n + "(rd.chk_cancelado,'F') <> 'T' and " +
         "rd.flg_estoque in ('C','R','S')) order by ri.id_requisicao, ri.id_item ";
}

std::string VinculaTransferenciaRequisicao(int64_t codNota, int64_t idRequisicao) {
  return "UPDATE REQUISICAO_NOTA SET COD_VINC = " + std::to_string(codNota) +
         " WHERE ID_REQUISICAO = " + std::to_string(idRequisicao);
}

}  // namespace const_sql

}  // namespace velmora::operations
