#pragma once
// The requisition app's operations: requisitions of products between stock types (REQUISICAO_NOTA
// with its REQUISICAO_ITEM rows), the separation of their items (REQUISICAO_SEPARACAO), the reads
// of all three, and the two follow-ups that every requisition posting runs over the whole
// database: book the stock movements of the items that reached a stock state, and post a transfer
// note (stored without booking) for every finished requisition to be linked to one.
//
// Reads report a ResultadoLeitura: the JSON table result's text, failed without a connection, or
// failed with their prefix and the reason as motivo (also logged). Postings report a Resultado:
// done (with the requisition's ID for GravarRequisicao), failed without a connection, or failed
// with "Erro ao gravar ...: " and the reason as motivo (also logged). Each posting is one
// transaction; the app's values are never written as SQL expressions.
//
// Threads: any worker thread, each call on its own pool slot. Per database, the follow-ups run one
// at a time (TravaSerie), so an item is booked once and a requisition linked to one note.
#include <boost/json.hpp>
#include <string>

#include "database/connection.h"
#include "operations/operacao.h"

namespace velmora::operations {
ResultadoLeitura RetornarQtdeRequisicoesStatus(database::TConexaoPadrao& modulo,
                                               const std::string& banco, const std::string& filtro,
                                               const std::string& key);
// The 20 products most requested, largest requested sum first.
ResultadoLeitura RetornarQtdeRequisicoesItens(database::TConexaoPadrao& modulo,
                                              const std::string& banco, const std::string& filtro,
                                              const std::string& key);
ResultadoLeitura BuscarRequisicoes(database::TConexaoPadrao& modulo, const std::string& banco,
                                   const std::string& filtro, const std::string& key);
ResultadoLeitura BuscarItensRequisitados(database::TConexaoPadrao& modulo, const std::string& banco,
                                         const std::string& filtro, const std::string& key);
ResultadoLeitura BuscarItensSeparados(database::TConexaoPadrao& modulo, const std::string& banco,
                                      const std::string& filtro, const std::string& key);

// jsonReq: [[note rows], [item rows]]; the first note row is the requisition. Done with the
// requisition's ID. A new note (no ID_REQUISICAO) needs its HASH_REQUISICAO; when a
// note with that hash exists already (a posting sent again after its answer was lost), that note
// is updated and its ID answered, and item rows without ID_ITEM are not inserted a second time
// into a requisition that holds items already. After the commit it runs both follow-ups on its
// connection; their answers are not passed on.
Resultado<int64_t> GravarRequisicao(database::TConexaoPadrao& modulo, const std::string& banco,
                                    boost::json::array& jsonReq, const std::string& key);

// Upserts the separation rows and recomputes the separated quantity of every item of the
// requisitions in separation, in one transaction. Done also for no rows (nothing changes).
Resultado<> GravarSeparacao(database::TConexaoPadrao& modulo, const std::string& banco,
                            boost::json::array& jsonReq, const std::string& key);

// Books, per due item, its exit from the requisition's origin stock type and its entry into the
// destination type (code "BREVIZO_TRANSF", table REQUISICAO_ITEM), which mark the item booked;
// the two movements and the mark land together or not at all. An item that fails is logged and
// left due; the others go on. Done, or the first failure's "Erro ao gravar estoque de
// requisições: ..." text as motivo. With `conexao` the work runs on it, otherwise on a slot for
// `banco`.
Resultado<> GravarEstoquesRequisicaoPendentes(database::TConexaoPadrao& modulo,
                                              database::Connection* conexao,
                                              const std::string& banco, const std::string& key);

// Posts, per finished requisition to be linked (flg_vinc 'T', no cod_vinc) whose items' exits are
// booked, a transfer note of those quantities stored without booking (CHK_ESTOQUE 'F') and records
// the note in COD_VINC; note and link land together. A requisition without origin or destination
// stock type, or whose transfer fails, is logged and skipped; the later ones go on. Done, or the
// first failure's "Erro ao gravar transferência de requisições: ..." text as motivo.
Resultado<> GravarTransferenciasRequisicaoPendentes(database::TConexaoPadrao& modulo,
                                                    database::Connection* conexao,
                                                    const std::string& banco,
                                                    const std::string& key);

}  // namespace velmora::operations
