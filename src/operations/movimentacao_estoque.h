#pragma once
// The stock movement ledger: every stock-changing document is reflected as rows of
// PRODUTO_MOVIMENTACAO, booked here and only here. Switched off as a whole by
// the module's switches (MovimentaEstoque). Without a connection an operation uses the head
// office's (the given module's FDConexaoMatriz, under its lock).
//
// Each booking is one unit of work: on a connection with a transaction open it joins that
// transaction, otherwise it runs in its own. A booking that fails is logged ("Erro ao bilhetar
// movimentação de estoque: " and the database's reason) and throws std::runtime_error with that
// text: nothing of it stays, and a caller's transaction it joined is the caller's to roll back.
// "false" and 0 answer only what configuration decides (the ledger off, a table it does not
// book), never a failure.
//
// Threads: each call runs on the caller's connection and thread; batch bookings of one source in
// one database are serialised (TravaBilhetagem) so that no movement is counted twice. A caller
// that books a batch inside its own transaction holds TravaBilhetagem from the transaction's
// start to its end.
#include <cstdint>
#include <string>

#include "database/connection.h"

namespace velmora::database {
class TConexaoPadrao;
}  // namespace velmora::database

namespace velmora::operations {
// Books a movement for every pending row of one of the five batch sources, adds the new
// movements to the product totals and marks the source rows booked, all or nothing. True also
// when nothing is pending; false when the ledger is off or the table is not a source (silently).
bool BilhetarMovimentacoesPendentes(database::TConexaoPadrao& modulo, const std::string& tabela,
                                    const std::string& codigo,
                                    database::Connection* conexao = nullptr);

// One movement of one document row, for BilhetarMovimentacao. Callers fill it with designated
// initialisers; the defaults are the "derive it" / "same as the document" values.
struct MovimentoDocumento {
  int32_t documento = 0;  // the document number (DOCUMENTO_NOTA)
  int32_t codProd = 0;    // the product
  std::string tipo;       // "E", "S" or "I"
  double quantidade = 0;
  std::string codigo;                       // the ORIGEM_TELA code
  std::string tabela;                       // one of the document tables
  std::string data;                         // the document's date text
  int32_t estoque = 0;                      // the stock type; <= 0: the product's own
  database::Connection* conexao = nullptr;  // none: the head office's
  bool adicionaHora = false;                // append the current time to the date text
  int32_t item = -1;                        // DOCUMENTO_ITEM; -1: the document number
};

// Books one movement for one document row of the ten document tables and marks the row booked.
// False when the ledger is off or the table is not a document table (logged).
bool BilhetarMovimentacao(database::TConexaoPadrao& modulo, const MovimentoDocumento& movimento);

void AtualizarQuantidadeMovimentacao(database::TConexaoPadrao& modulo, int32_t idMovimentacao,
                                     database::Connection* conexao, double quantidade);

// The ID of the first movement of that kind for the document; 0 when the ledger is off or there
// is none (logged).
int32_t RetornarIdMovimentacao(database::TConexaoPadrao& modulo, int32_t documento,
                               database::Connection* conexao, const std::string& tipo);

}  // namespace velmora::operations
