#pragma once
// The stock movement ledger: every stock-changing document is reflected as rows of
// PRODUTO_MOVIMENTACAO, booked here and only here. Switched off as a whole by
// ServerInfo.MovimentaEstoque. Without a connection an operation uses the head office's
// (the given module's FDConexaoMatriz, under its lock).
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

class TConexaoPadrao;

// Books a movement for every pending row of one of the five batch sources, adds the new
// movements to the product totals and marks the source rows booked, all or nothing. True also
// when nothing is pending; false when the ledger is off or the table is not a source (silently).
bool BilhetarMovimentacoesPendentes(TConexaoPadrao& modulo, const std::string& tabela,
                                    const std::string& codigo, Connection* conexao = nullptr);

// Books one movement for one document row of the ten document tables and marks the row booked.
// estoque <= 0: the product's stock type; item -1: the document number. False when the ledger is
// off or the table is not a document table (logged).
bool BilhetarMovimentacao(TConexaoPadrao& modulo, int32_t documento, int32_t codProd,
                          const std::string& tipo, double quantidade, const std::string& codigo,
                          const std::string& tabela, const std::string& data, int32_t estoque,
                          Connection* conexao, bool adicionaHora, int32_t item);

void AtualizarQuantidadeMovimentacao(TConexaoPadrao& modulo, int32_t idMovimentacao,
                                     Connection* conexao, double quantidade);

// The ID of the first movement of that kind for the document; 0 when the ledger is off or there
// is none (logged).
int32_t RetornarIdMovimentacao(TConexaoPadrao& modulo, int32_t documento, Connection* conexao,
                               const std::string& tipo);
