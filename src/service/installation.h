#pragma once
// The start-up steps that identify the installation: the identity's fixed values, the head-office
// connection under the service's logins, and the company read from table `loja`. Shared by the
// service start and by `config import`, which both need this installation's CNPJ.
#include <boost/json.hpp>
#include <string>

#include "core/server_info.h"
#include "service/secrets.h"

namespace velmora::database {
class TConexaoPadrao;
}  // namespace velmora::database

namespace velmora::central {
class TRestPadrao;
}  // namespace velmora::central

namespace velmora::http {
class HttpServer;
}  // namespace velmora::http

namespace velmora::service {
// Steps 1-5 of the start: names, version, switches, timer cadence, central-service call limits.
void PreencheServerInfo(core::TServerIdentity& identidade, core::TServerSwitches& chaves,
                        core::TWebSchedule& agenda, central::TRestPadrao& rest);
// `VerApp` from a version text ("1711" -> 1711).
int32_t VersaoNumero(const std::string& texto);

// Reads QN_URL and QN_URL_JSON from Velmora01.ini ([CONFIG]); an empty value keeps the built-in.
// CA_FILE there names the certificate authorities the central calls trust (relative to the
// application folder; empty: the system's store).
void AplicaUrlsCentral(central::TRestPadrao& rest);

// Lays section [HTTP] of Velmora01.ini over the server's transport settings (LeConfiguracaoHttp)
// and its session and login limits (LeConfiguracaoSessoes).
// Read once at start; every later (re)configuration keeps them and applies only what the
// server configuration carries (port, contexts, session time-out).
void AplicaConfiguracaoHttp(http::HttpServer& http);

// Connects the head office with the primary login, then once more with the fallback login when
// that failed (its result shows up when `loja` is read). Neither password is ever logged.
// `login` is the one the module was built with: it holds the login that connected (or the
// fallback) afterwards.
void ConectaMatrizComLogins(database::TConexaoPadrao& conexao, core::ServiceLogin& login,
                            const SegredosServico& segredos);
// Banco and Instancia from the head-office connection; CNPJ (digits only), RazaoSocial and
// NomeFantasia from the first row of `loja` (all three empty when it has none); AgentUser with
// the short name. Throws the database's own message when `loja` cannot be read.
void LeIdentidadeInstalacao(database::TConexaoPadrao& conexao, core::TServerIdentity& identidade);
// Aliased to their own names, so both servers answer them in this letter case.
inline constexpr const char* kSqlIdentidadeInstalacao =
    "select cnpj as cnpj, razao_social as razao_social, nome_reduzido as nome_reduzido from loja";

// `config import`: a JSON object with `serverconfig` and `serverroles` arrays, checked for the
// members the configuration needs. Throws std::runtime_error with the reason.
boost::json::object LeArquivoConfiguracao(const std::string& path);

}  // namespace velmora::service
