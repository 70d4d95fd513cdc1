/*
 * Books stock movements from documents, either every pending row of one source or a single
 * document, and finds a booked movement or changes its quantity. Each public function first asks
 * the ledger switch, then Resolve picks the caller's connection or the locked head-office one.
 * Both booking functions insert the movement and mark its source in one transaction, so that both
 * land or neither does. Errors raised while working on the database end in FalhaLogada, which logs
 * them and throws again.
 */
#include "operations/movimentacao_estoque.h"

#include <stdexcept>
#include <vector>

#include "core/clock.h"
#include "core/server_info.h"
#include "database/conexao_padrao.h"
#include "logging/log.h"
#include "operations/const_sql.h"
#include "operations/operacao.h"
#include "util/datetime.h"
#include "util/json_values.h"
#include "util/text.h"

namespace velmora::operations {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

namespace {

constexpr const char* kErroBilhetar = "Erro ao bilhetar movimentação de estoque: ";

// The connection to work on and, for the head office's shared connection, its lock.
struct Alvo {
  Connection* conexao = nullptr;
  // Holds the head-office lock for as long as the Alvo lives; it stays unset when the caller gave
  // a connection.
  TConexaoPadrao::MatrizTravada matriz;
};

void Resolve(TConexaoPadrao& modulo, Connection* conexao, Alvo& alvo) {
  if (conexao) {
    alvo.conexao = conexao;
    return;
  }
  alvo.matriz = modulo.TravaMatriz();
  alvo.conexao = &alvo.matriz.FDConexaoMatriz();
}

// A number read from the database as text, with "," as decimal mark turned into "."; a value that
// is not a plain number (null included) is written as null, so nothing else reaches the text.
std::string Numero(std::string texto) {
  for (char& c : texto)
    if (c == ',') c = '.';
  if (texto.empty()) return "null";
  for (char c : texto)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'E' || c == 'e'))
      return "null";
  return texto;
}

// An unknown or empty kind falls back to "S".
std::string Tipo(const std::string& t) { return t == "E" || t == "S" || t == "I" ? t : "S"; }

// A booking that fails is logged here and fails its caller with the database's reason (a
// DatabaseError keeps its SQLSTATE and native code on the way).
[[noreturn]] void FalhaLogada(const char* prefixo, const std::exception& e) {
  // The log line is written before the throw, because nothing after RelancaComPrefixo runs. Being
  // noreturn, this function lets the callers' catch blocks end without a return value.
  const std::string mensagem = std::string(prefixo) + e.what();
  GravaLog(mensagem);
  RelancaComPrefixo(prefixo, e);
}

// No row gives an empty text, which each caller turns into its own fallback: stock type 1, a null
// ORIGEM_TABELA or the QTDE_ESTOQUE_LOJA column.
std::string PrimeiroTexto(Connection& c, const std::string& sql, std::string_view coluna,
                          const Params& params = {}) {
  auto q = c.OpenQuery(sql, params);
  if (!q->Next()) return {};
  return q->DisplayText(coluna);
}

}  // namespace

