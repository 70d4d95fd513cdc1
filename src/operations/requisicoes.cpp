/*
 * Writes requisitions, their items and their separation rows, and turns confirmed requisitions
 * into stock movements and transfers. GravarRequisicao saves note and items in one transaction and
 * then, on the same connection, runs two follow-ups that work through whatever is pending, not
 * just the requisition just saved: stock bookings first, then transfers. Each follow-up reads its
 * pending rows into a vector, closes the query, and posts unit by unit in separate transactions,
 * so one failure does not undo the others. Series locks keep concurrent runs from handling the
 * same rows. The reads hand a statement builder and an error prefix to a shared helper.
 */
#include "operations/requisicoes.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "core/clock.h"
#include "database/conexao_padrao.h"
#include "logging/log.h"
#include "operations/const_sql_requisicao.h"
#include "operations/lancamentos_estoque.h"
#include "operations/linhas_lancamento.h"
#include "operations/movimentacao_estoque.h"
#include "util/datetime.h"
#include "util/json_rows.h"
#include "util/json_values.h"
#include "util/sql_text.h"

namespace velmora::operations {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

namespace json = boost::json;
using linhas_lancamento::Linha;

namespace {

// ---- Postings ----

constexpr const char* kVerLog = " Por favor, olhar o erro do SQL Server no log do servidor.";

// Element i of the posting: a row array, or none when missing or null.
json::array* Parte(json::array& req, size_t i) {
  if (req.size() <= i || req[i].is_null()) return nullptr;
  if (!req[i].is_array())
    throw std::runtime_error("O elemento " + std::to_string(i) +
                             " da requisição não é uma lista de linhas.");
  // The pointer goes into the request itself, so rows that Grava completes or drops are changed in
  // the caller's array too.
  return &req[i].get_array();
}

// First column of the first row. No row and a NULL both give 0, which the callers here take as
// "none".
int64_t PrimeiroNumero(Connection& c, const std::string& sql, const Params& params) {
  auto q = c.OpenQuery(sql, params);
  return q->Next() && !q->IsNull(0) ? q->AsInt64(0) : 0;
}

// Grava calls this twice: before an insert, to recognise a posting sent again, and after it, to
// learn the ID the database gave. 0 means no note carries the hash.
int64_t IdPorHash(Connection& c, const std::string& hash) {
  return PrimeiroNumero(c, const_sql::IdRequisicaoPorHash(c.Dialect()),
                        {TextParam("hash_requisicao", hash)});
}

// Sets the member (whatever the case of an existing one) to the text.
void DefineMembro(json::object& row, std::string_view nome, const std::string& texto) {
  // The old member goes first because emplace leaves an existing key as it is, and keys in a JSON
  // object are case-sensitive: an "id_requisicao" would otherwise stay beside the new
  // "ID_REQUISICAO".
  RetiraPar(row, nome);
  row.emplace(nome, texto);
}

// Saves the note (element 0) and the items (element 1) and returns the requisition's ID. Either
// part may be missing, null or empty. The first note row picks the path: an ID above 0 updates, a
// known hash updates the stored note, a new hash inserts. An exception leaves before the Commit,
// so a note never lands without the items posted with it.
int64_t Grava(TConexaoPadrao& modulo, Connection& c, json::array& req) {
  const DestinoSQL dialect = c.Destino();
  json::array* notas = Parte(req, 0);
  json::array* itens = Parte(req, 1);
  TransactionScope transacao(c);
  // The look-up by hash and the insert of a new note must not interleave with another posting of
  // the same hash (an app resending while its first posting still runs).
  auto serie = TravaSerie(c, "REQUISICAO_NOTA");
  // Set below by the two hash paths. Updating a note by its own ID leaves it at 0, so the items of
  // such a posting must name their requisition themselves.
  int64_t id = 0;
  bool reenvio = false;

  if (notas && !notas->empty()) {
    json::object& nota = Linha(*notas, 0);
    const int32_t idNota = JSONInteiro(BuscaValor(nota, "ID_REQUISICAO"));
    const std::string hash = JSONTexto(BuscaValor(nota, "HASH_REQUISICAO"));
    std::vector<std::string> sql;
    // A note that names its ID is already stored, so neither the hash nor the resend handling
    // matters here.
    if (idNota > 0) {
      GerarSQLUpdate(*notas, "REQUISICAO_NOTA", {"ID_REQUISICAO"}, {}, sql,
                     ColunasExpressao::Nenhuma(), dialect);
      ExecutaLotePostagem(modulo, c, sql, std::string("Falha ao atualizar nota.") + kVerLog);
    } else if (hash.empty()) {
      // Without a hash the inserted row could not be found again to learn its ID, nor a resend
      // recognised, so the note is refused before anything is written.
      throw std::runtime_error("Falha ao gravar nota. Nenhum hash informado.");
    } else if (const int64_t existente = IdPorHash(c, hash); existente > 0) {
      // The same new requisition again: its first posting landed and only the answer was lost.
      reenvio = true;
      id = existente;
      // The update works on a copy of the note: the ID found is set there as the key, and the
      // app's own row stays as it came.
      json::array linha{nota};
      DefineMembro(linha[0].get_object(), "ID_REQUISICAO", std::to_string(id));
      GerarSQLUpdate(linha, "REQUISICAO_NOTA", {"ID_REQUISICAO"}, {}, sql,
                     ColunasExpressao::Nenhuma(), dialect);
      ExecutaLotePostagem(modulo, c, sql, std::string("Falha ao atualizar nota.") + kVerLog);
    } else {
      // The database assigns the ID: a member that names none (0, empty) must not be written.
      if (BuscaValor(nota, "ID_REQUISICAO")) RetiraPar(nota, "ID_REQUISICAO");
      GerarSQLInsert(*notas, "REQUISICAO_NOTA", {"ID_REQUISICAO"}, sql, ColunasExpressao::Nenhuma(),
                     dialect);
      ExecutaLotePostagem(modulo, c, sql, std::string("Falha ao gravar nota.") + kVerLog);
      // The ID is read back by hash inside the same transaction; the items below need it.
      id = IdPorHash(c, hash);
      if (id <= 0) throw std::runtime_error("Falha ao gravar nota. Nota gravada não encontrada.");
    }
  }

  if (itens && !itens->empty()) {
    // Run for its check alone: the loops below take get_object() on these rows without testing
    // that they are objects.
    for (size_t i = 0; i < itens->size(); ++i) Linha(*itens, i);
    // Items of a new requisition cannot know its number yet. If the insert above was given ID 57,
    // 57 is what they receive here, before the check that refuses items without one.
    if (id > 0) AdicionaCampo(*itens, "id_requisicao", std::to_string(id));
    for (const json::value& item : *itens)
      if (JSONInteiro(BuscaValor(item.get_object(), "ID_REQUISICAO")) == 0)
        throw std::runtime_error(
            "Falha ao gravar itens. Um ou mais itens estão sem identificação da requisição.");
    // With no note, or a note updated by its own ID, the answer is the requisition of the first
    // item.
    if (id == 0) id = JSONInteiro(BuscaValor((*itens)[0].get_object(), "ID_REQUISICAO"));
    // A count of 0 means the stored note has no items yet, so a resend then writes its whole list
    // like a first posting.
    if (reenvio &&
        PrimeiroNumero(c, const_sql::kQtdeItensRequisicao, {IntParam("ID_REQUISICAO", id)}) > 0) {
      // The first posting inserted these items: only rows naming their item are written again.
      json::array conhecidos;
      // Rows without an ID_ITEM would be inserted a second time by the upsert. If three new items
      // were stored and the same three come again, none names an ID_ITEM and the list ends up
      // empty; a row with ID_ITEM 12 stays and is updated.
      for (json::value& item : *itens)
        if (JSONInteiro(BuscaValor(item.get_object(), "ID_ITEM")) > 0)
          conhecidos.push_back(std::move(item));
      *itens = std::move(conhecidos);
    }
    std::vector<std::string> sql;
    GerarSQLUpsert(*itens, "REQUISICAO_ITEM", {"ID_ITEM"}, {"ID_REQUISICAO"}, sql,
                   ColunasExpressao::Nenhuma(), dialect);
    ExecutaLotePostagem(modulo, c, sql, std::string("Falha ao gravar itens.") + kVerLog);
  }
  // Note and items become visible together. After a failure before this point the hash is not
  // stored, so sending the posting again starts from the beginning.
  transacao.Commit();
  return id;
}

// Checks each row for its requisition and item before a transaction is opened, so one incomplete
// row refuses the whole list with nothing written. Then upserts the rows and recomputes the
// separated quantities in the same transaction, so the totals cannot part from the rows they come
// from.
Feito GravaSeparacao(TConexaoPadrao& modulo, Connection& c, json::array& linhas) {
  for (size_t i = 0; i < linhas.size(); ++i) {
    const json::object& linha = Linha(linhas, i);
    if (JSONInteiro(BuscaValor(linha, "ID_REQUISICAO")) == 0)
      throw std::runtime_error(
          "Falha ao gravar separação. Um ou mais itens estão sem identificação da requisição.");
    if (JSONInteiro(BuscaValor(linha, "ID_ITEM")) == 0)
      throw std::runtime_error(
          "Falha ao gravar separação. Um ou mais itens estão sem identificação do item da "
          "requisição.");
  }
  // An empty list counts as done, without taking the lock or recomputing.
  if (linhas.empty()) return {};
  TransactionScope transacao(c);
  // Recomputations of every requisition in separation: one at a time, on the rows just written.
  auto serie = TravaSerie(c, "REQUISICAO_SEPARACAO");
  std::vector<std::string> sql;
  GerarSQLUpsert(linhas, "REQUISICAO_SEPARACAO", {"ID_SEPARACAO"}, {"ID_REQUISICAO", "ID_ITEM"},
                 sql, ColunasExpressao::Nenhuma(), c.Destino());
  ExecutaLotePostagem(modulo, c, sql, std::string("Falha ao gravar separação.") + kVerLog);
  try {
    modulo.ExecutaComandoSQL(const_sql::RecalculaQtdeSeparada(c.Dialect()), &c);
  } catch (const DatabaseError& e) {
    // The database's own text is logged here because the message thrown next merely points the
    // user to the server log.
    GravaLog(e.what());
    throw FalhaOperacao(std::string("Falha ao gravar quantidade separada na requisição.") + kVerLog,
                        e);
  }
  transacao.Commit();
  return {};
}

// ---- Follow-ups ----

// The connection a follow-up works on: the caller's, or a slot of its own for `banco`.
class ConexaoSeguimento {
 public:
  // A connection given by the caller is used as it is and no slot is opened. Otherwise one is
  // opened for `banco`; if that fails, get() stays null, which callers must test before use.
  ConexaoSeguimento(TConexaoPadrao& modulo, Connection* conexao, const std::string& banco,
                    const std::string& key)
      : conexao_(conexao) {
    if (conexao_) return;
    propria_ = std::make_unique<ConexaoOperacao>(modulo, banco, key);
    if (propria_->Conectada()) conexao_ = propria_->get();
  }
  Connection* get() const { return conexao_; }

