#pragma once
// TFacadePadrao: the base server-method class. Diagnostics (echo, session, version, time) and
// the API-log methods for every caller; administration methods (server commands, logs,
// configuration, SQL) for callers holding the role admin or master, and only when the class
// called is TFacadePadrao itself (the class gate: on the app classes that descend from it they
// answer empty).
//
//   ServerClass tirsa = MakeFacadePadraoClass("TTirsa", server);   // inherits every method
//   tirsa.Add("func_GetProdutos", {...}, ...);
//
// Every method but CreateServerClass ends with MarcaFimSessao, so with the default switches
// each call ends its session after the response.
#include <string>

#include "http/server_class.h"

namespace velmora::http {
class Invocation;
class Session;
}  // namespace velmora::http

namespace velmora::methods {
class MethodHost;

inline constexpr const char* kFacadePadrao = "TFacadePadrao";
inline constexpr const char* kCommandLoaded = "Command loaded with success.";
inline constexpr const char* kAccessDenied = "{\"error\":\"Acesso negado.\"}";

// The class `className` with every TFacadePadrao method.
http::ServerClass MakeFacadePadraoClass(const std::string& className, MethodHost& server);

// Leaves the command with the call for the after-response hook to queue; returns
// "Command loaded with success.".
std::string CarregaComando(http::Invocation& call, const std::string& command);
// Marks the call's session for closing after the response as the server's switches say.
void MarcaFimSessao(MethodHost& server, http::Invocation& call);
// True when another open session has the caller's RemoteIP and RemoteAppName.
bool SessaoDuplicada(MethodHost& server, const http::Session& session);

// The reports of GetSessionInfo("") and GetAllSessionInfo.
std::string SessionReport(const http::Session& session);
std::string AllSessionsReport(MethodHost& server);
// EchoJSON's text; throws when an element is not an object.
std::string EchoJSONText(const boost::json::array& ja);

}  // namespace velmora::methods
