#pragma once
// An HTTP server on a port of the system's choice publishing one app server class, with the
// transport's plain hooks (no accounts): the app's calls without the container around them.
#include <memory>

#include "http/http_server.h"
#include "http/server_hooks.h"

using namespace velmora::util;
using namespace velmora::http;

inline void StartAppClassServer(HttpServer& server, ServerClass appClass, int workerThreads = 0) {
  HttpSettings s;
  s.port = 0;
  s.bind_address = "127.0.0.1";
  if (workerThreads > 0) s.worker_threads = workerThreads;
  server.SetSettings(s);
  server.SetHooks(std::make_shared<ServerHooks>());
  server.Classes().Register(std::move(appClass));
  server.Start();
}
