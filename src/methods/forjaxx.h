#pragma once
// TForjaxx, the server class of the production app: employee login, catalogues, production
// orders of a period, their items and production entries, and the postings of orders, produced
// quantities and cancellations. Same rendering as the stock-collector class: JSON arrays as the
// reply body, texts in the result envelope. Employee and sector codes are whole numbers the
// transport parses (anything else is a 400).
#include "http/server_class.h"

namespace velmora::database {
class TConexaoPadrao;
}  // namespace velmora::database

namespace velmora::methods {
class MethodHost;

// The class "TForjaxx": every TFacadePadrao method (inherited) followed by its own table, whose
// operations go through the container's connection module.
http::ServerClass MakeTForjaxxClass(MethodHost& server);
// Without a server container (tests, benchmarks): only its own methods, on `conexao`.
http::ServerClass MakeTForjaxxClass(database::TConexaoPadrao& conexao);

}  // namespace velmora::methods
