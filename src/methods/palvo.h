#pragma once
// TPalvo, the server class through which peer installations synchronise tables with this one:
// the table export by version and the four imports. Each method hands its JSON argument to one
// operation and answers that operation's result; errors of a malformed document are not caught
// and reach the platform's error answer.
#include "http/server_class.h"

namespace velmora::database {
class TConexaoPadrao;
}  // namespace velmora::database

namespace velmora::methods {
class MethodHost;

// The class "TPalvo": every TFacadePadrao method (inherited) followed by its own.
http::ServerClass MakeTPalvoClass(MethodHost& server);
// Without a server container (tests, benchmarks): only its own methods, on `conexao`.
http::ServerClass MakeTPalvoClass(database::TConexaoPadrao& conexao);

}  // namespace velmora::methods
