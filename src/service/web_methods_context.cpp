#include "service/web_methods_context.h"

#include "app/server_padrao.h"
#include "service/secrets.h"

namespace velmora::service {

using namespace velmora::util;
using namespace velmora::central;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::app;
using namespace velmora::database;

std::string ContextoWebMethodsServico::ExecutaComando(const std::string& comando) {
  return servidor_.ForceCommandResult(comando);
}

std::vector<std::string> ContextoWebMethodsServico::ArquivosReservados() const {
  return {CaminhoSegredos()};
}

core::TWebSchedule& ContextoWebMethodsServico::AgendaWeb() { return servidor_.AgendaWeb(); }

std::string ContextoWebMethodsServico::TextoConfiguracao() { return servidor_.TextoConfiguracao(); }

}  // namespace velmora::service
