#include "service/api_document.h"

#include "app/server_produtos.h"
#include "central/dm_rest.h"
#include "database/dm_conexao.h"
#include "http/openapi.h"
#include "version.h"

std::string ServiceApiDocument() {
  // The server as `run` builds it, never configured nor started: its tables only.
  TDMRest rest;
  TDMConexao conexao;
  TServerProdutos servidor(rest, conexao);
  servidor.OfferEveryClass();
  return OpenApiText(servidor.DSServer1().Classes(), HttpSettings{}, VELMORA_VERSION_TEXT);
}
