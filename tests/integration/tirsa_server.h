#pragma once
// An HTTP server on a port of the system's choice publishing TTirsa on `modulo`, with the
// transport's plain hooks (no accounts): the app's calls without the container around them.
#include <memory>

#include "database/conexao_padrao.h"
#include "http/http_server.h"
#include "methods/tirsa.h"

inline void StartTirsaServer(HttpServer& server, TConexaoPadrao& modulo, int workerThreads = 0) {
  HttpSettings s;
  s.port = 0;
  s.bind_address = "127.0.0.1";
  if (workerThreads > 0) s.worker_threads = workerThreads;
  server.SetSettings(s);
  server.SetHooks(std::make_shared<ServerHooks>());
  server.Classes().Register(MakeTTirsaClass(modulo));
  server.Start();
}
