#pragma once
// The statements of the quotation and purchase-order operations: the six quotation reads, the
// look-ups of a quotation by its hash and of the next purchase-order number, the last suppliers
// of products and the products below their ideal stock. T-SQL is the reference; the SQLite text
// beside it answers the same member names (plain column references aliased), uses ifnull,
// LIMIT and SQLite's own date arithmetic, and writes dates as SQL Server's datetime reads.
#include <string>
#include <vector>

#include "util/sql_builder.h"

namespace velmora::operations {
namespace const_sql {

// The quotation reads, each followed by the app's condition `filtro` (as written): "where " +
// filtro when there is one. BuscarCotacaoMarca keeps to active brands.
std::string BuscarCotacaoMarca(util::SqlDialect dialect, const std::string& filtro);
std::string BuscarCotacaoProdutoInfo(util::SqlDialect dialect, const std::string& filtro);
std::string BuscarCotacaoNota(util::SqlDialect dialect, const std::string& filtro);
std::string BuscarCotacaoItem(util::SqlDialect dialect, const std::string& filtro);
std::string BuscarCotacaoItemMarca(util::SqlDialect dialect, const std::string& filtro);
std::string BuscarCotacaoItemForn(util::SqlDialect dialect, const std::string& filtro);

// The ID of the quotation with the hash :hash_cotacao (column cod_cotacao).
std::string CodCotacaoPorHash(util::SqlDialect dialect);

// The next purchase-order number (column maxped).
std::string ProximoPedidoCompra(util::SqlDialect dialect);

// Per product of `codProds` and supplier, the latest goods-received date within the last `dias`
// days: cod_prod, cod_forn, nome, ultima_entrada (the same text form on both backends). The codes
// are numbers parsed by the caller, so the list is written from them.
std::string UltimosFornecedoresProduto(util::SqlDialect dialect,
                                       const std::vector<long long>& codProds, int dias);

// Products whose stock total is below their ideal stock, for the supplier :cod_forn. With
// `dias` above 0: the products of the supplier's latest goods-received entry within the last
// `dias` days (cod_prod, qtde_estoque_ideal, qtde_estoque_atual); otherwise all of the supplier's
// products (cod_forn, cod_prod, qtde_estoque_ideal, qtde_estoque_atual).
std::string ProdutosAbaixoEstoqueIdeal(util::SqlDialect dialect, int dias);

}  // namespace const_sql

}  // namespace velmora::operations
