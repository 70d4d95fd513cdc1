#pragma once
// The production app's operations: open production orders of a period, their items, the
// production entries of an item, and the postings of orders, produced quantities and their
// cancellation. Each works through the connection module it is given, in the read frame.
//
// Reads report a ResultadoLeitura: the JSON table result's text, or failed without a motivo (the
// reason is logged; the app's answer is []). Postings report a Resultado: done,
// or failed without a connection, or with their "Erro ao ..." prefix and the reason as motivo
// (also logged).
// Each posting is one transaction: an order with its items, an entry (or cancellation) with the
// recount of its item's produced quantity, land together or not at all.
#include <boost/json.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "database/connection.h"
#include "operations/operacao.h"

namespace velmora::operations {
// `filtro` "cod_func" or "cod_setor"; value 0 lists every open order of the period.
// `dataini` and `datafim` are dates "dd/mm/yyyy" (production date, both days included).
ResultadoLeitura RetornarOrdensProducao(database::TConexaoPadrao& modulo, const std::string& banco,
                                        const std::string& dataini, const std::string& datafim,
                                        const std::string& key, int32_t valor,
                                        const std::string& filtro);
ResultadoLeitura RetornarItensOrdensProducao(database::TConexaoPadrao& modulo,
                                             const std::string& banco, const std::string& filtro,
                                             const std::string& key);
// jsonReq: [ [order rows], [item rows] ].
Resultado<> GravarOrdemProducao(database::TConexaoPadrao& modulo, const std::string& banco,
                                boost::json::array& jsonReq, const std::string& key);
ResultadoLeitura RetornarProducaoPedido(database::TConexaoPadrao& modulo, const std::string& banco,
                                        const std::string& numero, const std::string& codProd,
                                        const std::string& key);
Resultado<> LancarQuantidadeProduzida(database::TConexaoPadrao& modulo, const std::string& banco,
                                      boost::json::array& jsonReq, const std::string& key);
Resultado<> CancelarQuantidadeProduzida(database::TConexaoPadrao& modulo, const std::string& banco,
                                        const std::string& id, const std::string& key);

// The write statements of the postings, as they are sent (exposed for the statement
// catalogue). Each completes the rows in place with the server's members.
// Order rows and item rows of order `numero` (the number an order row without one takes).
std::vector<std::string> SQLOrdemProducao(boost::json::array& ordens, boost::json::array& itens,
                                          util::DestinoSQL dialect, int32_t numero);
std::vector<std::string> SQLQuantidadeProduzida(boost::json::array& linhas,
                                                util::DestinoSQL dialect);

}  // namespace velmora::operations
