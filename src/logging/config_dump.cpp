// TextoConfiguracao: the text dump of the running configuration.
#include <string>

#include "core/server_info.h"
#include "logging/log.h"

namespace velmora::logging {

using namespace velmora::util;
using namespace velmora::core;

namespace {

// Appends one entry. The label brings its own equals sign, so the label "REST.Retry = " with the
// value "3" adds "REST.Retry = 3;" and a CRLF.
void Line(std::string& out, const char* label, const std::string& value) {
  out += label;
  out += value;
  out += ";\r\n";
}

std::string Bool(bool v) { return v ? "True" : "False"; }

}  // namespace

// Builds the dump in a fixed order, one entry per Line call. The three values under chaves are
// loaded one at a time, so a change made during the call can show in one entry while an earlier
// one still has the old state.
std::string TextoConfiguracao(const ValoresConfiguracao& v) {
  const TServerIdentity& id = v.identidade;
  std::string out;
  Line(out, "App = ", id.Appname);
  Line(out, "VerApp = ", std::to_string(id.VerApp));
  Line(out, "CNPJ = ", id.CNPJ);
  Line(out, "Razao = ", id.RazaoSocial);
  Line(out, "Fantasia = ", id.NomeFantasia);
  Line(out, "LogExtenso = ", Bool(v.chaves.LogExtenso.load()));
  Line(out, "LogThreshold = ", std::to_string(v.chaves.LogThreshold.load()));
  Line(out, "Weblog = ", Bool(v.chaves.Weblog.load()));
  Line(out, "Banco = ", id.Banco);
  Line(out, "Instancia = ", id.Instancia);
  Line(out, "Web.Tempo = ", std::to_string(v.webTempo));
  Line(out, "Web.LiveInterval = ", std::to_string(v.webLiveInterval));
  Line(out, "Web.UsarWebMethods = ", Bool(v.webUsarWebMethods));
  Line(out, "REST.Timeout = ", std::to_string(v.restTimeout));
  Line(out, "REST.Retry = ", std::to_string(v.restRetry));
  return out;
}

}  // namespace velmora::logging
