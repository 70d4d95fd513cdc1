#pragma once
// TBrevizo, the server class of the requisition app: employee login, catalogue reads, and the
// requisitions with their separation. The methods follow TTirsa's pattern (connection key of the
// request, JSON arrays as the reply body, texts in the result envelope); three prepare their
// column list and condition before the read.
#include "http/server_class.h"

namespace velmora::database {
class TConexaoPadrao;
}  // namespace velmora::database

namespace velmora::methods {
class MethodHost;

// The class "TBrevizo": every TFacadePadrao method (inherited) followed by its own, whose
// operations go through the container's connection module (MethodHost::Conexao()).
http::ServerClass MakeTBrevizoClass(MethodHost& server);
// Without a server container (tests): only its own methods, on `conexao`.
http::ServerClass MakeTBrevizoClass(database::TConexaoPadrao& conexao);

}  // namespace velmora::methods
