#include "methods/forjaxx.h"

#include <boost/json.hpp>

#include "database/conexao_padrao.h"
#include "http/invocation.h"
#include "methods/metodos_app.h"
#include "methods/respostas.h"
#include "operations/producao.h"

namespace velmora::methods {

using namespace velmora::util;
using namespace velmora::operations;
using namespace velmora::http;
using namespace velmora::database;

namespace json = boost::json;

namespace {

using P = ParamKind;

// func_GetOrdensProducao / func_GetOrdensProducaoSetor: (banco, dataini, datafim, code).
MethodHandler Ordens(TConexaoPadrao* modulo, const char* filtro) {
  return [modulo, filtro](Invocation& call) {
    const std::string banco = TextoArg(call, 0);
    return RespondeArray(call, RespostaLeitura(RetornarOrdensProducao(
                                   *modulo, banco, TextoArg(call, 1), TextoArg(call, 2),
                                   ChaveConexao(*modulo, call, banco), call.Integer(3), filtro)));
  };
}

void AdicionaMetodos(ServerClass& c, TConexaoPadrao* modulo) {
  AdicionaMetodosComuns(c, modulo);
  c.Add("func_GetOrdensProducao", {P::Text, P::Text, P::Text, P::Integer},
        Ordens(modulo, "cod_func"), kRespostaArray);
  c.Add("func_GetOrdensProducaoSetor", {P::Text, P::Text, P::Text, P::Integer},
        Ordens(modulo, "cod_setor"), kRespostaArray);
  c.Add(
      "func_GetOrdensProducaoItens", {P::Text, P::Text},
      [modulo](Invocation& call) {
        const std::string banco = TextoArg(call, 0);
        return RespondeArray(
            call, RespostaLeitura(RetornarItensOrdensProducao(*modulo, banco, TextoArg(call, 1),
                                                              ChaveConexao(*modulo, call, banco))));
      },
      kRespostaArray);
  c.Add("func_PostOrdensProducao", {P::Text, P::Array}, [modulo](Invocation& call) -> json::value {
    const std::string banco = TextoArg(call, 0);
    json::array linhas = call.TakeArray(1);
    return json::string(RespostaLancamento(
        GravarOrdemProducao(*modulo, banco, linhas, ChaveConexao(*modulo, call, banco))));
  });
  c.Add(
      "func_GetProducaoPedidoProducao", {P::Text, P::Text, P::Text},
      [modulo](Invocation& call) {
        const std::string banco = TextoArg(call, 0);
        return RespondeArray(call, RespostaLeitura(RetornarProducaoPedido(
                                       *modulo, banco, TextoArg(call, 1), TextoArg(call, 2),
                                       ChaveConexao(*modulo, call, banco))));
      },
      kRespostaArray);
  c.Add("func_LancaProducaoQtde", {P::Text, P::Array}, [modulo](Invocation& call) -> json::value {
    const std::string banco = TextoArg(call, 0);
    json::array linhas = call.TakeArray(1);
    return json::string(RespostaLancamento(
        LancarQuantidadeProduzida(*modulo, banco, linhas, ChaveConexao(*modulo, call, banco))));
  });
  c.Add("func_CancelaProducaoQtde", {P::Text, P::Text}, [modulo](Invocation& call) -> json::value {
    const std::string banco = TextoArg(call, 0);
    return json::string(RespostaLancamento(CancelarQuantidadeProduzida(
        *modulo, banco, TextoArg(call, 1), ChaveConexao(*modulo, call, banco))));
  });
}

}  // namespace

ServerClass MakeTForjaxxClass(MethodHost& server) {
  return MakeAppClass("TForjaxx", server, AdicionaMetodos);
}

ServerClass MakeTForjaxxClass(TConexaoPadrao& conexao) {
  return MakeAppClass("TForjaxx", conexao, AdicionaMetodos);
}

}  // namespace velmora::methods
