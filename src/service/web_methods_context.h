#pragma once
// What the web-method dispatcher gets from the service: server commands forced on the
// container, and the files GETLOG never serves.
//
// Threads: used by the dispatcher on the main thread only (forced commands run there).
#include <string>
#include <vector>

#include "central/web_methods.h"

class TServerPadrao;

class ContextoWebMethodsServico final : public ContextoWebMethods {
 public:
  explicit ContextoWebMethodsServico(TServerPadrao& servidor) : servidor_(servidor) {}

  std::string ExecutaComando(const std::string& comando) override;
  // The secrets file (wherever the application folder is now).
  std::vector<std::string> ArquivosReservados() const override;

 private:
  TServerPadrao& servidor_;
};
