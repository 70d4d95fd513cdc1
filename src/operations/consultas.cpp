#include "operations/consultas.h"

#include <exception>
#include <stdexcept>

#include "database/conexao_padrao.h"
#include "database/json_table.h"
#include "database/sql_dialect.h"
#include "logging/log.h"
#include "operations/const_sql.h"
#include "util/json_reply.h"
#include "util/json_rows.h"
#include "util/json_values.h"
#include "util/text.h"

namespace velmora::operations {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

namespace json = boost::json;

namespace {

std::string Membro(const json::object& o, std::string_view nome) {
  return JSONValor(TipoValor::tvTexto, BuscaValor(o, nome)).texto;
}

// Exact member name, as the stock-position parameter objects are read.
const json::value* MembroExato(const json::object& o, std::string_view nome) {
  auto it = o.find(nome);
  return it == o.end() ? nullptr : &it->value();
}

// The app's column list as the statement takes it: on SQLite its plain column references get
// the member names SQL Server would answer.
std::string AppColumnList(const std::string& select, SqlDialect dialect) {
  return dialect == SqlDialect::SQLite ? sql_dialect::AliasPlainColumns(select) : select;
}

// Raises `falha` (when there is one) with `prefixo` before its reason, as RelancaComPrefixo.
void RelancaFalha(const std::string& prefixo, const std::exception_ptr& falha) {
  if (!falha) return;
  try {
    std::rethrow_exception(falha);
  } catch (const std::exception& e) {
    RelancaComPrefixo(prefixo, e);
  }
}

}  // namespace

std::string BancoLoginFuncionario(const json::array& jaReq) {
  if (jaReq.empty() || !jaReq[0].is_object()) return {};
  const json::object& o = jaReq[0].get_object();
  std::string banco = Membro(o, "banco");
  return banco.empty() ? Membro(o, "cnpj") : banco;
}

Resultado<json::array> LoginFuncionario(TConexaoPadrao& modulo, const json::array& jaReq,
                                        const std::string& key) {
  const std::string banco = BancoLoginFuncionario(jaReq);
  std::string codFunc, senha;
  if (!jaReq.empty() && jaReq[0].is_object()) {
    const json::object& o = jaReq[0].get_object();
    codFunc = Membro(o, "cod_func");
    senha = Membro(o, "senha");
  }

  ConexaoOperacao conexao(modulo, banco, key);
  if (!conexao.Conectada()) return SemConexao();
  try {
    json::array linhas = conexao.Modulo().GerarJSONTable(
        const_sql::LoginFuncionario(conexao->Dialect()), true, conexao.get(),
        {TextParam("cod_func", codFunc), TextParam("senha", senha)});
    // Of the credential row every column is answered but the password itself.
    for (json::value& linha : linhas)
      if (linha.is_object()) RetiraPar(linha.get_object(), "senha");
    return linhas;
  } catch (const std::exception& e) {
    Falha falha = FalhaDe("Erro ao procurar credenciais no banco: ", e);
    GravaLog(falha.motivo);
    return falha;
  }
}

ResultadoLeitura BuscarTabela(TConexaoPadrao& modulo, const std::string& banco,
                              const std::string& tabela, const std::string& select,
                              const std::string& key, const std::string& filtro) {
  ConexaoOperacao conexao(modulo, banco, key);
  if (!conexao.Conectada()) return SemConexao();
  const std::string sql = MontaSQLTabela(tabela, select, filtro, conexao->Dialect());
  try {
    return conexao.Modulo().GerarJSONTableTexto(sql, true, conexao.get());
  } catch (const std::exception& e) {
    // Answered as [], the reason only in the log.
    GravaLog("Erro ao buscar " + tabela + ": " + e.what());
    return FalhaCom({}, e);
  }
}

std::string MontaSQLTabela(const std::string& tabela, const std::string& select,
                           const std::string& filtro, SqlDialect dialect) {
  std::string sql = "SELECT " + AppColumnList(select, dialect) + " FROM " + tabela;
  if (!filtro.empty()) sql += " WHERE " + filtro;
  return sql;
}

std::string MontaSQLRegistros(const std::string& base, const std::string& select,
                              const std::string& filtro, SqlDialect dialect) {
  std::string sql = base;
  if (!select.empty()) {
    const size_t p = sql.find('*');
    if (p != std::string::npos) sql.replace(p, 1, AppColumnList(select, dialect));
  }
  if (!filtro.empty())
    sql += (sql.find("WHERE ") != std::string::npos ? " AND " : " WHERE ") + filtro;
  return sql;
}

ResultadoLeitura BuscarRegistros(TConexaoPadrao& modulo, const std::string& base,
                                 const std::string& banco, const std::string& select,
                                 const std::string& key, const std::string& filtro) {
  return LeituraComErro(modulo, banco, key, "Erro ao buscar registros: ", [&](SqlDialect dialect) {
    return MontaSQLRegistros(base, select, filtro, dialect);
  });
}

#define VELMORA_LEITURA(Nome, Base)                                           \
  ResultadoLeitura Nome(TConexaoPadrao& modulo, const std::string& banco,     \
                        const std::string& select, const std::string& filtro, \
                        const std::string& key) {                             \
    return BuscarRegistros(modulo, Base, banco, select, key, filtro);         \
  }
VELMORA_LEITURA(BuscarProdutos, const_sql::kBuscarProdutos)
VELMORA_LEITURA(BuscarFornecedores, const_sql::kBuscarFornecedores)
VELMORA_LEITURA(BuscarDepartamentos, const_sql::kBuscarDepartamentos)
VELMORA_LEITURA(BuscarSubDepartamentos, const_sql::kBuscarSubDepartamentos)
VELMORA_LEITURA(BuscarTiposEstoque, const_sql::kBuscarTiposEstoque)
VELMORA_LEITURA(BuscarTiposMovimentacao, const_sql::kBuscarTiposMovimentacao)
VELMORA_LEITURA(BuscarTiposMovimentacaoSaida, const_sql::kBuscarTiposMovimentacaoSaida)
VELMORA_LEITURA(BuscarTiposPerda, const_sql::kBuscarTiposPerda)
VELMORA_LEITURA(BuscarBarrasVinculadas, const_sql::kBuscarBarrasVinculadas)
#undef VELMORA_LEITURA

std::string ConsultarEstoque(const std::string& condicao, Connection& conexao,
                             const Params& params) {
  try {
    return TextoJSONTable(conexao, const_sql::ConsultarEstoque(conexao.Dialect(), condicao), false,
                          params);
  } catch (const std::exception& e) {
    RelancaComPrefixo("Erro ao consultar o estoque: ", e);
  }
}

std::string ConsultarEstoqueDetalhado(const std::string& primeiro, const std::string& ultimo,
                                      Connection& conexao) {
  try {
    long long ini = 0, fin = 0;
    LeInteiro(primeiro, ini);
    LeInteiro(ultimo, fin);
    return TextoJSONTable(conexao,
                          sql_dialect::PosicaoEstoqueProd(conexao.Dialect(), static_cast<int>(ini),
                                                          static_cast<int>(fin)),
                          false);
  } catch (const std::exception& e) {
    RelancaComPrefixo("Erro ao consultar o estoque detalhado: ", e);
  }
}

ResultadoLeitura ConsultarProdutoEstoque(TConexaoPadrao& modulo, const json::object& parametros,
                                         const std::string& key) {
  std::string resposta = kRespostaVazia;
  std::exception_ptr falha;  // a failure with a reason, raised once the slot is free
  {
    const std::string codProd = JSONTexto(MembroExato(parametros, "cod_prod"));
    const std::string filtro = JSONTexto(MembroExato(parametros, "filtro"));
    std::string banco = JSONTexto(MembroExato(parametros, "banco"));
    const std::string cnpj = SoNumeros(JSONTexto(MembroExato(parametros, "cnpj")));
    if (!cnpj.empty()) banco = cnpj;
    GravaLog("Consultando produto: " + json::serialize(parametros), true);

    ConexaoOperacao conexao(modulo, banco, key);
    if (!conexao.Conectada()) return SemConexao();
    try {
      if (!codProd.empty())
        resposta =
            ConsultarEstoque("cod_prod = :cod_prod", *conexao, {TextParam("cod_prod", codProd)});
      else if (!filtro.empty())
        resposta = ConsultarEstoque(filtro, *conexao);
    } catch (const std::exception& e) {
      if (*e.what()) falha = std::current_exception();
    }
  }  // the slot is released before the error goes on
  RelancaFalha("Erro ao consultar produto: ", falha);
  return resposta;
}

ResultadoLeitura ConsultarProdutoEstoqueDetalhado(TConexaoPadrao& modulo,
                                                  const json::object& parametros,
                                                  const std::string& key) {
  std::string resposta = kRespostaVazia;
  std::exception_ptr falha;  // a failure with a reason, raised once the slot is free
  {
    std::string banco = JSONTexto(MembroExato(parametros, "banco"));
    const std::string cnpj = SoNumeros(JSONTexto(MembroExato(parametros, "cnpj")));
    if (!cnpj.empty()) banco = cnpj;
    const int32_t ini = JSONInteiro(MembroExato(parametros, "cod_prod_ini"));
    const int32_t fin = JSONInteiro(MembroExato(parametros, "cod_prod_fin"));

    ConexaoOperacao conexao(modulo, banco, key);
    if (!conexao.Conectada()) return SemConexao();
    try {
      resposta = ConsultarEstoqueDetalhado(std::to_string(ini), std::to_string(fin), *conexao);
    } catch (const std::exception& e) {
      if (*e.what()) falha = std::current_exception();
    }
  }
  RelancaFalha("Erro ao consultar produto detalhado: ", falha);
  return resposta;
}

ResultadoLeitura ConsultarPosicaoEstoque(TConexaoPadrao& modulo, const std::string& banco,
                                         const std::string& filtro, const std::string& key) {
  json::object parametros;
  parametros["banco"] = banco;
  parametros["filtro"] = filtro;
  try {
    return ConsultarProdutoEstoque(modulo, parametros, key);
  } catch (const std::exception& e) {
    Falha falha = FalhaDe("Erro ao realizar consulta de estoque: ", e);
    GravaLog(falha.motivo);
    return falha;
  }
}

ResultadoLeitura ConsultarPosicaoEstoqueDetalhado(TConexaoPadrao& modulo, const std::string& banco,
                                                  const std::string& codProdIni,
                                                  const std::string& codProdFin,
                                                  const std::string& key) {
  json::object parametros;
  parametros["banco"] = banco;
  parametros["cod_prod_ini"] = codProdIni;
  parametros["cod_prod_fin"] = codProdFin;
  try {
    return ConsultarProdutoEstoqueDetalhado(modulo, parametros, key);
  } catch (const std::exception& e) {
    Falha falha = FalhaDe("Erro ao realizar consulta detalhada de estoque: ", e);
    GravaLog(falha.motivo);
    return falha;
  }
}

}  // namespace velmora::operations
