/*
 * Gathers what the service needs to know about its installation from fixed values, Velmora01.ini
 * and the head-office database. PreencheServerInfo sets the fixed part, while AplicaUrlsCentral
 * and AplicaConfiguracaoHttp read the settings file. ConectaMatrizComLogins has to run before
 * LeIdentidadeInstalacao, which queries that connection for the company. LeArquivoConfiguracao
 * stands apart: it checks a configuration file and cuts it down to the part that gets imported.
 */
#include "service/installation.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/http_config.h"
#include "central/rest_padrao.h"
#include "core/app_folder.h"
#include "core/server_info.h"
#include "database/conexao_padrao.h"
#include "database/connection_definition.h"
#include "http/http_server.h"
#include "logging/log.h"
#include "util/identity.h"
#include "util/process_info.h"
#include "util/text.h"

namespace velmora::service {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::central;
using namespace velmora::http;
using namespace velmora::app;
using namespace velmora::database;

// Drops the dots and reads the rest as one number: "1.7.11" gives 1711. Text that is empty or does
// not start with a number gives 0, through the exception from std::stol.
int32_t VersaoNumero(const std::string& texto) {
  std::string digitos;
  for (char c : texto)
    if (c != '.') digitos += c;
  try {
    return static_cast<int32_t>(std::stol(digitos));
  } catch (const std::exception&) {
    return 0;
  }
}

void PreencheServerInfo(TServerIdentity& identidade, TServerSwitches& chaves, TWebSchedule& agenda,
                        TRestPadrao& rest) {
  identidade.Appname = "ServerProdutos";
  identidade.SiglaApp = "S01";
  chaves.LogExtenso = false;
  chaves.LogThreshold = 0;
  chaves.Weblog = false;
  const std::string versao = VersaoArquivo();
  identidade.VerApp = VersaoNumero(versao);
  // Provisional: LeIdentidadeInstalacao sets it again with the short name at the end.
  identidade.AgentUser = identidade.Appname + " " + versao;
  chaves.MaxMemory = 500;
  chaves.CabecCodBco = true;
  chaves.CabecNREG = false;
  chaves.MovimentaEstoque = true;
  agenda.Tempo = 60;
  agenda.LiveInterval = 3600;
  agenda.LastVersionPost = 0.0;
  agenda.UsarWebMethods = false;
  rest.Timeout = 15000;
  rest.Retry = 1;
}

void AplicaUrlsCentral(TRestPadrao& rest) {
  const std::string url = LeIni("Velmora01.ini", "CONFIG", "QN_URL", "");
  if (!url.empty()) rest.QN_URL = url;
  const std::string urlJson = LeIni("Velmora01.ini", "CONFIG", "QN_URL_JSON", "");
  if (!urlJson.empty()) rest.QN_URL_JSON = urlJson;
  // Assigned even when the key is absent, so unlike the URLs an earlier value does not survive.
  rest.CAFile = FileInApplicationFolder(LeIni("Velmora01.ini", "CONFIG", "CA_FILE", ""));
}

void AplicaConfiguracaoHttp(HttpServer& http) {
  // The current settings go in and the result replaces them; the session limits are changed in
  // place through Sessions().
  http.SetSettings(LeConfiguracaoHttp(http.Settings()));
  LeConfiguracaoSessoes(http.Sessions());
}

void ConectaMatrizComLogins(TConexaoPadrao& conexao, ServiceLogin& login,
                            const SegredosServico& segredos) {
  // Set before the attempt, since `conexao` was built with this same login object.
  login = {kUsuarioPrimario, segredos.SenhaPrimaria()};
  if (conexao.ConectaBancoMatriz()) return;
  login = {kUsuarioReserva, segredos.senhaReserva};
  conexao.ConectaBancoMatriz();
}

void LeIdentidadeInstalacao(TConexaoPadrao& conexao, TServerIdentity& identidade) {
  // Held to the end of the function, across both the definition and the query.
  ScopedLock lock(conexao.TravaConexoes());
  const ConnectionDefinition def = LeDefinicaoConexao(conexao.FDConexaoMatriz().Definition());
  identidade.Banco = def.database;
  identidade.Instancia = def.server;
  auto q = conexao.FDConexaoMatriz().OpenQuery(kSqlIdentidadeInstalacao);
  // An empty `loja` leaves the installation without a company: the configuration then refuses
  // to start rather than run under a CNPJ from anywhere else.
  const bool linha = q->Next();
  // Keeps just the digits, so 11.222.333/0001-44 becomes 14 characters, the length
  // ImportaConfiguracao requires.
  identidade.CNPJ = linha ? SoNumeros(q->DisplayText("cnpj")) : std::string();
  identidade.RazaoSocial = linha ? q->DisplayText("razao_social") : std::string();
  identidade.NomeFantasia = linha ? q->DisplayText("nome_reduzido") : std::string();
  identidade.AgentUser =
      identidade.Appname + " " + VersaoArquivo() + " - " + identidade.NomeFantasia;
}

boost::json::object LeArquivoConfiguracao(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Arquivo não encontrado: " + path);
  std::ostringstream texto;
  texto << in.rdbuf();
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(texto.str(), ec);
  // With `ec` passed, bad syntax comes back as an error code, so it and a non-object such as []
  // give the same message.
  if (ec || !v.is_object()) throw std::runtime_error("O arquivo não contém um objeto JSON.");
  boost::json::object cfg = std::move(v.as_object());
  const auto* sc = cfg.if_contains("serverconfig");
  const auto* sr = cfg.if_contains("serverroles");
  if (!sc || !sc->is_array() || sc->as_array().empty() || !sc->as_array()[0].is_object())
    throw std::runtime_error("\"serverconfig\" deve ser uma lista com ao menos um objeto.");
  if (!sr || !sr->is_array() || sr->as_array().empty())
    throw std::runtime_error("\"serverroles\" deve ser uma lista com ao menos uma conta.");
  // Checks just the first entry, which is also the one the installation check reads its port from.
  // An entry of {"port": 8080} alone is refused for lacking `hostname`.
  const auto& primeiro = sc->as_array()[0].as_object();
  for (const char* m : {"port", "hostname"})
    if (!primeiro.contains(m))
      throw std::runtime_error(std::string("\"serverconfig\" sem o membro \"") + m + "\".");
  // Only the two members the local copy holds.
  boost::json::object out;
  out["serverconfig"] = *sc;
  out["serverroles"] = *sr;
  return out;
}

}  // namespace velmora::service
