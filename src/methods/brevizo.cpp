#include "methods/brevizo.h"

#include <boost/json.hpp>

#include "core/server_info.h"
#include "database/conexao_padrao.h"
#include "http/invocation.h"
#include "methods/tirsa.h"
#include "operations/consultas.h"
#include "operations/requisicoes.h"

namespace json = boost::json;

namespace {

using P = ParamKind;

std::string Texto(const Invocation& call, size_t i) { return std::string(call.Text(i)); }

std::string SelectOuTudo(std::string select) { return select.empty() ? "*" : select; }

// The app's condition restricted to active rows.
std::string SoAtivos(const std::string& filtro) {
  return filtro.empty() ? "chk_ativo = 'T' " : "chk_ativo = 'T' and " + filtro;
}

// A requisition read with (banco, filtro).
using Leitura = std::string (*)(TConexaoPadrao&, const std::string&, const std::string&,
                                const std::string&);
MethodHandler LeituraRequisicao(TConexaoPadrao* modulo, Leitura operacao) {
  return [modulo, operacao](Invocation& call) {
    const std::string banco = Texto(call, 0);
    return RespondeArray(call, operacao(*modulo, banco, Texto(call, 1), ChaveConexao(call, banco)));
  };
}

// A posting with (banco, JsonReq) answering a text.
using Postagem = std::string (*)(TConexaoPadrao&, const std::string&, json::array&,
                                 const std::string&);
MethodHandler PostagemRequisicao(TConexaoPadrao* modulo, Postagem operacao) {
  return [modulo, operacao](Invocation& call) -> json::value {
    const std::string banco = Texto(call, 0);
    json::array linhas = call.TakeArray(1);
    return json::string(operacao(*modulo, banco, linhas, ChaveConexao(call, banco)));
  };
}

void AdicionaMetodos(ServerClass& c, TConexaoPadrao* modulo) {
  c.Add("ResetarConexoes", {}, [](Invocation&) -> json::value {
    const bool ok = ServerInfo.Conexao && ServerInfo.Conexao->Resetar_ConexTemp();
    return json::string(ok ? "Conexões resetadas." : "Não foi possível resetar as conexões.");
  });
  c.Add("func_LoginFunc", {P::Text, P::Array}, [modulo](Invocation& call) -> json::value {
    // The key names the database the login runs on (the one inside jaReq), not `banco`: a slot
    // kept for the caller must not serve one key on two databases.
    const json::array& jaReq = call.Array(1);
    RespostaJSON r =
        LoginFuncionario(*modulo, jaReq, ChaveConexao(call, BancoLoginFuncionario(jaReq)));
    if (!r) return nullptr;
    return RespondeArray(call, std::move(*r));
  });
  c.Add("func_GetProdutos", {P::Text, P::Text, P::Text}, [modulo](Invocation& call) {
    const std::string banco = Texto(call, 0);
    return RespondeArray(call, BuscarProdutos(*modulo, banco, SelectOuTudo(Texto(call, 1)),
                                              SoAtivos(Texto(call, 2)), ChaveConexao(call, banco)));
  });
  c.Add("func_GetFornecedores", {P::Text, P::Text, P::Text}, [modulo](Invocation& call) {
    const std::string banco = Texto(call, 0);
    return RespondeArray(call, BuscarFornecedores(*modulo, banco, SelectOuTudo(Texto(call, 1)),
                                                  Texto(call, 2), ChaveConexao(call, banco)));
  });
  c.Add("func_GetTipoEstoque", {P::Text, P::Text, P::Text}, [modulo](Invocation& call) {
    const std::string banco = Texto(call, 0);
    return RespondeArray(call, BuscarTabela(*modulo, banco, "est_tipo", SelectOuTudo(Texto(call, 1)),
                                            ChaveConexao(call, banco), SoAtivos(Texto(call, 2))));
  });
  c.Add("func_RetornaQtdeRequisicoesStatus", {P::Text, P::Text},
        LeituraRequisicao(modulo, RetornarQtdeRequisicoesStatus));
  c.Add("func_RetornaQtdeRequisicoesItens", {P::Text, P::Text},
        LeituraRequisicao(modulo, RetornarQtdeRequisicoesItens));
  c.Add("func_PostRequisicao", {P::Text, P::Array}, PostagemRequisicao(modulo, GravarRequisicao));
  c.Add("func_GetRequisicaoNota", {P::Text, P::Text},
        LeituraRequisicao(modulo, BuscarRequisicoes));
  c.Add("func_GetRequisicaoItens", {P::Text, P::Text},
        LeituraRequisicao(modulo, BuscarItensRequisitados));
  c.Add("func_PostSeparacao", {P::Text, P::Array}, PostagemRequisicao(modulo, GravarSeparacao));
  c.Add("func_GetSeparacao", {P::Text, P::Text}, LeituraRequisicao(modulo, BuscarItensSeparados));
  // The quotation and purchase-order methods of the class come with their operations.
}

}  // namespace

ServerClass MakeTBrevizoClass(MethodHost& server) {
  return MakeAppClass("TBrevizo", server, AdicionaMetodos);
}

ServerClass MakeTBrevizoClass(TConexaoPadrao& conexao) {
  return MakeAppClass("TBrevizo", conexao, AdicionaMetodos);
}
