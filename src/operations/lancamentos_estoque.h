#pragma once
// The stock-collector app's postings and the reads that go with them: inventory counts, transfers
// between stock types, consumption and loss, product withdrawals, and the product lookup. Each
// works through the connection module it is given.
//
// Postings report a Resultado: done (a transfer: with the number of its new note), or failed:
// without a connection (TipoFalha::SemConexao), or with their "Erro ao ..." prefix and the reason
// as the Falha's motivo (also logged); a failed batch of a consumption or withdrawal fails with
// no motivo (the database's reason is in the log).
// They change the rows they are given (members added and renamed). Each posting, with the stock
// movements it books, is one transaction: it lands whole or leaves nothing, and a number it drew
// is free again when it fails. A stock booking that fails fails the posting with its reason; only
// an installation that books no stock (the module's switches (MovimentaEstoque) off) posts without
// movements.
//
// Numbers drawn as "maximum plus one" (COD_INV, COD_NOTA, ITEM, COD_CONSUMO) are drawn under
// TravaNumeracao, held to the end of the transaction, so two postings in this process never draw
// the same number.
#include <boost/json.hpp>
#include <string>

#include "database/connection.h"
#include "operations/operacao.h"
#include "operations/resultado.h"

namespace velmora::operations {
// The counts of a day and stock: SemConexao without a connection; on failure "Erro ao buscar
// inventário: " and the reason (logged) as motivo.
ResultadoLeitura BuscarInventario(database::TConexaoPadrao& modulo, const std::string& banco,
                                  const std::string& data, const std::string& idEstoque,
                                  const std::string& key);
Resultado<> GravarInventario(database::TConexaoPadrao& modulo, const std::string& banco,
                             boost::json::array& jsonReq, const std::string& key);

// With `conexao` the posting runs on it and leaves it open, inside the transaction open there if
// any (whose owner then commits or rolls back); otherwise it takes a slot of the module's pool
// for `banco` and `key`. Flag "P" books the items' movements with code
// origem + "_TRANSF". No rows: TipoFalha::SemDados, with no motivo.
Resultado<int32_t> LancarTransferencia(database::TConexaoPadrao& modulo,
                                       database::Connection* conexao, const std::string& banco,
                                       const std::string& codFunc, const std::string& flagEstoque,
                                       const std::string& origem, boost::json::array& jsonReq,
                                       const std::string& key);
// The same posting on `conexao`, for an operation that handles (and logs) its failure: the new
// note's number; raises "Erro ao lançar transferência: " and the reason (a database failure as
// DatabaseError), writing no log line of its own.
int32_t LancaTransferencia(database::TConexaoPadrao& modulo, database::Connection& conexao,
                           const std::string& codFunc, const std::string& flagEstoque,
                           const std::string& origem, boost::json::array& jsonReq);

// tipo "P" or "S": loss; anything else: consumption.
Resultado<> LancarConsumoPerda(database::TConexaoPadrao& modulo, const std::string& banco,
                               const std::string& codFunc, const std::string& tipo,
                               const std::string& key, boost::json::array& jsonReq);

Resultado<> LancarRetiradaProdutos(database::TConexaoPadrao& modulo, const std::string& banco,
                                   const std::string& codFunc, boost::json::array& jsonReq,
                                   const std::string& key);

// The product by code (codes of up to 7 characters) or barcode; none when none, a Falha without a
// motivo on failure (the reason is logged; the app's answer is []).
ResultadoLeitura ConsultarProduto(database::TConexaoPadrao& modulo, const std::string& banco,
                                  const std::string& codigo, const std::string& key);

}  // namespace velmora::operations
