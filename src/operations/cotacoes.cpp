#include "operations/cotacoes.h"

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "database/conexao_padrao.h"
#include "logging/log.h"
#include "operations/const_sql_cotacao.h"
#include "operations/linhas_lancamento.h"
#include "util/json_rows.h"
#include "util/json_values.h"
#include "util/text.h"

namespace velmora::operations {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

namespace json = boost::json;
using linhas_lancamento::Linha;

namespace {

// ---- Reads ----

// "10, 20,30" -> {10, 20, 30}; throws the reason when the list is empty or an element is not a
// whole number.
std::vector<long long> CodigosProduto(const std::string& lista) {
  constexpr std::string_view kBrancos = " \t\r\n";
  if (Trim(lista, kBrancos).empty())
    throw std::runtime_error("nenhum código de produto informado.");
  std::vector<long long> codigos;
  for (size_t inicio = 0;;) {
    const size_t fim = lista.find(',', inicio);
    const std::string_view parte =
        Trim(std::string_view(lista).substr(inicio, fim == std::string::npos ? fim : fim - inicio),
             kBrancos);
    long long codigo = 0;
    if (!LeInteiro(parte, codigo))
      throw std::runtime_error(
          "a lista de produtos deve ter códigos numéricos separados por vírgula: " + lista);
    codigos.push_back(codigo);
    if (fim == std::string::npos) break;
    inicio = fim + 1;
  }
  return codigos;
}

// ---- Postings ----

constexpr const char* kVerLog = " Por favor, olhar o erro do SQL Server no log do servidor.";

// Every element of the posting must be a row object.
void ConfereLinhas(json::array& linhas) {
  for (size_t i = 0; i < linhas.size(); ++i) Linha(linhas, i);
}

// Runs a posting on its own slot: what `grava` answers, SemConexao without a connection, the
// prefix and the reason (logged) on failure.
template <typename F>
auto Postagem(TConexaoPadrao& modulo, const std::string& banco, const std::string& key,
              const char* prefixo, F&& grava)
    -> Resultado<decltype(grava(std::declval<Connection&>()))> {
  ConexaoOperacao conexao(modulo, banco, key);
  if (!conexao.Conectada()) return SemConexao();
  try {
    return grava(*conexao);
  } catch (const std::exception& e) {
    Falha falha = FalhaDe(prefixo, e);
    GravaLog(falha.motivo);
    return falha;
  }
}

Resultado<> Upsert(TConexaoPadrao& modulo, const std::string& banco, json::array& linhas,
                   const std::string& key, const char* tabela,
                   const std::vector<std::string>& chaves, const char* prefixo) {
  return Postagem(modulo, banco, key, prefixo, [&](Connection& c) {
    ConfereLinhas(linhas);
    std::vector<std::string> sql;
    GerarSQLUpsert(linhas, tabela, chaves, {}, sql, ColunasExpressao::Nenhuma(), c.Destino());
    TransactionScope transacao(c);
    ExecutaLotePostagem(modulo, c, sql);
    transacao.Commit();
    return Feito{};
  });
}

// Element i of the posting: a row array, or none when missing or null.
json::array* Parte(json::array& req, size_t i) {
  if (req.size() <= i || req[i].is_null()) return nullptr;
  if (!req[i].is_array())
    throw std::runtime_error("O elemento " + std::to_string(i) +
                             " da cotação não é uma lista de linhas.");
  return &req[i].get_array();
}

int64_t CodCotacaoPorHash(Connection& c, const std::string& hash) {
  auto q =
      c.OpenQuery(const_sql::CodCotacaoPorHash(c.Dialect()), {TextParam("hash_cotacao", hash)});
  return q->Next() && !q->IsNull(0) ? q->AsInt64(0) : 0;
}

int64_t GravaCotacao(TConexaoPadrao& modulo, Connection& c, json::array& req) {
  const DestinoSQL dialect = c.Destino();
  json::array* notas = Parte(req, 0);
  json::array* itens = Parte(req, 1);
  if (notas) ConfereLinhas(*notas);
  if (itens) ConfereLinhas(*itens);
  TransactionScope transacao(c);
  int64_t id = 0;

  if (notas && !notas->empty()) {
    json::object& nota = notas->at(0).get_object();
    const int32_t codigo = JSONInteiro(BuscaValor(nota, "COD_COTACAO"));
    const std::string hash = JSONTexto(BuscaValor(nota, "HASH_COTACAO"));
    std::vector<std::string> sql;
    if (codigo > 0) {
      GerarSQLUpdate(*notas, "COTACAO_NOTA", {"COD_COTACAO"}, {}, sql, ColunasExpressao::Nenhuma(),
                     dialect);
      ExecutaLotePostagem(modulo, c, sql, std::string("Falha ao atualizar cotação.") + kVerLog);
    } else if (hash.empty()) {
      throw std::runtime_error("Falha ao gravar cotação. Nenhum hash informado.");
    } else {
      // The database assigns the ID: a member that names none (0, empty) must not be written.
      if (BuscaValor(nota, "COD_COTACAO")) RetiraPar(nota, "COD_COTACAO");
      GerarSQLInsert(*notas, "COTACAO_NOTA", {"COD_COTACAO"}, sql, ColunasExpressao::Nenhuma(),
                     dialect);
      ExecutaLotePostagem(modulo, c, sql, std::string("Falha ao gravar cotação.") + kVerLog);
      id = CodCotacaoPorHash(c, hash);
      if (id <= 0)
        throw std::runtime_error("Falha ao gravar cotação. Cotação gravada não encontrada.");
    }
  }

  if (itens && !itens->empty()) {
    if (id > 0) AdicionaCampo(*itens, "cod_cotacao", std::to_string(id));
    for (const json::value& item : *itens)
      if (JSONInteiro(BuscaValor(item.get_object(), "COD_COTACAO")) == 0)
        throw std::runtime_error(
            "Falha ao gravar itens. Um ou mais itens estão sem identificação da cotação.");
    if (id == 0) id = JSONInteiro(BuscaValor((*itens)[0].get_object(), "COD_COTACAO"));
    std::vector<std::string> sql;
    GerarSQLUpsert(*itens, "COTACAO_ITEM", {"COD_COTACAO_ITEM"}, {"COD_COTACAO"}, sql,
                   ColunasExpressao::Nenhuma(), dialect);
    ExecutaLotePostagem(modulo, c, sql, std::string("Falha ao gravar itens.") + kVerLog);
  }
  transacao.Commit();
  return id;
}

Feito GravaPedidoCompra(TConexaoPadrao& modulo, Connection& c, json::array& linhas) {
  ConfereLinhas(linhas);
  TransactionScope transacao(c);
  // From the draw to the commit: another order must not draw the same number meanwhile, or the
  // upsert by NUM_PED and COD_PROD would merge the two orders' lines.
  auto numeracao = TravaNumeracao(c, "PEDIDO_COMPRA");
  int64_t numero = 0;
  {
    auto q = c.OpenQuery(const_sql::ProximoPedidoCompra(c.Dialect()));
    if (q->Next() && !q->IsNull(0)) numero = q->AsInt64(0);
  }
  if (numero <= 0) throw std::runtime_error("Falha ao obter o número do pedido de compra.");
  AdicionaCampo(linhas, "COD_LOJA", "1");
  AdicionaCampo(linhas, "NUM_PED", std::to_string(numero));
  std::vector<std::string> sql;
  GerarSQLUpsert(linhas, "PEDIDO_COMPRA", {"NUM_PED", "COD_PROD"}, {}, sql,
                 ColunasExpressao::Nenhuma(), c.Destino());
  ExecutaLotePostagem(modulo, c, sql);
  transacao.Commit();
  return {};
}

}  // namespace

ResultadoLeitura BuscarCotacaoMarca(TConexaoPadrao& modulo, const std::string& banco,
                                    const std::string& filtro, const std::string& key) {
  return LeituraFiltroComErro(modulo, banco, filtro, key, const_sql::BuscarCotacaoMarca,
                              "Erro ao buscar COTACAO_MARCA: ");
}

ResultadoLeitura BuscarCotacaoProdutoInfo(TConexaoPadrao& modulo, const std::string& banco,
                                          const std::string& filtro, const std::string& key) {
  return LeituraFiltroComErro(modulo, banco, filtro, key, const_sql::BuscarCotacaoProdutoInfo,
                              "Erro ao buscar COTACAO_PRODUTO_INFO: ");
}

ResultadoLeitura BuscarCotacaoNota(TConexaoPadrao& modulo, const std::string& banco,
                                   const std::string& filtro, const std::string& key) {
  return LeituraFiltroComErro(modulo, banco, filtro, key, const_sql::BuscarCotacaoNota,
                              "Erro ao buscar COTACAO_NOTA: ");
}

ResultadoLeitura BuscarCotacaoItem(TConexaoPadrao& modulo, const std::string& banco,
                                   const std::string& filtro, const std::string& key) {
  return LeituraFiltroComErro(modulo, banco, filtro, key, const_sql::BuscarCotacaoItem,
                              "Erro ao buscar COTACAO_ITEM: ");
}

ResultadoLeitura BuscarCotacaoItemMarca(TConexaoPadrao& modulo, const std::string& banco,
                                        const std::string& filtro, const std::string& key) {
  return LeituraFiltroComErro(modulo, banco, filtro, key, const_sql::BuscarCotacaoItemMarca,
                              "Erro ao buscar COTACAO_ITEM_MARCA: ");
}

ResultadoLeitura BuscarCotacaoItemForn(TConexaoPadrao& modulo, const std::string& banco,
                                       const std::string& filtro, const std::string& key) {
  return LeituraFiltroComErro(modulo, banco, filtro, key, const_sql::BuscarCotacaoItemForn,
                              "Erro ao buscar COTACAO_ITEM_FORNECEDOR: ");
}

Resultado<> GravarCotacaoMarca(TConexaoPadrao& modulo, const std::string& banco,
                               json::array& jsonReq, const std::string& key) {
  return Upsert(modulo, banco, jsonReq, key, "COTACAO_MARCA", {"COD_MARCA"},
                "Erro ao gravar COTACAO_MARCA: ");
}

Resultado<> GravarCotacaoProdutoInfo(TConexaoPadrao& modulo, const std::string& banco,
                                     json::array& jsonReq, const std::string& key) {
  return Upsert(modulo, banco, jsonReq, key, "COTACAO_PRODUTO_INFO", {"COD_PROD"},
                "Erro ao gravar COTACAO_PRODUTO_INFO: ");
}

Resultado<> GravarCotacaoItemMarca(TConexaoPadrao& modulo, const std::string& banco,
                                   json::array& jsonReq, const std::string& key) {
  return Upsert(modulo, banco, jsonReq, key, "COTACAO_ITEM_MARCA",
                {"COD_COTACAO_ITEM", "COD_MARCA"}, "Erro ao gravar COTACAO_ITEM_MARCA: ");
}

Resultado<> GravarCotacaoItemForn(TConexaoPadrao& modulo, const std::string& banco,
                                  json::array& jsonReq, const std::string& key) {
  return Upsert(modulo, banco, jsonReq, key, "COTACAO_ITEM_FORNECEDOR",
                {"COD_COTACAO_ITEM", "COD_FORN"}, "Erro ao gravar COTACAO_ITEM_FORNECEDOR: ");
}

Resultado<int64_t> GravarCotacao(TConexaoPadrao& modulo, const std::string& banco,
                                 json::array& jsonReq, const std::string& key) {
  return Postagem(modulo, banco, key, "Erro ao gravar cotação: ", [&](Connection& c) {
    return GravaCotacao(modulo, c, jsonReq);
  });
}

ResultadoLeitura UltimosFornecedoresProduto(TConexaoPadrao& modulo, const std::string& banco,
                                            const std::string& codProd, int intervaloData,
                                            const std::string& key) {
  constexpr const char* kPrefixo = "Erro ao buscar Ultimos Fornecedores: ";
  const int dias = intervaloData > 0 ? intervaloData : 90;
  return LeituraComErro(modulo, banco, key, kPrefixo, [&](SqlDialect dialect) {
    return const_sql::UltimosFornecedoresProduto(dialect, CodigosProduto(codProd), dias);
  });
}

ResultadoLeitura BuscarProdutosAbaixoEstoqueIdeal(TConexaoPadrao& modulo, const std::string& banco,
                                                  const std::string& codForn, int intervaloData,
                                                  const std::string& key) {
  return LeituraComErro(modulo, banco, key, "Erro ao buscar Produtos Abaixo do Estoque Ideal: ",
                        [&](SqlDialect dialect) {
                          return const_sql::ProdutosAbaixoEstoqueIdeal(dialect, intervaloData);
                        },
                        {TextParam("cod_forn", codForn)});
}

Resultado<> GravarPedidoCompra(TConexaoPadrao& modulo, const std::string& banco,
                               json::array& jsonReq, const std::string& key) {
  return Postagem(modulo, banco, key, "Erro ao gravar PEDIDO_COMPRA: ", [&](Connection& c) {
    return GravaPedidoCompra(modulo, c, jsonReq);
  });
}

}  // namespace velmora::operations
