#pragma once
// The statements of the production orders: the reads of orders, items and production entries,
// the numbering of orders and the recount of an item's produced quantity. T-SQL is the
// reference; the SQLite texts answer the same member names and use SQLite's date functions.
#include <string>

#include "util/sql_builder.h"

namespace velmora::operations {
namespace const_sql {

// How RetornarOrdensProducao narrows the open orders of the period.
enum class FiltroOrdens {
  Todas,        // every open order, with the responsible employee's NOME and COD_RESPONSAVEL
  Funcionario,  // orders with a live item of employee :valor
  Setor,        // orders with a live item of an active employee of sector :valor
};
// Open orders of :p1..:p2 (production date), newest first.
std::string OrdensProducao(util::SqlDialect dialect, FiltroOrdens filtro);

// The items of the orders that satisfy `filtro` (the app's condition, appended as it is), with
// product, recipe (FATOR_KGUN: kilograms per unit, 0 without units) and department columns.
std::string ItensOrdensProducao(util::SqlDialect dialect, const std::string& filtro);

std::string ProximaOrdemProducao(util::SqlDialect dialect);  // column maxped

// The production entries of order :numero and product :cod_prod, cancelled ones included.
std::string ProducaoPedido(util::SqlDialect dialect);

// The database's current date as a value expression of a production entry's DT_PRODUCAO.
std::string DataProducaoHoje(util::SqlDialect dialect);

// Sets QTDE_PRODUZIDA of the items of order :NUMERO and product :COD_PROD to the sum of their
// entries not cancelled (0 without any), in one statement valid in both dialects.
inline constexpr const char* kRecontaProducaoItem =
    "update PRODUCAO_PEDIDO_ITEM set QTDE_PRODUZIDA = (select coalesce(sum(e.QTDE), 0) from "
    "PRODUCAO_PEDIDO_PRODUCAO e where e.NUMERO = PRODUCAO_PEDIDO_ITEM.NUMERO and e.COD_PROD = "
    "PRODUCAO_PEDIDO_ITEM.COD_PROD and coalesce(e.CHK_EXCLUIDO, 'F') <> 'T') where NUMERO = "
    ":NUMERO and COD_PROD = :COD_PROD";

inline constexpr const char* kCancelaProducao =
    "update PRODUCAO_PEDIDO_PRODUCAO set CHK_EXCLUIDO = 'T' where ID = :ID";
// The order and product of entry :ID.
inline constexpr const char* kProducaoPorId =
    "select NUMERO, COD_PROD from PRODUCAO_PEDIDO_PRODUCAO where ID = :ID";

}  // namespace const_sql

}  // namespace velmora::operations
