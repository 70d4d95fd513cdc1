#pragma once
// The statements of the requisition operations: the reads of the requisition app, the posting of
// requisitions and separations, and the two follow-ups that book the requisition items' stock
// and post their transfers. T-SQL is the reference; the SQLite text beside it answers the same
// member names (plain column references aliased) and uses ifnull and LIMIT.
#include <cstdint>
#include <string>

#include "util/sql_builder.h"

namespace velmora::operations {
namespace const_sql {

// The condition of every requisition read: live rows only, and the app's own condition `filtro`
// (as written) when there is one. Ends with a blank.
std::string CondicaoRequisicao(util::SqlDialect dialect, const std::string& filtro);

// The reads, each with the app's condition.
std::string QtdeRequisicoesStatus(util::SqlDialect dialect, const std::string& filtro);
std::string QtdeRequisicoesItens(util::SqlDialect dialect, const std::string& filtro);  // top 20
std::string BuscarRequisicoes(util::SqlDialect dialect, const std::string& filtro);
std::string BuscarItensRequisitados(util::SqlDialect dialect, const std::string& filtro);
std::string BuscarItensSeparados(util::SqlDialect dialect, const std::string& filtro);

// The ID of the note with the hash :hash_requisicao (column id_requisicao).
std::string IdRequisicaoPorHash(util::SqlDialect dialect);
// How many items the requisition :ID_REQUISICAO holds (column qtde).
inline constexpr const char* kQtdeItensRequisicao =
    "select count(1) as qtde from REQUISICAO_ITEM where ID_REQUISICAO = :ID_REQUISICAO";

// Recomputes the separated quantity of every item of the requisitions in separation.
std::string RecalculaQtdeSeparada(util::SqlDialect dialect);

// Items whose stock movements are due, with the stock types of their requisition: id_requisicao,
// id_item, cod_prod, qtde_requisitada, qtde_confirmada, qtde_separada, flg_estoque,
// cod_estoque_orig, cod_estoque_dest.
std::string ItensEstoqueRequisicaoPendentes(util::SqlDialect dialect);

// Live items of the finished requisitions still to be linked to a transfer and without a live
// item still due ('R', 'C' or 'S'), each with the
// quantity of its booked exit movement (the movement's source table looked up in the catalogue):
// id_requisicao, id_item, cod_prod, cod_estoque_orig, cod_estoque_dest, cod_func, quantidade;
// ordered by requisition.
std::string ItensTransferenciaRequisicaoPendentes(util::SqlDialect dialect);

// Records the transfer note on the requisition.
std::string VinculaTransferenciaRequisicao(int64_t codNota, int64_t idRequisicao);

}  // namespace const_sql

}  // namespace velmora::operations
