// The operations of the central-service module that speak to the maker's central web service.
// None of them raises: failures end as a log line, an empty array, none, false or empty text.
#include <exception>
#include <stdexcept>
#include <string>

#include "central/rest_padrao.h"
#include "core/clock.h"
#include "core/server_info.h"
#include "logging/log.h"
#include "util/json_values.h"
#include "util/sql_text.h"
#include "util/text_escape.h"

namespace velmora::central {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

namespace {

constexpr int kEsperaPadrao = 10000;  // ms a central operation waits for the engine
constexpr int kSemEspera = 0;         // web-log calls: a busy engine drops the line

std::string Texto(const boost::json::object& obj, std::string_view name) {
  return JSONTexto(obj.if_contains(name));
}

}  // namespace

EnvioCentral TRestPadrao::ChamaFuncaoJSON(const std::string& funcao,
                                          const std::vector<std::string>& pars, int waiting) {
  boost::json::object body;
  for (size_t i = 0; i < pars.size(); ++i) body["par" + std::to_string(i + 1)] = pars[i];
  const boost::json::value params(std::move(body));
  return Executa(ChamadaCorpo(QN_URL_JSON.get(), funcao, &params, "", "", nullptr, 0, ""), waiting,
                 -1);
}

void TRestPadrao::VerificaLogWeb(TServerSwitches& chaves) {
  // The lines this thread logs while it asks stay out of the web log (they would feed the very
  // service being asked about it); every other thread logs as the switches say meanwhile.
  const LinhasSoLocais soLocais;
  bool weblog = false;
  bool extenso = false;
  try {
    const boost::json::array answer =
        ChamaFuncaoJSON("weblogconfig", {identidade_.CNPJ, identidade_.SiglaApp}, kEsperaPadrao)
            .envelope;
    // Cut off by the stop: no answer came, so the switches stay as they were.
    if (CallsStopped()) return;
    if (!answer.empty()) {
      const boost::json::object& config = answer.front().as_object();
      weblog = Texto(config, "chk_ativo") == "T";
      extenso = Texto(config, "chk_log_ext") == "T";
    }
  } catch (const std::exception&) {
    // No answer, or an unreadable one: both switches off.
    weblog = extenso = false;
  }
  chaves.Weblog = weblog;
  chaves.LogExtenso = extenso;
}

void TRestPadrao::GravaLogWeb(const std::string& msg) { GravaLogWeb(msg, Now()); }

void TRestPadrao::GravaLogWeb(const std::string& msg, TDateTime when) {
  if (!WeblogLigado()) return;
  try {
    const std::string line = FormatDateTimeDisplay(when) + " - " + msg + "\r\n";
    ChamaFuncaoJSON("weblog",
                    {identidade_.CNPJ, identidade_.SiglaApp, DataHoraSQL(when), EscapaTexto(line)},
                    kSemEspera);
  } catch (const std::exception&) {
    // Logging a failure of the web log would feed the web log again.
  }
}

void TRestPadrao::GravaLogWebErro(const std::string& msg, int num_ocorrencias) {
  GravaLogWebErro(msg, num_ocorrencias, Now());
}

void TRestPadrao::GravaLogWebErro(const std::string& msg, int num_ocorrencias, TDateTime when) {
  try {
    ChamaFuncaoJSON("weblogerro",
                    {DataSQL(when), DataHoraSQL(when), identidade_.CNPJ, identidade_.SiglaApp,
                     EscapaTexto(msg), std::to_string(num_ocorrencias)},
                    kSemEspera);
  } catch (const std::exception&) {
    // As for GravaLogWeb: dropped without a log line.
  }
}

std::string TRestPadrao::EnviaLogWeb(TDateTime data, const std::string& CNPJ,
                                     TServerSwitches& chaves) {
  try {
    const std::string text = LeLogData(data);
    ChamaFuncaoJSON("weblogdia",
                    {CNPJ.empty() ? identidade_.CNPJ : CNPJ, identidade_.SiglaApp,
                     DataHoraSQL(data), EscapaTexto(text)},
                    kEsperaPadrao);
    chaves.Weblog = false;
    return {};
  } catch (const std::exception& e) {
    const std::string mensagem = std::string("Erro ao enviar log: ") + e.what();
    GravaLog(mensagem);
    return mensagem;
  }
}

bool TRestPadrao::ServerOnline(const std::string& url, const std::string& user,
                               const std::string& password, const std::string& connectTo) {
  if (url.empty()) return false;
  try {
    Chamada chamada = ChamadaCaminho(url, "EchoString", {"ONLINE"}, user, password, nullptr, 0);
    chamada.connectTo = connectTo;
    const boost::json::array answer = Executa(chamada, kEsperaPadrao, -1).envelope;
    if (GetResult(answer).find("ONLINE") != std::string::npos) return true;
    GravaLog("Não foi possível se conectar ao servidor. Resposta: " +
             boost::json::serialize(answer));
  } catch (const std::exception& e) {
    GravaLog(std::string("Erro ao conectar-se no servidor: ") + e.what());
  }
  return false;
}

boost::json::array TRestPadrao::GetWebMethods(const std::string& CNPJ) {
  try {
    boost::json::array answer =
        ChamaFuncaoJSON("getwebmethods",
                        {CNPJ.empty() ? identidade_.CNPJ : CNPJ, identidade_.SiglaApp},
                        kEsperaPadrao)
            .envelope;
    if (IsValidResponse(answer)) return answer;
  } catch (const std::exception& e) {
    GravaLog(std::string("Erro ao buscar Web Methods: ") + e.what());
  }
  return {};
}

EnvioCentral TRestPadrao::PostWebMethods(int32_t ID, std::string Resp, const std::string& CNPJ,
                                         bool FormataString) {
  try {
    if (FormataString) Resp = EscapaTexto(Resp);
    return ChamaFuncaoJSON("postwebmethods", {CNPJ, Resp, std::to_string(ID)}, kEsperaPadrao);
  } catch (const std::exception& e) {
    GravaLog(std::string("Erro ao responder Web Methods: ") + e.what());
  }
  return {};
}

EnvioCentral TRestPadrao::UpdWebMethods(int32_t ID, std::string OldResp, std::string NewResp,
                                        const std::string& /*CNPJ*/, bool FormataString) {
  try {
    if (FormataString) {
      OldResp = EscapaTexto(OldResp);
      NewResp = EscapaTexto(NewResp);
    }
    return ChamaFuncaoJSON("updwebmethods", {OldResp, NewResp, std::to_string(ID)}, kEsperaPadrao);
  } catch (const std::exception& e) {
    GravaLog(std::string("Erro ao responder Web Methods: ") + e.what());
  }
  return {};
}

void TRestPadrao::PostVersaoAppCliente(const std::string& NomeDisp, const std::string& TokenDisp,
                                       int32_t id_reg) {
  if (identidade_.CNPJ.empty() || identidade_.SiglaApp.empty() || identidade_.VerApp <= 0) return;
  try {
    ChamaFuncaoJSON("postVersaoAppCliente",
                    {identidade_.CNPJ, identidade_.SiglaApp, TokenDisp,
                     std::to_string(identidade_.VerApp), std::to_string(id_reg), NomeDisp},
                    kEsperaPadrao);
  } catch (const std::exception& e) {
    GravaLog(std::string("Erro ao atualizar VersaoApp: ") + e.what());
  }
}

std::optional<boost::json::array> TRestPadrao::GetVersaoAppCliente(const std::string& cnpj,
                                                                   const std::string& sigla_app,
                                                                   const std::string& TokenDisp,
                                                                   int32_t id_reg) {
  if (identidade_.CNPJ.empty() || identidade_.SiglaApp.empty()) return std::nullopt;
  try {
    return ChamaFuncaoJSON("getVersaoAppCliente2",
                           {cnpj, sigla_app, TokenDisp, std::to_string(id_reg)}, kEsperaPadrao)
        .envelope;
  } catch (const std::exception& e) {
    GravaLog(std::string("Erro ao buscar VersaoApp: ") + e.what());
  }
  return std::nullopt;
}

std::optional<boost::json::object> TRestPadrao::GetVersaoApp(const std::string& sigla_app) {
  try {
    const boost::json::array answer = ExecutaComandoRest(
        QN_URL.get(), "palvoversaoapp", {sigla_app}, "", "", kEsperaPadrao, nullptr, 0, -1);
    if (IsValidResponse(answer)) return answer.front().as_object();
  } catch (const std::exception&) {
    // None, with nothing logged.
  }
  return std::nullopt;
}

std::string TRestPadrao::GetServerHost(const std::string& sigla_app,
                                       const std::string& servercnpj) {
  try {
    const std::string user = RESTUser.get();
    const std::string pass = RESTPass.get();
    const std::string serverClass = RESTClass.get();
    if (user.empty() || pass.empty() || serverClass.empty()) {
      throw std::runtime_error("Credenciais não informadas.");
    }
    const boost::json::array answer =
        ChamaFuncaoJSON("serverconfig", {sigla_app, servercnpj}, kEsperaPadrao).envelope;
    if (answer.empty()) return "";
    const boost::json::object& config = answer.front().as_object();
    const std::string hostOverride = HostOverride.get();
    const std::string host = hostOverride.empty() ? Texto(config, "hostname") : hostOverride;
    const std::string rest = ":" + Texto(config, "port") + "/" + Texto(config, "context") +
                             Texto(config, "restcontext") + serverClass + "/";
    std::string address = "http://" + host + rest;
    const std::string localName = Texto(config, "localname");
    if (!localName.empty() && hostOverride.empty()) {
      try {
        if (!ServerOnline(address, user, pass)) {
          address = "http://" + localName + rest;
          GravaLog("Servidor: falha ao conectar externamente. Usando endereço local...");
        }
      } catch (const std::exception&) {
        // The external address stays.
      }
    }
    return address;
  } catch (const std::exception& e) {
    GravaLog(std::string("Erro ao obter endereço do servidor: ") + e.what());
  }
  return "";
}

}  // namespace velmora::central
