#include "methods/tirsa.h"

#include <boost/json.hpp>

#include "core/server_info.h"
#include "database/conexao_padrao.h"
#include "http/invocation.h"
#include "http/session.h"
#include "methods/respostas.h"
#include "operations/consultas.h"
#include "operations/lancamentos_estoque.h"

namespace velmora::methods {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::operations;
using namespace velmora::http;
using namespace velmora::database;

namespace json = boost::json;

namespace {

using P = ParamKind;
constexpr auto Texto = TextoArg;

// The methods of TTirsa's own table, after whatever `c` holds; the module outlives the class.
void AdicionaMetodos(ServerClass& c, TConexaoPadrao* modulo) {
  AdicionaMetodosComuns(c, modulo);
  c.Add("func_GetTipoEstoque", {P::Text, P::Text, P::Text},
        LeituraCatalogo(modulo, BuscarTiposEstoque), kRespostaArray);
  c.Add("func_GetTipoMovimentacao", {P::Text, P::Text, P::Text},
        LeituraCatalogo(modulo, BuscarTiposMovimentacao), kRespostaArray);
  c.Add("func_GetTipoMovimentacaoSaida", {P::Text, P::Text, P::Text},
        LeituraCatalogo(modulo, BuscarTiposMovimentacaoSaida), kRespostaArray);
  c.Add("func_GetTipoPerda", {P::Text, P::Text, P::Text}, LeituraCatalogo(modulo, BuscarTiposPerda),
        kRespostaArray);
  c.Add("func_GetBarrasVinculadas", {P::Text, P::Text, P::Text},
        LeituraCatalogo(modulo, BuscarBarrasVinculadas), kRespostaArray);
  c.Add(
      "func_GetInventario", {P::Text, P::Text, P::Text},
      [modulo](Invocation& call) {
        const std::string banco = Texto(call, 0);
        return RespondeArray(
            call, RespostaLeitura(BuscarInventario(*modulo, banco, Texto(call, 1), Texto(call, 2),
                                                   ChaveConexao(*modulo, call, banco))));
      },
      kRespostaArray);
  c.Add("func_PostInventario", {P::Text, P::Array}, [modulo](Invocation& call) -> json::value {
    const std::string banco = Texto(call, 0);
    json::array linhas = call.TakeArray(1);
    return json::string(RespostaLancamento(
        GravarInventario(*modulo, banco, linhas, ChaveConexao(*modulo, call, banco))));
  });
  c.Add("func_PostTransferencia", {P::Text, P::Text, P::Array},
        [modulo](Invocation& call) -> json::value {
          const std::string banco = Texto(call, 0);
          json::array linhas = call.TakeArray(2);
          return json::string(RespostaLancamento(
              LancarTransferencia(*modulo, nullptr, banco, Texto(call, 1), "P", "TIRSA", linhas,
                                  ChaveConexao(*modulo, call, banco))));
        });
  c.Add(
      "func_GetPosicaoEstoque", {P::Text, P::Text},
      [modulo](Invocation& call) {
        const std::string banco = Texto(call, 0);
        return RespondeArray(
            call, RespostaLeitura(ConsultarPosicaoEstoque(*modulo, banco, Texto(call, 1),
                                                          ChaveConexao(*modulo, call, banco))));
      },
      kRespostaArray);
  c.Add(
      "func_GetPosicaoEstoqueDetalhado", {P::Text, P::Text, P::Text},
      [modulo](Invocation& call) {
        const std::string banco = Texto(call, 0);
        return RespondeArray(call, RespostaLeitura(ConsultarPosicaoEstoqueDetalhado(
                                       *modulo, banco, Texto(call, 1), Texto(call, 2),
                                       ChaveConexao(*modulo, call, banco))));
      },
      kRespostaArray);
  auto consumoPerda = [modulo](const char* tipo) {
    return [modulo, tipo](Invocation& call) -> json::value {
      const std::string banco = Texto(call, 0);
      json::array linhas = call.TakeArray(2);
      return json::string(RespostaLancamento(LancarConsumoPerda(
          *modulo, banco, Texto(call, 1), tipo, ChaveConexao(*modulo, call, banco), linhas)));
    };
  };
  c.Add("func_LancarPerda", {P::Text, P::Text, P::Array}, consumoPerda("P"));
  c.Add("func_LancarConsumo", {P::Text, P::Text, P::Array}, consumoPerda("C"));
  c.Add("func_RetirarProdutos", {P::Text, P::Text, P::Array},
        [modulo](Invocation& call) -> json::value {
          const std::string banco = Texto(call, 0);
          json::array linhas = call.TakeArray(2);
          return json::string(RespostaLancamento(LancarRetiradaProdutos(
              *modulo, banco, Texto(call, 1), linhas, ChaveConexao(*modulo, call, banco))));
        });
  c.Add(
      "func_ConsultarProduto", {P::Text, P::Text},
      [modulo](Invocation& call) {
        const std::string banco = Texto(call, 0);
        return RespondeArray(call,
                             RespostaLeitura(ConsultarProduto(*modulo, banco, Texto(call, 1),
                                                              ChaveConexao(*modulo, call, banco))));
      },
      kRespostaArray);
}

}  // namespace

ServerClass MakeTTirsaClass(MethodHost& server) {
  return MakeAppClass("TTirsa", server, AdicionaMetodos);
}

ServerClass MakeTTirsaClass(TConexaoPadrao& conexao) {
  return MakeAppClass("TTirsa", conexao, AdicionaMetodos);
}

}  // namespace velmora::methods
