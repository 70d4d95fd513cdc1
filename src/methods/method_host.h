#pragma once
// What the server-method classes need of the server container that publishes them. The
// container implements it, so the methods never depend on the container itself.
class HttpServer;
class TConexaoPadrao;

class MethodHost {
 public:
  // The HTTP server publishing the classes (its sessions, for the session reports).
  virtual HttpServer& DSServer1() = 0;
  // The connection module every database method goes through.
  virtual TConexaoPadrao& Conexao() = 0;
  // The session-closing switches: CloseSessionAfterInvocation Active and Single.
  virtual bool CloseSessionAfterInvocation() const = 0;
  virtual bool CloseOnlyDuplicatedSessions() const = 0;

 protected:
  ~MethodHost() = default;
};
