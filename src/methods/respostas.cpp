#include "methods/respostas.h"

#include <utility>

#include "operations/operacao.h"
#include "util/json_reply.h"
#include "util/json_rows.h"

namespace velmora::methods {

using namespace velmora::operations;

std::string RespostaErro(std::string_view mensagem) {
  return util::EscreveRespostaJSON(util::JSONMensagem("Erro", mensagem));
}

std::string RespostaLancamento(const Resultado<>& r) {
  return r.Ok() ? std::string(kRespostaSucesso) : r.Erro().motivo;
}

std::string RespostaLancamento(const Resultado<int32_t>& r) {
  return r.Ok() ? std::to_string(r.Valor()) : r.Erro().motivo;
}

std::string RespostaLancamento(const Resultado<int64_t>& r) {
  return r.Ok() ? std::to_string(r.Valor()) : r.Erro().motivo;
}

std::string RespostaLeitura(ResultadoLeitura&& r) {
  if (r.Ok()) return std::move(r).Valor();
  const std::string& motivo = r.Erro().motivo;
  return motivo.empty() ? std::string(kRespostaVazia) : RespostaErro(motivo);
}

RespostaJSON RespostaLogin(const Resultado<boost::json::array>& r) {
  if (r.Ok()) return util::EscreveRespostaJSON(r.Valor());
  if (r.Erro().tipo == TipoFalha::SemConexao) return std::nullopt;
  return RespostaErro(r.Erro().motivo);
}

}  // namespace velmora::methods
