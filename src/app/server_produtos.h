#pragma once
// TServerProdutos: the application server the process creates. Adds the four application
// server classes (TPalvo, TTirsa, TForjaxx, TBrevizo) to the container's TFacadePadrao, and
// keeps the configuration fetched from the central service as the local copy (CFG_SERVICO).
#include "app/server_padrao.h"

namespace velmora::app {
class TServerProdutos : public TServerPadrao {
 public:
  using TServerPadrao::TServerPadrao;

  // Stores CfgBackup() as the local copy; never raises (failures are logged).
  void SalvarConfiguracaoLocal();
  // Replaces CfgOffline() by the local copy, or leaves it absent when the copy is missing or
  // refused; never raises (failures are logged).
  void CarregarConfiguracaoLocal();
  // After a pause: starts the HTTP server again with the configuration in use and re-enables
  // the command timer (which stops itself while the server is down). Throws what Start throws.
  void Retoma();

 protected:
  void RegisterClasses() override;
};

}  // namespace velmora::app
