/*
 * Builds or refreshes a demo installation in one folder and describes how to call it. PreparaDemo
 * sets the application folder, creates the databases and files that are missing, then writes a
 * configuration JSON and passes it to ImportaConfiguracao, which also serves imports from the
 * command line. That function connects to the head office, reads the CNPJ and stores the
 * configuration under it, so the databases, registry file and secrets come first. ExemplosDemo
 * turns the returned accounts and port into text.
 */
#include "service/demo_install.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/local_config_store.h"
#include "core/app_folder.h"
#include "core/clock.h"
#include "core/server_info.h"
#include "database/database_settings.h"
#include "database/dm_conexao.h"
#include "database/sqlite_connection.h"
#include "demo/erp_fixture.h"
#include "logging/log.h"
#include "service/installation.h"
#include "service/private_file.h"
#include "service/secrets.h"
#include "service/utf8_path.h"
#include "util/cipher.h"
#include "util/datetime.h"

namespace velmora::service {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::app;
using namespace velmora::demo;
using namespace velmora::central;
using namespace velmora::http;
using namespace velmora::database;

namespace fs = std::filesystem;

namespace {

constexpr const char* kArquivoConfiguracaoDemo = "demo-config.json";

void GravaTexto(const fs::path& p, const std::string& texto, bool privado) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << texto;
  // Closing first makes a failed final flush show up in the stream state tested next.
  out.close();
  if (!out) throw std::runtime_error("Erro ao gravar " + TextoCaminho(p) + ".");
  if (privado) RestringeAoDono(p);
}

// Gives the shape LeArquivoConfiguracao accepts: both members are lists, and the first
// `serverconfig` entry has `port` and `hostname`.
boost::json::object ConfiguracaoDemo(int porta, const std::vector<ContaDemo>& contas) {
  boost::json::object sc{{"port", porta},
                         {"context", "datasnap/"},
                         {"restcontext", "rest/"},
                         {"hostname", "localhost"},
                         {"session_timeout", 600000},
                         {"channel_queue_size", 100},
                         {"channel_timeout", 30000},
                         {"flg_type", "DEMO"},
                         {"SOptions", "[CONFIG]{\"LogExtenso\":\"NAO\"}"},
                         {"COptions", ""}};
  boost::json::array roles;
  for (const auto& c : contas)
    roles.push_back(boost::json::object{{"rolename", c.papel},
                                        {"username", c.usuario},
                                        {"password", c.senha},
                                        {"flg_cripto", "N"}});
  return {{"serverconfig", boost::json::array{sc}}, {"serverroles", roles}};
}

// The accounts of an earlier run (so the printed passwords stay valid), else new ones.
std::vector<ContaDemo> ContasDemo(const fs::path& arquivo) {
  if (fs::exists(arquivo)) {
    try {
      const auto cfg = LeArquivoConfiguracao(TextoCaminho(arquivo));
      std::vector<ContaDemo> contas;
      for (const auto& r : cfg.at("serverroles").as_array()) {
        const auto& o = r.as_object();
        contas.push_back({std::string(o.at("rolename").as_string()),
                          std::string(o.at("username").as_string()),
                          std::string(o.at("password").as_string())});
      }
      // ExemplosDemo reads accounts 0 and 1, so another count is not reused. That case, like a
      // file that fails to parse or lacks a member, leads to two new accounts.
      if (contas.size() == 2) return contas;
    } catch (const std::exception&) {
      // Rewritten below.
    }
  }
  return {{"user", "app", TextoAleatorio(12)}, {"admin", "admin", TextoAleatorio(12)}};
}

}  // namespace

std::string ImportaConfiguracao(const std::string& arquivo) {
  const boost::json::object cfg = LeArquivoConfiguracao(arquivo);
  TServerIdentity identidade;
  identidade.SiglaApp = "S01";
  identidade.Appname = "ServerProdutos";
  ServiceLogin login;
  TDMConexao conexao(identidade, login);
  // Closes the connections on every exit, including the throws below. Being declared after
  // `conexao`, it is destroyed before it.
  struct Limpa {
    TDMConexao& c;
    ~Limpa() { c.FechaConexoes(); }
  } limpa{conexao};
  // The installation's ODBC driver and time-outs, as the service start applies them.
  CarregaConfiguracaoBanco();
  ConectaMatrizComLogins(conexao, login, LeSegredos(CaminhoSegredos()));
  LeIdentidadeInstalacao(conexao, identidade);
  // A `loja` without a row gives an empty CNPJ, which stops the import here, before the
  // configuration is stored.
  if (identidade.CNPJ.size() != 14)
    throw std::runtime_error("CNPJ da loja não encontrado no banco principal.");
  conexao.VerificarEstruturaServico();
  // The copy is stored for this application code and CNPJ; the installation check reads it back
  // with the same pair.
  GravaConfiguracaoLocal(conexao, identidade.SiglaApp, identidade.CNPJ, cfg, Now(),
                         LeChavesConfiguracaoLocal());
  GravaLog("Configurações locais importadas de " + arquivo + ".");
  return identidade.CNPJ;
}

