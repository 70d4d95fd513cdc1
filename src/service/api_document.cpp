#include "service/api_document.h"

#include "app/server_produtos.h"
#include "central/dm_rest.h"
#include "database/dm_conexao.h"
#include "http/openapi.h"
#include "version.h"

namespace velmora::service {

using namespace velmora::app;
using namespace velmora::core;
using namespace velmora::central;
using namespace velmora::database;
using namespace velmora::http;

std::string ServiceApiDocument() {
  // The server as `run` builds it, never configured nor started: its tables only.
  TServerIdentity identidade;
  ServiceLogin login;
  TDMRest rest(identidade);
  TDMConexao conexao(identidade, login);
  TServerProdutos servidor(rest, conexao);
  servidor.OfferEveryClass();
  return OpenApiText(servidor.DSServer1().Classes(), HttpSettings{}, VELMORA_VERSION_TEXT);
}

}  // namespace velmora::service
