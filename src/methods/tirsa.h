#pragma once
// TTirsa, the server class of the stock-collector app: employee login, catalogues, stock
// positions and the stock postings. Each method derives the request's connection key, calls one
// business operation with the request's arguments unchanged and renders its answer: a JSON
// array as the reply body itself (response content, no envelope), a text in the result envelope.
#include <string>

#include "http/server_class.h"
#include "methods/metodos_app.h"

namespace velmora::database {
class TConexaoPadrao;
}  // namespace velmora::database

namespace velmora::http {
class Invocation;
}  // namespace velmora::http

namespace velmora::methods {
class MethodHost;

// The class "TTirsa": every TFacadePadrao method (inherited; those gated to TFacadePadrao itself
// answer empty here) followed by the methods of its own table, whose operations go through the
// container's connection module (MethodHost::Conexao()).
http::ServerClass MakeTTirsaClass(MethodHost& server);
// Without a server container (unit tests, benchmarks): only its own methods, on `conexao`.
http::ServerClass MakeTTirsaClass(database::TConexaoPadrao& conexao);

}  // namespace velmora::methods