bool BilhetarMovimentacoesPendentes(TConexaoPadrao& modulo, const std::string& tabela,
                                    const std::string& codigo, Connection* conexao) {
  if (!modulo.Chaves().MovimentaEstoque) return false;
  Alvo alvo;
  Resolve(modulo, conexao, alvo);
  Connection& c = *alvo.conexao;
  const std::string nome = UpperText(tabela);
  const const_sql::FonteMovimentacao* fonte = const_sql::BuscaFonte(nome, c.Dialect());
  if (!fonte) return false;

  // Declared outside the try block so that it outlives transacao: another booking of this source
  // can start only once this transaction has ended.
  auto serie = TravaBilhetagem(c, nome);
  try {
    // The source is read inside the transaction, so what is booked is what is marked.
    TransactionScope transacao(c);
    std::vector<std::string> comandos;
    {
      // The inner block destroys the query before the batches below run on the same connection.
      auto q = c.OpenQuery(fonte->fonte);
      // Looked up once, since a source may lack the column; without it no row is reversed.
      const bool temCancelado = q->ColumnIndex("FLG_CANCELADO") >= 0;
      while (q->Next()) {
        const_sql::MovimentoPendente m;
        m.data = q->DisplayText("DATA_FORMATADA");
        m.codProd = Numero(q->DisplayText("COD_PROD"));
        m.quantidade = Numero(q->DisplayText("QTDE_SAIDA"));
        m.docNota = Numero(q->DisplayText("DOC_NOTA"));
        m.docItem = Numero(q->DisplayText("DOC_ITEM"));
        m.tipo = Tipo(q->DisplayText("FLG_TIPO_MOV"));
        m.idTabela = Numero(q->DisplayText("ID_TABELA"));
        m.codEstoque = Numero(q->DisplayText("COD_ESTOQUE"));
        m.codigo = codigo;
        comandos.push_back(const_sql::InsereMovimentoPendente(m, false, c.Dialect()));
        if (temCancelado && q->DisplayText("FLG_CANCELADO") == "T") {
          // A cancelled row is booked and then reversed with the same quantity: an "S" of 5 is
          // followed by an "E" of 5. Kinds "E" and "I" are both reversed by "S".
          m.tipo.assign(1, m.tipo == "S" ? 'E' : 'S');
          comandos.push_back(const_sql::InsereMovimentoPendente(m, true, c.Dialect()));
        }
      }
    }
    // Leaving without a commit loses nothing, as only the source has been read so far.
    if (comandos.empty()) return true;

    std::string lote;
    for (const std::string& s : comandos) lote += s + "\r\n";
    c.ExecuteBatch(lote);
    // Only the value "T" sends the totals to QTDE_DEPOSITO; any other value, or no configuration
    // row, selects QTDE_ESTOQUE_LOJA.
    const std::string estoque = PrimeiroTexto(c, const_sql::kConfiguracaoEstoque, "estoque");
    const std::string coluna = estoque == "T" ? "QTDE_DEPOSITO" : "QTDE_ESTOQUE_LOJA";
    c.ExecuteBatch(const_sql::TotaisFonte(*fonte, coluna, c.Dialect()));
    // Marking shares the transaction with the movements and totals, so a failure here takes those
    // back too and the rows stay pending.
    c.ExecuteBatch(fonte->marcacao);
    transacao.Commit();
    return true;
  } catch (const std::exception& e) {
    FalhaLogada(kErroBilhetar, e);
  }
}

