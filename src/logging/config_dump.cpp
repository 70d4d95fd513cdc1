// TextoConfiguracao: the text dump of the running configuration.
#include <string>

#include "core/context.h"
#include "core/server_info.h"
#include "logging/log.h"

namespace velmora::logging {

using namespace velmora::util;
using namespace velmora::core;

namespace {

void Line(std::string& out, const char* label, const std::string& value) {
  out += label;
  out += value;
  out += ";\r\n";
}

std::string Bool(bool v) { return v ? "True" : "False"; }

}  // namespace

void SetRestSettingsProvider(RestSettingsProvider provider) {
  CurrentContext().SetRestSettings(provider);
}

std::string TextoConfiguracao() {
  RestSettingsSnapshot rest;
  if (const auto provider = CurrentContext().RestSettings()) rest = provider();
  std::string out;
  Line(out, "App = ", ServerInfo.Appname);
  Line(out, "VerApp = ", std::to_string(ServerInfo.VerApp));
  Line(out, "CNPJ = ", ServerInfo.CNPJ);
  Line(out, "Razao = ", ServerInfo.RazaoSocial);
  Line(out, "Fantasia = ", ServerInfo.NomeFantasia);
  Line(out, "LogExtenso = ", Bool(ServerInfo.LogExtenso.load()));
  Line(out, "LogThreshold = ", std::to_string(ServerInfo.LogThreshold.load()));
  Line(out, "Weblog = ", Bool(ServerInfo.Weblog.load()));
  Line(out, "Banco = ", ServerInfo.Banco);
  Line(out, "Instancia = ", ServerInfo.Instancia);
  Line(out, "Web.Tempo = ", std::to_string(WebSchedule.Tempo.load()));
  Line(out, "Web.LiveInterval = ", std::to_string(WebSchedule.LiveInterval.load()));
  Line(out, "Web.UsarWebMethods = ", Bool(WebSchedule.UsarWebMethods.load()));
  Line(out, "REST.Timeout = ", std::to_string(rest.timeout));
  Line(out, "REST.Retry = ", std::to_string(rest.retry));
  return out;
}

}  // namespace velmora::logging
