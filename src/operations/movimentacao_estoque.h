#pragma once
// The stock movement ledger: every stock-changing document is reflected as rows of
// PRODUTO_MOVIMENTACAO, booked here and only here. Switched off as a whole by
// ServerInfo.MovimentaEstoque. Without a connection an operation uses the head office's
// (the given module's FDConexaoMatriz, under its lock). A statement that fails inside a booking
// is logged by the module ("Erro ao executar comando! ...") and makes the booking answer false.
//
// Threads: each call runs on the caller's connection and thread; batch bookings of one source in
// one database are serialised (TravaBilhetagem) so that no movement is counted twice.
#include <cstdint>
#include <string>

#include "database/connection.h"

class TConexaoPadrao;

// Books a movement for every pending row of one of the five batch sources, adds the new
// movements to the product totals and marks the source rows booked. False when the ledger is
// off, the table is not a source (silently) or a step failed (logged).
bool BilhetarMovimentacoesPendentes(TConexaoPadrao& modulo, const std::string& tabela,
                                    const std::string& codigo, Connection* conexao = nullptr);

// Books one movement for one document row of the ten document tables and marks the row booked.
// estoque <= 0: the product's stock type; item -1: the document number.
bool BilhetarMovimentacao(TConexaoPadrao& modulo, int32_t documento, int32_t codProd,
                          const std::string& tipo, double quantidade, const std::string& codigo,
                          const std::string& tabela, const std::string& data, int32_t estoque,
                          Connection* conexao, bool adicionaHora, int32_t item);

void AtualizarQuantidadeMovimentacao(TConexaoPadrao& modulo, int32_t idMovimentacao,
                                     Connection* conexao, double quantidade);

// The ID of the first movement of that kind for the document; 0 when none (logged).
int32_t RetornarIdMovimentacao(TConexaoPadrao& modulo, int32_t documento, Connection* conexao,
                               const std::string& tipo);
