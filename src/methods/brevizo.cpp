#include "methods/brevizo.h"

#include <boost/json.hpp>

#include "core/server_info.h"
#include "database/conexao_padrao.h"
#include "http/invocation.h"
#include "methods/respostas.h"
#include "methods/tirsa.h"
#include "operations/consultas.h"
#include "operations/cotacoes.h"
#include "operations/requisicoes.h"

namespace velmora::methods {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::operations;
using namespace velmora::http;
using namespace velmora::database;

namespace json = boost::json;

namespace {

using P = ParamKind;

std::string Texto(const Invocation& call, size_t i) { return std::string(call.Text(i)); }

std::string SelectOuTudo(std::string select) { return select.empty() ? "*" : select; }

// The app's condition restricted to active rows.
std::string SoAtivos(const std::string& filtro) {
  return filtro.empty() ? "chk_ativo = 'T' " : "chk_ativo = 'T' and " + filtro;
}

// A read with (banco, filtro).
using Leitura = ResultadoLeitura (*)(TConexaoPadrao&, const std::string&, const std::string&,
                                     const std::string&);
MethodHandler LeituraFiltro(TConexaoPadrao* modulo, Leitura operacao) {
  return [modulo, operacao](Invocation& call) {
    const std::string banco = Texto(call, 0);
    return RespondeArray(call, RespostaLeitura(operacao(*modulo, banco, Texto(call, 1),
                                                        ChaveConexao(*modulo, call, banco))));
  };
}

// A posting with (banco, JsonReq), answered as the text of its result.
template <typename T>
using Postagem = Resultado<T> (*)(TConexaoPadrao&, const std::string&, json::array&,
                                  const std::string&);
template <typename T>
MethodHandler PostagemTexto(TConexaoPadrao* modulo, Postagem<T> operacao) {
  return [modulo, operacao](Invocation& call) -> json::value {
    const std::string banco = Texto(call, 0);
    json::array linhas = call.TakeArray(1);
    return json::string(
        RespostaLancamento(operacao(*modulo, banco, linhas, ChaveConexao(*modulo, call, banco))));
  };
}

void AdicionaMetodos(ServerClass& c, TConexaoPadrao* modulo) {
  c.Add("ResetarConexoes", {}, [modulo](Invocation&) -> json::value {
    const bool ok = modulo->Resetar_ConexTemp();
    return json::string(ok ? "Conexões resetadas." : "Não foi possível resetar as conexões.");
  });
  c.Add(
      "func_LoginFunc", {P::Text, P::Array},
      [modulo](Invocation& call) -> json::value {
        // The key names the database the login runs on (the one inside jaReq), not `banco`: a slot
        // kept for the caller must not serve one key on two databases.
        const json::array& jaReq = call.Array(1);
        RespostaJSON r = RespostaLogin(LoginFuncionario(
            *modulo, jaReq, ChaveConexao(*modulo, call, BancoLoginFuncionario(jaReq))));
        if (!r) return nullptr;
        return RespondeArray(call, std::move(*r));
      },
      kRespostaArray);
  c.Add(
      "func_GetProdutos", {P::Text, P::Text, P::Text},
      [modulo](Invocation& call) {
        const std::string banco = Texto(call, 0);
        return RespondeArray(
            call, RespostaLeitura(BuscarProdutos(*modulo, banco, SelectOuTudo(Texto(call, 1)),
                                                 SoAtivos(Texto(call, 2)),
                                                 ChaveConexao(*modulo, call, banco))));
      },
      kRespostaArray);
  c.Add(
      "func_GetFornecedores", {P::Text, P::Text, P::Text},
      [modulo](Invocation& call) {
        const std::string banco = Texto(call, 0);
        return RespondeArray(call, RespostaLeitura(BuscarFornecedores(
                                       *modulo, banco, SelectOuTudo(Texto(call, 1)), Texto(call, 2),
                                       ChaveConexao(*modulo, call, banco))));
      },
      kRespostaArray);
  c.Add(
      "func_GetTipoEstoque", {P::Text, P::Text, P::Text},
      [modulo](Invocation& call) {
        const std::string banco = Texto(call, 0);
        return RespondeArray(
            call, RespostaLeitura(
                      BuscarTabela(*modulo, banco, "est_tipo", SelectOuTudo(Texto(call, 1)),
                                   ChaveConexao(*modulo, call, banco), SoAtivos(Texto(call, 2)))));
      },
      kRespostaArray);
  c.Add("func_RetornaQtdeRequisicoesStatus", {P::Text, P::Text},
        LeituraFiltro(modulo, RetornarQtdeRequisicoesStatus), kRespostaArray);
  c.Add("func_RetornaQtdeRequisicoesItens", {P::Text, P::Text},
        LeituraFiltro(modulo, RetornarQtdeRequisicoesItens), kRespostaArray);
  c.Add("func_PostRequisicao", {P::Text, P::Array}, PostagemTexto(modulo, GravarRequisicao));
  c.Add("func_GetRequisicaoNota", {P::Text, P::Text}, LeituraFiltro(modulo, BuscarRequisicoes),
        kRespostaArray);
  c.Add("func_GetRequisicaoItens", {P::Text, P::Text},
        LeituraFiltro(modulo, BuscarItensRequisitados), kRespostaArray);
  c.Add("func_PostSeparacao", {P::Text, P::Array}, PostagemTexto(modulo, GravarSeparacao));
  c.Add("func_GetSeparacao", {P::Text, P::Text}, LeituraFiltro(modulo, BuscarItensSeparados),
        kRespostaArray);
  c.Add("func_GetCotacaoMarca", {P::Text, P::Text}, LeituraFiltro(modulo, BuscarCotacaoMarca),
        kRespostaArray);
  c.Add("func_GetCotacaoProdutoInfo", {P::Text, P::Text},
        LeituraFiltro(modulo, BuscarCotacaoProdutoInfo), kRespostaArray);
  c.Add("func_GetCotacaoNota", {P::Text, P::Text}, LeituraFiltro(modulo, BuscarCotacaoNota),
        kRespostaArray);
  c.Add("func_GetCotacaoItem", {P::Text, P::Text}, LeituraFiltro(modulo, BuscarCotacaoItem),
        kRespostaArray);
  c.Add("func_GetCotacaoItemMarca", {P::Text, P::Text},
        LeituraFiltro(modulo, BuscarCotacaoItemMarca), kRespostaArray);
  c.Add("func_GetCotacaoItemForn", {P::Text, P::Text}, LeituraFiltro(modulo, BuscarCotacaoItemForn),
        kRespostaArray);
  c.Add("func_PostCotacaoMarca", {P::Text, P::Array}, PostagemTexto(modulo, GravarCotacaoMarca));
  c.Add("func_PostCotacaoProdutoInfo", {P::Text, P::Array},
        PostagemTexto(modulo, GravarCotacaoProdutoInfo));
  c.Add("func_PostCotacao", {P::Text, P::Array}, PostagemTexto(modulo, GravarCotacao));
  c.Add("func_PostCotacaoItemMarca", {P::Text, P::Array},
        PostagemTexto(modulo, GravarCotacaoItemMarca));
  c.Add("func_PostCotacaoItemForn", {P::Text, P::Array},
        PostagemTexto(modulo, GravarCotacaoItemForn));
  // intervalo_data is a whole number of days, parsed by the transport (anything else is a 400).
  c.Add(
      "func_UltimosFornecedoresProd", {P::Text, P::Text, P::Integer},
      [modulo](Invocation& call) {
        const std::string banco = Texto(call, 0);
        return RespondeArray(call, RespostaLeitura(UltimosFornecedoresProduto(
                                       *modulo, banco, Texto(call, 1), call.Integer(2),
                                       ChaveConexao(*modulo, call, banco))));
      },
      kRespostaArray);
  c.Add(
      "func_ProdutosAbaixoEstoqueIdeal", {P::Text, P::Text, P::Integer},
      [modulo](Invocation& call) {
        const std::string banco = Texto(call, 0);
        return RespondeArray(call, RespostaLeitura(BuscarProdutosAbaixoEstoqueIdeal(
                                       *modulo, banco, Texto(call, 1), call.Integer(2),
                                       ChaveConexao(*modulo, call, banco))));
      },
      kRespostaArray);
  c.Add("func_PostPedidoCompra", {P::Text, P::Array}, PostagemTexto(modulo, GravarPedidoCompra));
}

}  // namespace

ServerClass MakeTBrevizoClass(MethodHost& server) {
  return MakeAppClass("TBrevizo", server, AdicionaMetodos);
}

ServerClass MakeTBrevizoClass(TConexaoPadrao& conexao) {
  return MakeAppClass("TBrevizo", conexao, AdicionaMetodos);
}

}  // namespace velmora::methods
