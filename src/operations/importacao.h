#pragma once
// Imports from peer installations: whole tables row by row, and the consumption, production and
// stock-entry documents, which the receiving database numbers itself and books in the stock
// ledger. Each is done when the rows were written (and booked), and fails without a motivo on
// every handled failure, with the reason in the log. A malformed document (first element, "Cabec",
// "Tab", "Entrada" or "Items" missing or of the wrong type) throws, for the platform's error
// answer.
//
// Threads: any number at once, each on a temporary connection of its own. Imports that draw
// numbers (consumption, production) or book a ledger source hold the same per-database locks as
// the app postings of those tables, so the two never draw the same number or book a row twice.
#include <boost/json.hpp>
#include <string>

#include "operations/resultado.h"

namespace velmora::database {
class TConexaoPadrao;
class Connection;
}  // namespace velmora::database

namespace velmora::operations {
class ConexaoSincronizacao;

// The header of an import document.
struct CabecJSON {
  std::string CNPJ;
  std::string DataHora;
  std::string NomeBanco;
  std::string CodigoBanco;
  std::string RegBanco;
};

// Reads the first object of `cabec` into `cabecalho`, connects `conexao` to the database it names
// and checks that the database belongs to that company (and bank, behind their switches).
bool ValidarCabecalho(CabecJSON& cabecalho, const boost::json::array& cabec,
                      ConexaoSincronizacao& conexao);

Resultado<> ImportarTabela(database::TConexaoPadrao& modulo, const boost::json::array& jsonReq);
// The same, taking the document over: its rows are released as they are written.
Resultado<> ImportarTabela(database::TConexaoPadrao& modulo, boost::json::array&& jsonReq);
Resultado<> ImportarConsumo(database::TConexaoPadrao& modulo, const boost::json::array& jsonReq);
Resultado<> ImportarProducao(database::TConexaoPadrao& modulo, const boost::json::array& jsonReq);
Resultado<> ImportarEntrada(database::TConexaoPadrao& modulo, const boost::json::array& jsonReq);

}  // namespace velmora::operations
