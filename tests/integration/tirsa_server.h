#pragma once
// An HTTP server on a port of the system's choice publishing TTirsa on `modulo`.
#include "app_class_server.h"
#include "database/conexao_padrao.h"
#include "methods/tirsa.h"

using namespace velmora::util;
using namespace velmora::database;
using namespace velmora::http;
using namespace velmora::methods;

inline void StartTirsaServer(HttpServer& server, TConexaoPadrao& modulo, int workerThreads = 0) {
  StartAppClassServer(server, MakeTTirsaClass(modulo), workerThreads);
}
