#pragma once
#include <string>

namespace velmora::core {
struct TServerIdentity;
}  // namespace velmora::core

namespace velmora::database {
class TConexaoPadrao;
}  // namespace velmora::database

namespace velmora::http {
class HttpServer;
}  // namespace velmora::http

namespace velmora::methods {
// What the server-method classes need of the server container that publishes them. The
// container implements it, so the methods never depend on the container itself.

class MethodHost {
 public:
  // The HTTP server publishing the classes (its sessions, for the session reports).
  virtual http::HttpServer& DSServer1() = 0;
  // The connection module every database method goes through.
  virtual database::TConexaoPadrao& Conexao() = 0;
  // The session-closing switches: CloseSessionAfterInvocation Active and Single.
  virtual bool CloseSessionAfterInvocation() const = 0;
  virtual bool CloseOnlyDuplicatedSessions() const = 0;
  // The installation's identity (VerApp for GetServerVersion).
  virtual const core::TServerIdentity& Identidade() const = 0;
  // The configuration dump of the running server (GetConfig).
  virtual std::string TextoConfiguracao() = 0;

 protected:
  ~MethodHost() = default;
};

}  // namespace velmora::methods
