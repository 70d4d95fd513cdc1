#include "operations/exportacao.h"

#include <cctype>

#include "database/json_table.h"
#include "logging/log.h"
#include "operations/condicao_excecao.h"
#include "operations/const_sql_sincronizacao.h"
#include "operations/operacao.h"
#include "operations/sincronizacao.h"
#include "util/json_reply.h"
#include "util/json_values.h"
#include "util/reply_buffers.h"
#include "util/text.h"

namespace velmora::operations {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

namespace json = boost::json;

namespace {

const json::value* Membro(const json::object& o, const char* nome) { return o.if_contains(nome); }

// The SQL Server name of a type SQLite needs written its own way: an identity column must be
// declared INTEGER PRIMARY KEY there, where SQL Server's catalogue says int.
std::string NomeTipoSqlServer(std::string tipo) {
  if (tipo == "integer") return "int";
  return tipo;
}

// SQLite declares a column's type as written in its CREATE TABLE ("VARCHAR(40)",
// "DECIMAL(18,3)", "INT"); the definition is given the form SQL Server's catalogue gives.
void EscreveDefinicaoSQLite(std::string_view nome, std::string_view declarado, bool primeira,
                            std::string& out) {
  std::string tipo;
  std::string_view args;
  const size_t p = declarado.find('(');
  tipo = NomeTipoSqlServer(AsciiLowerCopy(Trim(declarado.substr(0, p), " ")));
  if (p != std::string_view::npos) {
    const size_t f = declarado.find(')', p);
    args =
        declarado.substr(p + 1, f == std::string_view::npos ? std::string_view::npos : f - p - 1);
  }
  std::string args_limpos;
  for (char ch : args)
    if (ch != ' ') args_limpos += ch;
  const std::string upper = UpperText(tipo);
  std::string completo;
  if ((upper == "VARCHAR" || upper == "CHAR") && !args_limpos.empty())
    completo = upper + "(" + args_limpos + ")";
  else if ((upper == "NUMERIC" || upper == "DECIMAL") && !args_limpos.empty())
    completo = upper + "(" +
               (args_limpos.find(',') == std::string::npos ? args_limpos + ",0" : args_limpos) +
               ")";
  else
    completo = " " + tipo;
  if (!primeira) out += ',';
  out += "{\"campo\":";
  EscreveTextoRespostaJSON(nome, out);
  out += ",\"tipo\":";
  EscreveTextoRespostaJSON(tipo, out);
  out += ",\"tipoCompleto\":";
  EscreveTextoRespostaJSON(completo, out);
  out += '}';
}

std::string Definicoes(Connection& c, const std::string& tabela) {
  auto q = c.OpenQuery(const_sql::DefinicoesColunas(c.Dialect()), {TextParam("tabela", tabela)});
  std::string out;
  if (c.Dialect() == SqlDialect::TSql) {
    EscreveJSONTable(*q, true, out);
    return out;
  }
  out += '[';
  bool primeira = true;
  while (q->Next()) {
    EscreveDefinicaoSQLite(q->AsText(0), q->IsNull(1) ? "" : q->AsText(1), primeira, out);
    primeira = false;
  }
  out += ']';
  return out;
}

}  // namespace

ResultadoLeitura ExportarTabela(TConexaoPadrao& modulo, const json::array& jsonReq) {
  const json::object& req = jsonReq.at(0).as_object();
  const double versao = JSONDecimal(Membro(req, "max_id_versao_server"));
  const std::string cnpj = JSONTexto(Membro(req, "CNPJ"));
  const std::string banco = JSONTexto(Membro(req, "Banco"));
  const std::string tabela = JSONTexto(Membro(req, "Tabela"));
  const long long quantidade = JSONInteiro(Membro(req, "QtdRegistros"));
  const bool estrutura = UpperText(JSONTexto(Membro(req, "SincronizaEstrutura"))) == "SIM";
  const std::string excecao = JSONTexto(Membro(req, "Cond_Excecao"));
  GravaLog(EscreveRespostaJSON(jsonReq), true);

  // No page asked for: nothing to send, and no query (SQLite reads LIMIT -1 as no limit).
  if (quantidade <= 0) return std::string(kRespostaVazia);
  ConexaoSincronizacao conexao(modulo);
  if (!conexao.Conecta(banco, cnpj)) return SemConexao();
  Connection& c = *conexao;
  try {
    if (!TabelaDoBanco(c, tabela)) {
      GravaLog("Tabela inválida para exportação: " + tabela);
      return Falha{};
    }
    const std::string sql = const_sql::ExportaLinhas(c.Dialect(), NomeTabela(c, tabela), quantidade,
                                                     CondicaoExcecao(c, tabela, excecao));
    std::string out = replybuffers::Take();
    if (estrutura) out += '[';
    size_t linhas = 0;
    {
      auto q = c.OpenQuery(sql, {FloatParam("versao", versao)});
      linhas = EscreveJSONTableVersao(*q, true, "ID_VERSAO", "ID_VERSAO_SERVER", out);
    }
    if (linhas == 0) return std::string(kRespostaVazia);
    GravaLog("Exportando " + std::to_string(linhas) + " registro(s) da tabela " + tabela +
             " do banco " + banco + ".");
    if (!estrutura) {
      if (DetailLinesWanted()) GravaLog(out, true);
      return out;
    }
    if (DetailLinesWanted()) GravaLog(std::string_view(out).substr(1), true);
    const std::string definicoes = Definicoes(c, tabela);
    GravaLog(definicoes, true);
    out += ',';
    out += definicoes;
    out += ']';
    return out;
  } catch (const std::exception& e) {
    GravaLog("Erro ao exportar tabela " + tabela + ":" + e.what());
    return FalhaCom({}, e);
  }
}

}  // namespace velmora::operations