bool BilhetarMovimentacao(TConexaoPadrao& modulo, const MovimentoDocumento& movimento) {
  if (!modulo.Chaves().MovimentaEstoque) return false;
  // These names bind to the fields of MovimentoDocumento by position. A field moved or added there
  // must be moved or added here too; swapped neighbours of one type, such as codigo and tabela,
  // would still compile.
  const auto& [documento, codProd, tipo, quantidade, codigo, tabela, data, estoqueDado, conexao,
               adicionaHora, itemDado] = movimento;
  int32_t estoque = estoqueDado;
  int32_t item = itemDado;
  Alvo alvo;
  Resolve(modulo, conexao, alvo);
  Connection& c = *alvo.conexao;
  // Checked before any query, so an unconfigured table costs no database work.
  const char* marcacao = const_sql::MarcacaoDocumento(UpperText(tabela));
  if (!marcacao) {
    GravaLog("A tabela " + tabela + ", não está configurada para movimentar estoque.");
    return false;
  }
  try {
    if (estoque <= 0) {
      std::string texto =
          PrimeiroTexto(c, const_sql::TipoEstoqueProduto(c.Dialect(), codProd), "COD_ESTOQUE");
      // Trailing blanks are cut because LeInteiro accepts digits only: "3  " gives stock type 3.
      // No row or a text that is not a number gives 1.
      long long v = 0;
      while (!texto.empty() && texto.back() == ' ') texto.pop_back();
      estoque = LeInteiro(texto, v) ? static_cast<int32_t>(v) : 1;
    }
    const std::string idTexto =
        PrimeiroTexto(c, const_sql::IdTabelaCatalogo(c.Dialect(), tabela), "ID_TABELA");
    long long idTabela = 0;
    // A table without a readable catalogue ID is still booked, with a null ORIGEM_TABELA.
    const bool temIdTabela = LeInteiro(idTexto, idTabela);
    if (item == -1) item = documento;
    std::string textoData = data;
    if (adicionaHora) {
      textoData += ' ';
      textoData += FormatTime(Now());
    }

    // SQL Server takes the date text as the ERP writes it; SQLite keeps date-times as ISO-8601
    // text, so a "dd/mm/yyyy[ hh:mm:ss]" text goes in as a date-time there.
    ParamValue valorData = textoData;
    if (c.Dialect() == SqlDialect::SQLite) {
      const boost::json::value v = boost::json::string(textoData);
      const TDateTime dt = JSONDataHora(&v);
      // A result of 0 means no date was read; the text then goes in unchanged.
      if (dt != 0) valorData = DateTimeValue{dt};
    }
    const Params params = {
        {"DATA", valorData},
        IntParam("COD_ESTOQUE", estoque),
        IntParam("COD_PROD", codProd),
        FloatParam("QUANTIDADE", quantidade),
        TextParam("FLG_TIPO_MOV", tipo),
        temIdTabela ? IntParam("ORIGEM_TABELA", idTabela) : NullParam("ORIGEM_TABELA"),
        TextParam("ORIGEM_TELA", codigo),
        IntParam("DOCUMENTO_NOTA", documento),
        IntParam("DOCUMENTO_ITEM", item),
    };
    // Begun after the lookups, so it spans just the insert and the marking.
    TransactionScope transacao(c);
    c.ExecuteBatch(const_sql::InsereMovimentacao(c.Dialect()), params);
    char buf[256];
    // marcacao is the format string and receives the document number. The finished statement must
    // fit in 255 characters, because snprintf cuts off the rest.
    std::snprintf(buf, sizeof buf, marcacao, static_cast<int>(documento));
    c.ExecuteBatch(buf);
    transacao.Commit();
    return true;
  } catch (const std::exception& e) {
    FalhaLogada(kErroBilhetar, e);
  }
}

void AtualizarQuantidadeMovimentacao(TConexaoPadrao& modulo, int32_t idMovimentacao,
                                     Connection* conexao, double quantidade) {
  if (!modulo.Chaves().MovimentaEstoque) return;
  Alvo alvo;
  Resolve(modulo, conexao, alvo);
  Connection& c = *alvo.conexao;
  try {
    // Joins the caller's transaction when one is open on c, so the new quantity then lasts only if
    // the caller commits.
    TransactionScope transacao(c);
    c.ExecuteBatch(const_sql::kAtualizaQuantidadeMovimentacao,
                   {FloatParam("QUANTIDADE", quantidade), IntParam("ID", idMovimentacao)});
    transacao.Commit();
  } catch (const std::exception& e) {
    FalhaLogada("Erro ao recuperar o id da movimentacao de estoque. ", e);
  }
}

int32_t RetornarIdMovimentacao(TConexaoPadrao& modulo, int32_t documento, Connection* conexao,
                               const std::string& tipo) {
  if (!modulo.Chaves().MovimentaEstoque) return 0;
  Alvo alvo;
  Resolve(modulo, conexao, alvo);
  Connection& c = *alvo.conexao;
  constexpr const char* kErro = "Erro ao recuperar id da  movimentacao de estoque. ";
  try {
    auto q = c.OpenQuery(const_sql::IdMovimentacao(c.Dialect()),
                         {TextParam("FLG_TIPO_MOV", tipo), IntParam("DOCUMENTO_NOTA", documento)});
    // Takes the first column of the first row; further matches are ignored.
    if (q->Next()) return static_cast<int32_t>(q->AsInt64(0));
  } catch (const std::exception& e) {
    FalhaLogada(kErro, e);
  }
  // Reached only when the query ran and found no row, since FalhaLogada does not return.
  GravaLog(std::string(kErro) + "Movimentação não encontrada.");
  return 0;
}

}  // namespace velmora::operations
