#include "methods/metodos_app.h"

#include "core/server_info.h"
#include "database/conexao_padrao.h"
#include "http/invocation.h"
#include "http/session.h"
#include "methods/facade_padrao.h"
#include "methods/method_host.h"
#include "methods/respostas.h"
#include "operations/consultas.h"

namespace velmora::methods {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::operations;
using namespace velmora::http;
using namespace velmora::database;

namespace json = boost::json;

namespace {

using P = ParamKind;

}  // namespace

std::string ChaveConexao(const TConexaoPadrao& modulo, const Invocation& call,
                         const std::string& banco) {
  if (!modulo.Chaves().ConexaoIP) return {};
  std::string ip = call.GetSession().GetData("RemoteIP");
  if (ip.empty()) ip = call.Request().RemoteIP();
  return ip + "/" + banco;
}

json::value RespondeArray(Invocation& call, std::string texto) {
  call.SetResponseCode(200);
  call.SetResponseContent(std::move(texto));
  return nullptr;
}

std::string TextoArg(const Invocation& call, size_t i) { return std::string(call.Text(i)); }

MethodHandler LeituraCatalogo(TConexaoPadrao* modulo, LeituraCatalogoApp operacao) {
  return [modulo, operacao](Invocation& call) {
    const std::string banco = TextoArg(call, 0);
    return RespondeArray(
        call, RespostaLeitura(operacao(*modulo, banco, TextoArg(call, 1), TextoArg(call, 2),
                                       ChaveConexao(*modulo, call, banco))));
  };
}

void AdicionaMetodosComuns(ServerClass& c, TConexaoPadrao* modulo) {
  c.Add("ResetarConexoes", {}, [modulo](Invocation&) -> json::value {
    const bool ok = modulo->Resetar_ConexTemp();
    return json::string(ok ? "Conexões resetadas." : "Não foi possível resetar as conexões.");
  });
  c.Add(
      "func_LoginFunc", {P::Array},
      [modulo](Invocation& call) -> json::value {
        RespostaJSON r = RespostaLogin(LoginFuncionario(*modulo, call.Array(0), ""));
        if (!r) return nullptr;
        return RespondeArray(call, std::move(*r));
      },
      kRespostaArray);
  c.Add(
      "func_GetConfiguracao", {P::Text, P::Text, P::Text},
      [modulo](Invocation& call) {
        const std::string banco = TextoArg(call, 0);
        return RespondeArray(call, RespostaLeitura(BuscarTabela(
                                       *modulo, banco, "configuracao", TextoArg(call, 1),
                                       ChaveConexao(*modulo, call, banco), TextoArg(call, 2))));
      },
      kRespostaArray);
  c.Add("func_GetProdutos", {P::Text, P::Text, P::Text}, LeituraCatalogo(modulo, BuscarProdutos),
        kRespostaArray);
  c.Add("func_GetDepartamentos", {P::Text, P::Text, P::Text},
        LeituraCatalogo(modulo, BuscarDepartamentos), kRespostaArray);
  c.Add("func_GetSubDepartamentos", {P::Text, P::Text, P::Text},
        LeituraCatalogo(modulo, BuscarSubDepartamentos), kRespostaArray);
}

ServerClass MakeAppClass(const char* nome, MethodHost& server, AdicionaMetodosApp adiciona) {
  ServerClass c = MakeFacadePadraoClass(nome, server);
  adiciona(c, &server.Conexao());
  return c;
}

ServerClass MakeAppClass(const char* nome, TConexaoPadrao& conexao, AdicionaMetodosApp adiciona) {
  ServerClass c(nome);
  adiciona(c, &conexao);
  return c;
}

}  // namespace velmora::methods
