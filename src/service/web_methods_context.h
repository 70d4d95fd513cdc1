#pragma once
// What the web-method dispatcher gets from the service: server commands forced on the
// container, and the files GETLOG never serves.
//
// Threads: used by the dispatcher on the main thread only (forced commands run there).
#include <string>
#include <vector>

#include "central/web_methods.h"

namespace velmora::app {
class TServerPadrao;
}  // namespace velmora::app

namespace velmora::service {
class ContextoWebMethodsServico final : public central::ContextoWebMethods {
 public:
  explicit ContextoWebMethodsServico(app::TServerPadrao& servidor) : servidor_(servidor) {}

  std::string ExecutaComando(const std::string& comando) override;
  // The secrets file (wherever the application folder is now).
  std::vector<std::string> ArquivosReservados() const override;
  // The container's schedule (the service timer's, once the service object is built).
  core::TWebSchedule& AgendaWeb() override;
  std::string TextoConfiguracao() override;

 private:
  app::TServerPadrao& servidor_;
};

}  // namespace velmora::service