 private:
  // Not owned: either the caller's connection or the one inside propria_, which lives as long as
  // this object.
  Connection* conexao_;
  std::unique_ptr<ConexaoOperacao> propria_;
};

// One pending item, copied out of the query so that the bookings can run after it is closed.
struct ItemEstoque {
  int64_t idItem = 0;
  int32_t codProd = 0, origem = 0, destino = 0;
  double quantidade = 0;
};

// A NULL column reads as 0; for a stock type, TransfereRequisicao refuses that as missing.
int32_t Inteiro(Query& q, size_t col) {
  return q.IsNull(col) ? 0 : static_cast<int32_t>(q.AsInt64(col));
}
double Decimal(Query& q, size_t col) { return q.IsNull(col) ? 0.0 : q.AsDouble(col); }

// Books each pending item as an exit from its origin stock and an entry into its destination. The
// lock is taken before the read and held to the end: a second run reading meanwhile would find the
// same items still unmarked and book them twice. Failed items are logged and passed over, and the
// first failure is the one returned.
Resultado<> Estoques(TConexaoPadrao& modulo, Connection& c) {
  constexpr const char* kPrefixo = "Erro ao gravar estoque de requisições: ";
  auto serie = TravaSerie(c, "REQUISICAO_ESTOQUE");
  std::vector<ItemEstoque> itens;
  try {
    auto q = c.OpenQuery(const_sql::ItensEstoqueRequisicaoPendentes(c.Dialect()));
    while (q->Next()) {
      // id_requisicao, id_item, cod_prod, qtde_requisitada, qtde_confirmada, qtde_separada,
      // flg_estoque, cod_estoque_orig, cod_estoque_dest
      const std::string flag = q->DisplayText(size_t{6});
      // The flag picks the quantity to move. With 10 requested, 8 confirmed and 6 separated, "C"
      // moves 8 (column 4), "R" moves 10 (column 3), and any other flag, an empty one included,
      // moves 6 (column 5).
      const size_t coluna = flag == "C" ? 4 : flag == "R" ? 3 : 5;
      itens.push_back(
          {q->AsInt64(1), Inteiro(*q, 2), Inteiro(*q, 7), Inteiro(*q, 8), Decimal(*q, coluna)});
    }
  } catch (const std::exception& e) {
    // Nothing has been booked yet at this point, so a failed read ends the run with its own
    // reason.
    Falha falha = FalhaDe(kPrefixo, e);
    GravaLog(falha.motivo);
    return falha;
  }
  std::optional<Falha> primeira;
  const std::string hoje = FormatDate(Now());
  for (const ItemEstoque& it : itens) {
    const int32_t item = static_cast<int32_t>(it.idItem);
    try {
      // Exit, entry and the item's mark (set by each booking) land together.
      TransactionScope transacao(c);
      // The document is the item's ID, not the requisition's, matching the table named below. The
      // same record serves both bookings: 8 units from stock 1 to stock 3 are an "S" of 8 at 1,
      // then an "E" of 8 at 3, with just type and stock changed in between.
      MovimentoDocumento movimento{.documento = item,
                                   .codProd = it.codProd,
                                   .tipo = "S",
                                   .quantidade = it.quantidade,
                                   .codigo = "BREVIZO_TRANSF",
                                   .tabela = "REQUISICAO_ITEM",
                                   .data = hoje,
                                   .estoque = it.origem,
                                   .conexao = &c,
                                   .adicionaHora = true};
      BilhetarMovimentacao(modulo, movimento);
      movimento.tipo = "E";
      movimento.estoque = it.destino;
      BilhetarMovimentacao(modulo, movimento);
      transacao.Commit();
    } catch (const std::exception& e) {
      const std::string mensagem =
          kPrefixo + std::string("item ") + std::to_string(item) + ": " + e.what();
      GravaLog(mensagem);
      if (!primeira) primeira = FalhaCom(mensagem, e);
    }
  }
  // A failure here does not mean that nothing was booked: items that succeeded are already
  // committed.
  if (primeira) return *primeira;
  return Feito{};
}

struct ItemTransferencia {
  int64_t idRequisicao = 0;
  std::string codProd, codFunc;
  int32_t origem = 0, destino = 0;
  double quantidade = 0;
};

// Posts the transfer of one requisition's items and links it, in one transaction; throws the
// reason when the requisition cannot be posted.
void TransfereRequisicao(TConexaoPadrao& modulo, Connection& c,
                         const std::vector<ItemTransferencia>& itens) {
  // The list must not be empty; Transferencias passes at least one row. The first row also
  // supplies the employee code for the whole transfer.
  const ItemTransferencia& primeiro = itens.front();
  // A stock type that was NULL in the database arrives as 0 and is caught here too, before a
  // transaction is opened or a number drawn.
  if (primeiro.origem <= 0 || primeiro.destino <= 0)
    throw std::runtime_error("requisição " + std::to_string(primeiro.idRequisicao) +
                             " sem tipo de estoque de origem ou de destino; não transferida.");
  json::array linhas;
  for (const ItemTransferencia& it : itens) {
    json::object linha;
    linhas_lancamento::Adiciona(linha, "cod_prod", it.codProd);
    linhas_lancamento::Adiciona(linha, "cod_orig", std::to_string(it.origem));
    linhas_lancamento::Adiciona(linha, "cod_dest", std::to_string(it.destino));
    linhas_lancamento::Adiciona(linha, "quantidade", DecimalSQL(it.quantidade));
    linhas.push_back(std::move(linha));
  }
  TransactionScope transacao(c);
  // The transfer draws its numbers inside this transaction: the locks are held to its end.
  auto numeracaoNota = TravaNumeracao(c, "TRANSFERE_NOTA");
  auto numeracaoItem = TravaNumeracao(c, "TRANSFERE_ITEM");
  // Its failure is logged once, by the follow-up that skips the requisition.
  const int32_t nota = LancaTransferencia(modulo, c, primeiro.codFunc, "F", "", linhas);
  // The link commits with the transfer. A transfer saved without it would leave the requisition
  // looking as if it had not been transferred.
  c.ExecuteBatch(const_sql::VinculaTransferenciaRequisicao(nota, primeiro.idRequisicao));
  transacao.Commit();
}

// Posts one transfer per requisition with pending items, under both series locks from before the
// read until the end. As with the stock bookings, a failure costs just its own requisition, and
// the first one is returned after the rest have been tried.
Resultado<> Transferencias(TConexaoPadrao& modulo, Connection& c) {
  constexpr const char* kPrefixo = "Erro ao gravar transferência de requisições: ";
  // Not while a stock follow-up is booking: it books a requisition item by item, and a transfer
  // read in between would take the items booked so far and link the requisition without the
  // rest. Always in this order (stock, then transfer), so the two never wait for each other.
  auto estoques = TravaSerie(c, "REQUISICAO_ESTOQUE");
  auto serie = TravaSerie(c, "REQUISICAO_TRANSFERENCIA");
  std::vector<ItemTransferencia> itens;
  try {
    auto q = c.OpenQuery(const_sql::ItensTransferenciaRequisicaoPendentes(c.Dialect()));
    while (q->Next())
      // id_requisicao, id_item, cod_prod, cod_estoque_orig, cod_estoque_dest, cod_func, quantidade
      itens.push_back({q->AsInt64(0), q->DisplayText(size_t{2}), q->DisplayText(size_t{5}),
                       Inteiro(*q, 3), Inteiro(*q, 4), Decimal(*q, 6)});
  } catch (const std::exception& e) {
    Falha falha = FalhaDe(kPrefixo, e);
    GravaLog(falha.motivo);
    return falha;
  }
  std::optional<Falha> primeira;
  // Groups neighbouring rows by requisition, so the query must return the rows of one requisition
  // together; scattered rows would become several transfers. For IDs 7, 7, 9 the slices are rows 0
  // to 1, then row 2. The inner loop first compares a row with itself, so `fim` moves on at least
  // one and the outer loop ends.
  for (size_t inicio = 0; inicio < itens.size();) {
    size_t fim = inicio;
    while (fim < itens.size() && itens[fim].idRequisicao == itens[inicio].idRequisicao) ++fim;
    const std::vector<ItemTransferencia> requisicao(itens.begin() + static_cast<long>(inicio),
                                                    itens.begin() + static_cast<long>(fim));
    try {
      TransfereRequisicao(modulo, c, requisicao);
    } catch (const std::exception& e) {
      // Logged and skipped: a requisition that cannot be posted must not hold back the others.
      const std::string mensagem = kPrefixo + std::string(e.what());
      GravaLog(mensagem);
      if (!primeira) primeira = FalhaCom(mensagem, e);
    }
    // Reached after a failure as well, so a refused requisition is not tried again in this run.
    inicio = fim;
  }
  if (primeira) return *primeira;
  return Feito{};
}

}  // namespace

// This and the next four reads differ only in the statement builder, passed as a function for the
// helper to call, and in the error prefix.
ResultadoLeitura RetornarQtdeRequisicoesStatus(TConexaoPadrao& modulo, const std::string& banco,
                                               const std::string& filtro, const std::string& key) {
  return LeituraFiltroComErro(modulo, banco, filtro, key, const_sql::QtdeRequisicoesStatus,
                              "Erro ao buscar Status de Requisições: ");
}

ResultadoLeitura RetornarQtdeRequisicoesItens(TConexaoPadrao& modulo, const std::string& banco,
                                              const std::string& filtro, const std::string& key) {
  return LeituraFiltroComErro(modulo, banco, filtro, key, const_sql::QtdeRequisicoesItens,
                              "Erro ao buscar itens mais requisitados: ");
}

ResultadoLeitura BuscarRequisicoes(TConexaoPadrao& modulo, const std::string& banco,
                                   const std::string& filtro, const std::string& key) {
  return LeituraFiltroComErro(modulo, banco, filtro, key, const_sql::BuscarRequisicoes,
                              "Erro ao buscar requisições: ");
}

ResultadoLeitura BuscarItensRequisitados(TConexaoPadrao& modulo, const std::string& banco,
                                         const std::string& filtro, const std::string& key) {
  return LeituraFiltroComErro(modulo, banco, filtro, key, const_sql::BuscarItensRequisitados,
                              "Erro ao buscar itens requisitados: ");
}

ResultadoLeitura BuscarItensSeparados(TConexaoPadrao& modulo, const std::string& banco,
                                      const std::string& filtro, const std::string& key) {
  return LeituraFiltroComErro(modulo, banco, filtro, key, const_sql::BuscarItensSeparados,
                              "Erro ao buscar itens separados: ");
}

// Answers with the requisition's ID once note and items are committed. A failure there returns
// before the follow-ups start.
Resultado<int64_t> GravarRequisicao(TConexaoPadrao& modulo, const std::string& banco,
                                    json::array& jsonReq, const std::string& key) {
  ConexaoOperacao conexao(modulo, banco, key);
  if (!conexao.Conectada()) return SemConexao();
  int64_t resposta = 0;
  try {
    resposta = Grava(modulo, *conexao, jsonReq);
  } catch (const std::exception& e) {
    Falha falha = FalhaDe("Erro ao gravar requisição: ", e);
    GravaLog(falha.motivo);
    return falha;
  }
  // Stock goes first because a transfer takes items already booked, so this order lets one call do
  // both. The results of the two are dropped on purpose of the answer: the requisition is already
  // saved, and their failures are in the log. An item whose booking failed keeps no mark and stays
  // pending for a later run.
  GravarEstoquesRequisicaoPendentes(modulo, conexao.get(), banco, key);
  GravarTransferenciasRequisicaoPendentes(modulo, conexao.get(), banco, key);
  return resposta;
}

// Saves separation rows and their recomputed totals; unlike GravarRequisicao it starts neither
// follow-up.
Resultado<> GravarSeparacao(TConexaoPadrao& modulo, const std::string& banco, json::array& jsonReq,
                            const std::string& key) {
  ConexaoOperacao conexao(modulo, banco, key);
  if (!conexao.Conectada()) return SemConexao();
  try {
    return GravaSeparacao(modulo, *conexao, jsonReq);
  } catch (const std::exception& e) {
    Falha falha = FalhaDe("Erro ao gravar separação: ", e);
    GravaLog(falha.motivo);
    return falha;
  }
}

// Can run after a posting, on that posting's connection, or by itself with a null `conexao`, when
// it opens a slot for `banco` and `key` and gives it back on return.
Resultado<> GravarEstoquesRequisicaoPendentes(TConexaoPadrao& modulo, Connection* conexao,
                                              const std::string& banco, const std::string& key) {
  GravaLog("Gravando estoques de requisição pendentes...", true);
  ConexaoSeguimento c(modulo, conexao, banco, key);
  if (!c.get()) return SemConexao();
  return Estoques(modulo, *c.get());
}

// Takes its connection the same way as the stock follow-up. Run by itself, it waits for a stock
// run in progress, since Transferencias takes that lock first.
Resultado<> GravarTransferenciasRequisicaoPendentes(TConexaoPadrao& modulo, Connection* conexao,
                                                    const std::string& banco,
                                                    const std::string& key) {
  GravaLog("Gravando transferências de requisição pendentes...", true);
  ConexaoSeguimento c(modulo, conexao, banco, key);
  if (!c.get()) return SemConexao();
  return Transferencias(modulo, *c.get());
}

}  // namespace velmora::operations
