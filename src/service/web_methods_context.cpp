#include "service/web_methods_context.h"

#include "app/server_padrao.h"
#include "service/secrets.h"

std::string ContextoWebMethodsServico::ExecutaComando(const std::string& comando) {
  return servidor_.ForceCommandResult(comando);
}

std::vector<std::string> ContextoWebMethodsServico::ArquivosReservados() const {
  return {CaminhoSegredos()};
}
