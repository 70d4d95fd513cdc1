#pragma once
// The catalogue benchmarks' server: TTirsa over the SQLite fixture in `pasta`, on a loopback
// port of the system's choice, without authentication hooks (what is measured is the reply path).
#include <memory>
#include <string>

#include "core/server_info.h"
#include "database/conexao_padrao.h"
#include "http/http_server.h"
#include "methods/tirsa.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::database;
using namespace velmora::http;
using namespace velmora::methods;

// Products of the catalogue fixture: every tenth is inactive, so func_GetProdutos answers
// 10,000 (about 4 MB).
constexpr int kProdutosCatalogo = 11111;
constexpr const char* kBancoCatalogo = "BancoBench";

// The address of func_GetProdutos on that server.
inline std::string AlvoGetProdutos() {
  return std::string("/datasnap/rest/TTirsa/func_GetProdutos/") + kBancoCatalogo + "///";
}

// Starts `servidor` with `workers` worker threads on the connection module `modulo` (which must
// outlive it; its identity's Instancia names "sqlite:" + pasta). The application folder must
// already be `pasta`.
inline void IniciaServidorCatalogo(HttpServer& servidor, TConexaoPadrao& modulo,
                                   const std::string& /*pasta*/, int workers) {
  HttpSettings s;
  s.port = 0;
  s.bind_address = "127.0.0.1";
  s.worker_threads = workers;
  servidor.SetSettings(s);
  servidor.SetHooks(std::make_shared<ServerHooks>());
  servidor.Classes().Register(MakeTTirsaClass(modulo));
  servidor.Start();
}