InstalacaoDemo PreparaDemo(const std::string& pastaDemo, int porta, int produtos) {
  if (porta < 1 || porta > 65535) throw std::runtime_error("Porta inválida.");
  InstalacaoDemo demo;
  // A folder `demo` given while in /srv becomes /srv/demo, and the slash added below makes it
  // /srv/demo/, so that file names can simply be appended.
  fs::path pasta = fs::absolute(CaminhoUtf8(pastaDemo)).lexically_normal();
  fs::create_directories(pasta / "dados");
  demo.pasta = TextoCaminho(pasta);
  if (demo.pasta.back() != '/') demo.pasta += '/';
  demo.porta = porta;
  // Must come before the calls that take no folder, such as CaminhoSegredos and
  // ImportaConfiguracao, which work on the current application folder.
  SetApplicationFolder(demo.pasta);

  const std::string dados = demo.pasta + "dados/";
  // This one file decides: when it exists, CriaBancoDemo is skipped and `produtos` has no effect.
  demo.reutilizada = fs::exists(CaminhoUtf8(dados + "BancoPalvoMatriz.db"));
  if (!demo.reutilizada) CriaBancoDemo(dados, produtos);
  {
    // The half-year database the ERP creates every six months, empty: a reused demo gets the
    // current half-year's on its next run.
    TServerIdentity identidade;
    ServiceLogin login;
    TDMConexao conexao(identidade, login);
    const std::string semestre = dados + conexao.RetornaBancoXML() + ".db";
    if (!fs::exists(CaminhoUtf8(semestre))) SqliteConnection().OpenFile(semestre, true);
  }

  // Rewritten on each run, unlike Velmora01.ini and the secrets file below, whose existing
  // contents are kept.
  GravaTexto(pasta / "registry.ini",
             "[SOFTWARE\\QN\\Velmora01]\ninstancia=sqlite:dados/\nbanco=BancoPalvoMatriz\n", false);
  if (!fs::exists(pasta / "Velmora01.ini"))
    GravaTexto(pasta / "Velmora01.ini",
               "; Demo: the central service is not reachable (port 9 refuses at once), so the\n"
               "; service starts from the local configuration copy.\n"
               "[CONFIG]\nQN_URL=http://127.0.0.1:9/\nQN_URL_JSON=http://127.0.0.1:9/\n",
               false);
  if (!fs::exists(CaminhoUtf8(CaminhoSegredos()))) {
    SegredosServico s;
    s.chave = TextoAleatorio(8);
    // The primary password is kept ciphered under its own random key, which is stored beside it;
    // the fallback password is set as generated.
    s.senhaCifrada = Cifra(TextoAleatorio(16), s.chave);
    s.senhaReserva = TextoAleatorio(16);
    GravaSegredos(CaminhoSegredos(), s);
  }

  const fs::path arquivoCfg = pasta / kArquivoConfiguracaoDemo;
  // Reads the old file before the next line replaces it. A second run with port 9090 after one
  // with 8080 thus changes the port and keeps both passwords.
  demo.contas = ContasDemo(arquivoCfg);
  GravaTexto(arquivoCfg, boost::json::serialize(ConfiguracaoDemo(porta, demo.contas)), true);
  ImportaConfiguracao(TextoCaminho(arquivoCfg));
  return demo;
}

// The path datasnap/rest/ repeats `context` and `restcontext` from ConfiguracaoDemo, so a change
// there has to be made here too. With fewer than two accounts, at() throws std::out_of_range.
std::string ExemplosDemo(const InstalacaoDemo& d) {
  const std::string base = "http://localhost:" + std::to_string(d.porta) + "/datasnap/rest/";
  const ContaDemo& app = d.contas.at(0);
  const ContaDemo& adm = d.contas.at(1);
  std::ostringstream o;
  o << "Contas:\n"
    << "  apps:          usuário " << app.usuario << ", senha " << app.senha << " (papel "
    << app.papel << ")\n"
    << "  administrador: usuário " << adm.usuario << ", senha " << adm.senha << " (papel "
    << adm.papel << ")\n\n"
    << "Experimente:\n"
    << "  curl -u " << app.usuario << ":" << app.senha << " " << base
    << "TFacadePadrao/EchoString/Ola\n"
    << "  curl -u " << app.usuario << ":" << app.senha << " " << base
    << "TFacadePadrao/GetServerVersion\n"
    << "  curl -u " << adm.usuario << ":" << adm.senha << " " << base
    << "TFacadePadrao/GetServerTime\n";
  return o.str();
}

}  // namespace velmora::service
