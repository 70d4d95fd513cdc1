#include "service/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <sstream>

#include "version.h"

namespace velmora::service {

namespace {

#ifdef _WIN32
constexpr const char* kQuemLeSegredos = "protegido pela permissão da pasta da aplicação";
constexpr const char* kComoServico = "como serviço";
#else
constexpr const char* kQuemLeSegredos = "somente o dono lê";
constexpr const char* kComoServico = "pela unidade";
#endif

// The files, the environment and the exit status, under the commands of --help (and so in the
// manual page made from it).
std::string RodapeAjuda() {
  std::string t =
      "Arquivos (na pasta da aplicação, --home; padrão: a pasta do executável):\n"
      "  Velmora01.ini            configurações: [CONFIG], [HTTP], [DATABASE], [LOCALCONFIG]\n";
#ifdef _WIN32
  t += "  registry.ini             onde estão os bancos (quando presente, no lugar do registro)\n";
#else
  t += "  registry.ini             onde estão os bancos: [SOFTWARE\\QN\\Velmora01] instancia, "
       "banco\n";
#endif
  t += std::string("  velmora01.secrets        senhas dos logins do serviço (") + kQuemLeSegredos +
       ")\n"
       "  velmora01/Logs/          logs diários (AAAAMM/ddmmaa.log)\n";
#ifndef _WIN32
  t += "  /lib/systemd/system/VMR01.service   a unidade do pacote Debian (pasta "
       "/var/lib/velmora01)\n";
#endif
  t +=
      "\n"
      "Ambiente:\n"
      "  VELMORA_LOGIN_PASSWORD_ENC, VELMORA_LOGIN_KEY, VELMORA_FALLBACK_PASSWORD\n"
      "                           valem sobre os do arquivo de segredos\n"
      "\n"
      "Código de saída:\n"
      "  0                        sucesso; run: o serviço parou depois de iniciado\n"
      "  1                        erro (mensagem em stderr); run: o início falhou (também no log)\n"
      "  N                        check: o número de verificações que falharam\n"
      "\n"
      "Guia de operação: /usr/share/doc/velmora01/operating-guide.md\n";
  return t;
}

}  // namespace

ResultadoLinhaComando LeLinhaComando(const std::vector<std::string>& args) {
  LinhaComando l;
  CLI::App app{"Velmora01: servidor de aplicação REST do ERP Palvo (serviço VMR01).", "velmora01"};
  app.set_version_flag("--version", std::string("Velmora01 ") + VELMORA_VERSION_TEXT);
  app.require_subcommand(1);

#ifdef _WIN32
  auto* run = app.add_subcommand("run", "Executa o serviço em primeiro plano (Ctrl+C para parar).");
  run->add_option("--home", l.home,
                  "Pasta da aplicação (logs, Velmora01.ini, registry.ini, segredos)");

  auto* install = app.add_subcommand(
      "install",
      "Registra o serviço do Windows VMR01 (início automático), que executa este programa com "
      "service --home; executado de novo, atualiza o registro.");
  install->add_option("--home", l.home, "Pasta da aplicação do serviço")->required();
  install->add_option("--executable", l.executavel,
                      "Caminho absoluto do executável que o serviço executa (padrão: este)");

  auto* uninstall = app.add_subcommand("uninstall", "Para o serviço do Windows VMR01 e o remove.");

  auto* service = app.add_subcommand(
      "service",
      "Executa como o serviço do Windows VMR01: a linha de comando que install registra, "
      "iniciada pelo gerenciador de serviços (num console, use run).");
  service->add_option("--home", l.home, "Pasta da aplicação do serviço")->required();
#else
  auto* run =
      app.add_subcommand("run", "Executa o serviço em primeiro plano (como o systemd o faz).");
  run->add_option("--home", l.home,
                  "Pasta da aplicação (logs, Velmora01.ini, registry.ini, segredos)");

  auto* install = app.add_subcommand("install", "Grava a unidade systemd VMR01.service.");
  install->add_option("--home", l.home, "Pasta da aplicação do serviço")->required();
  install->add_option("--user", l.usuario, "Usuário do serviço (padrão: root)");
  install->add_option("--unit-dir", l.pastaUnidades, "Pasta das unidades systemd")
      ->capture_default_str();
  install->add_option("--executable", l.executavel,
                      "Caminho absoluto do executável que a unidade executa (padrão: este)");

  auto* uninstall = app.add_subcommand("uninstall", "Remove a unidade systemd VMR01.service.");
  uninstall->add_option("--unit-dir", l.pastaUnidades, "Pasta das unidades systemd")
      ->capture_default_str();
#endif

  auto* config = app.add_subcommand("config", "Configuração local.");
  config->require_subcommand(1);
  auto* import = config->add_subcommand(
      "import", "Grava FILE (serverconfig e serverroles) como cópia local da configuração.");
  import->add_option("FILE", l.arquivo, "Arquivo JSON com serverconfig e serverroles")
      ->required()
      ->check(CLI::ExistingFile);
  import->add_option("--home", l.home, "Pasta da aplicação");

  auto* secrets = app.add_subcommand(
      "secrets",
      std::string("Grava velmora01.secrets (") + kQuemLeSegredos +
          ") com as senhas dos logins VelmoraAdm e Administrador, lidas da entrada padrão, uma "
          "por linha (num terminal, perguntadas sem eco); a senha de VelmoraAdm é gravada "
          "cifrada sob uma chave nova.");
  secrets->add_option("--home", l.home, "Pasta da aplicação");

  auto* demo = app.add_subcommand(
      "demo", "Prepara (ou reutiliza) uma instalação de demonstração em SQLite e a executa.");
  demo->add_option("--dir", l.pastaDemo, "Pasta da demonstração")->capture_default_str();
  demo->add_option("--port", l.porta, "Porta HTTP")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str();
  demo->add_flag("--prepare-only", l.somentePreparar,
                 std::string("Somente prepara a pasta (para executá-la com run --home ou ") +
                     kComoServico + ")");

  auto* statements = app.add_subcommand(
      "statements",
      "Lista cada comando SQL que o serviço pode enviar, com seu nome e valores de exemplo, para "
      "revisão e concessão de permissões pelo administrador do banco.");
  statements->add_option("--dialect", l.dialeto, "Dialeto: tsql (SQL Server), sqlite ou both")
      ->check(CLI::IsMember({"tsql", "sqlite", "both"}))
      ->capture_default_str();
  statements->add_option("--format", l.formato, "Formato: text ou json")
      ->check(CLI::IsMember({"text", "json"}))
      ->capture_default_str();
  statements->add_flag("--indexes", l.indices,
                       "Lista os índices das tabelas do ERP que os comandos usam (para o "
                       "administrador do banco criá-los)");

  auto* openapi = app.add_subcommand(
      "openapi",
      "Escreve a descrição OpenAPI 3.1 (JSON) de cada classe e método do servidor, no endereço "
      "padrão /datasnap/rest/.");

  auto* check = app.add_subcommand(
      "check",
      "Verifica a instalação como o serviço a usará e escreve uma linha por verificação (ok, ou "
      "o que está errado e como corrigir): Velmora01.ini, registry.ini, os segredos, cada banco "
      "(principal, terminal, caixa, o do semestre, cada loja de PALVO_LOJAS), as tabelas do "
      "serviço, o driver ODBC, o serviço central, a porta HTTP e o relógio. Execute como o "
      "usuário do serviço. Código de saída: o número de falhas.");
  check->add_option("--home", l.home, "Pasta da aplicação");

  app.footer(RodapeAjuda());

  ResultadoLinhaComando r;
  if (args.empty()) {
    // No command at all: show what there is to run instead of a bare parse error.
    r.erro = app.help();
    r.codigoSaida = 1;
    return r;
  }
  std::vector<std::string> invertidos(args.rbegin(), args.rend());
  try {
    app.parse(invertidos);
  } catch (const CLI::CallForHelp&) {
    // The program's own help is the whole manual: every command with its options.
    if (app.get_subcommands().empty()) {
      r.saida = app.help("", CLI::AppFormatMode::All);
      return r;
    }
    std::ostringstream out, err;
    r.codigoSaida = app.exit(CLI::CallForHelp(), out, err);
    r.saida = out.str();
    r.erro = err.str();
    return r;
  } catch (const CLI::ParseError& e) {
    std::ostringstream out, err;
    r.codigoSaida = app.exit(e, out, err);
    r.saida = out.str();
    r.erro = err.str();
    return r;
  }
  if (*run)
    l.comando = ComandoServico::Run;
  else if (*install)
    l.comando = ComandoServico::Install;
  else if (*uninstall)
    l.comando = ComandoServico::Uninstall;
  else if (*import)
    l.comando = ComandoServico::ConfigImport;
  else if (*secrets)
    l.comando = ComandoServico::Secrets;
  else if (*demo)
    l.comando = ComandoServico::Demo;
  else if (*statements)
    l.comando = ComandoServico::Statements;
  else if (*openapi)
    l.comando = ComandoServico::OpenApi;
  else if (*check)
    l.comando = ComandoServico::Check;
#ifdef _WIN32
  else if (*service)
    l.comando = ComandoServico::Service;
#endif
  r.linha = l;
  return r;
}

}  // namespace velmora::service
