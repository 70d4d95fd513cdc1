#pragma once
// The requisition app's purchasing operations: brands and supplier descriptions of products,
// price quotations (COTACAO_NOTA with its COTACAO_ITEM rows, their brands and suppliers), the last
// suppliers of products, the products of a supplier below their ideal stock, and purchase orders
// (PEDIDO_COMPRA). The quotation tables are the service's own (created by the schema check).
//
// Reads report a ResultadoLeitura: the JSON table result's text, failed without a connection, or
// failed with their prefix and the reason as motivo (also logged). Postings report a Resultado:
// done (with the quotation's ID for GravarCotacao), failed without a connection, or failed with
// "Erro ao gravar ...: " and the reason as motivo (also logged). Each posting is one transaction
// and lands whole or not at all; the app's values are always written as values, never as SQL
// expressions.
//
// Threads: any worker thread, each call on its own pool slot. Purchase orders draw their number
// under the number lock of PEDIDO_COMPRA, held to the end of the posting, so two orders at once
// never share a number.
#include <boost/json.hpp>
#include <string>

#include "operations/operacao.h"

namespace velmora::operations {
// The reads with the app's condition `filtro`; BuscarCotacaoMarca answers active brands only.
ResultadoLeitura BuscarCotacaoMarca(database::TConexaoPadrao& modulo, const std::string& banco,
                                    const std::string& filtro, const std::string& key);
ResultadoLeitura BuscarCotacaoProdutoInfo(database::TConexaoPadrao& modulo,
                                          const std::string& banco, const std::string& filtro,
                                          const std::string& key);
ResultadoLeitura BuscarCotacaoNota(database::TConexaoPadrao& modulo, const std::string& banco,
                                   const std::string& filtro, const std::string& key);
// The items with their product's description.
ResultadoLeitura BuscarCotacaoItem(database::TConexaoPadrao& modulo, const std::string& banco,
                                   const std::string& filtro, const std::string& key);
// The brands of the items, each with its item.
ResultadoLeitura BuscarCotacaoItemMarca(database::TConexaoPadrao& modulo, const std::string& banco,
                                        const std::string& filtro, const std::string& key);
// The suppliers of the items with their name and their sales contact (when one is linked).
ResultadoLeitura BuscarCotacaoItemForn(database::TConexaoPadrao& modulo, const std::string& banco,
                                       const std::string& filtro, const std::string& key);

// Upserts of the app's rows, by their key members (a row without them is a new one): brands by
// COD_MARCA, product information by COD_PROD, item brands by COD_COTACAO_ITEM and COD_MARCA, item
// suppliers by COD_COTACAO_ITEM and COD_FORN. A failed batch is the reason "SQL: " followed by
// its statements (the database's message is in the log).
Resultado<> GravarCotacaoMarca(database::TConexaoPadrao& modulo, const std::string& banco,
                               boost::json::array& jsonReq, const std::string& key);
Resultado<> GravarCotacaoProdutoInfo(database::TConexaoPadrao& modulo, const std::string& banco,
                                     boost::json::array& jsonReq, const std::string& key);
Resultado<> GravarCotacaoItemMarca(database::TConexaoPadrao& modulo, const std::string& banco,
                                   boost::json::array& jsonReq, const std::string& key);
Resultado<> GravarCotacaoItemForn(database::TConexaoPadrao& modulo, const std::string& banco,
                                  boost::json::array& jsonReq, const std::string& key);

// jsonReq: [[quotation rows], [item rows]]; the first quotation row is the quotation. A new one
// (no COD_COTACAO) needs its HASH_COTACAO, which the database keeps unique: the same hash again
// fails and adds nothing. Items lacking cod_cotacao get the quotation's ID. Done with the ID
// (0 when neither a new quotation nor the items name one).
Resultado<int64_t> GravarCotacao(database::TConexaoPadrao& modulo, const std::string& banco,
                                 boost::json::array& jsonReq, const std::string& key);

// codProd: product codes separated by commas (blanks around them allowed); each must be a whole
// number, otherwise the answer is the error reply "Erro ao buscar Ultimos Fornecedores: " and
// the reason. intervaloData: days to look back; 0 or less means 90.
ResultadoLeitura UltimosFornecedoresProduto(database::TConexaoPadrao& modulo,
                                            const std::string& banco, const std::string& codProd,
                                            int intervaloData, const std::string& key);

// codForn is bound as a parameter. intervaloData above 0: only the products of the supplier's
// latest goods-received entry within that many days (none without such an entry).
ResultadoLeitura BuscarProdutosAbaixoEstoqueIdeal(database::TConexaoPadrao& modulo,
                                                  const std::string& banco,
                                                  const std::string& codForn, int intervaloData,
                                                  const std::string& key);

// Upserts the order lines by NUM_PED and COD_PROD. Lines without NUM_PED form a new order with
// the next number (and COD_LOJA 1 where they lack it); lines with their own NUM_PED change that
// order.
Resultado<> GravarPedidoCompra(database::TConexaoPadrao& modulo, const std::string& banco,
                               boost::json::array& jsonReq, const std::string& key);

}  // namespace velmora::operations
