/*
 * Turns the program's arguments into a command with its options, or into text to print with an
 * exit status; it runs no command itself. LeLinhaComando builds a CLI11 parser, binds the options
 * to one LinhaComando and answers it after a successful parse. Help, version and parse errors come
 * back as text in saida or erro instead. AjudaCompleta walks the registered commands, so a new
 * command or option appears in the full help by itself, while the text of RodapeAjuda is written
 * by hand and must be kept in step.
 */
#include "service/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <sstream>

#include "version.h"

namespace velmora::service {

namespace {

#ifdef _WIN32
// These phrases differ by platform and are spliced into the help: how the secrets file is
// protected, and how a prepared demo can be run besides the run command.
constexpr const char* kQuemLeSegredos = "protegido pela permissão da pasta da aplicação";
constexpr const char* kComoServico = "como serviço";
#else
constexpr const char* kQuemLeSegredos = "somente o dono lê";
constexpr const char* kComoServico = "pela unidade";
#endif

// An option as the help names it: "--home TEXT", "FILE", "--prepare-only".
std::string NomeOpcao(const CLI::Option& o) {
  // An option with no dashed name, such as FILE, is shown by its positional name alone.
  if (o.get_positional() && o.nonpositional() == false) return o.get_name(true);
  std::string nome = o.get_name(false, true);
  // A flag expects no value, so --prepare-only stays as it is, while an option that takes one gets
  // its type name appended.
  if (o.get_items_expected_max() > 0) {
    std::string tipo = o.get_type_name();
    // CLI11 appends the description of a check to the type name after a colon. Cutting there turns
    // the PORTA type with its range text back into plain PORTA; a name without a colon is kept
    // whole.
    tipo = tipo.substr(0, tipo.find(':'));
    nome += " " + (tipo.empty() ? std::string("VALOR") : tipo);
  }
  return nome;
}

// Options of a command but its help flag.
std::vector<const CLI::Option*> OpcoesDe(const CLI::App& c) {
  // CLI11 gives every subcommand its own help flag. It is left out here because the full help
  // lists it once for all commands.
  return c.get_options(
      [&](const CLI::Option* o) { return o != c.get_help_ptr() && o != c.get_version_ptr(); });
}

// The commands that run something (config import, not config), with their whole names.
void Folhas(const CLI::App& c, const std::string& prefixo,
            std::vector<std::pair<std::string, const CLI::App*>>& folhas) {
  // The filter that accepts everything is needed: without a filter, get_subcommands returns the
  // commands found while parsing, not the registered ones.
  for (const CLI::App* s : c.get_subcommands([](const CLI::App*) { return true; })) {
    const std::string nome = prefixo.empty() ? s->get_name() : prefixo + " " + s->get_name();
    // A command with subcommands is not listed itself; its children are, under the joined name. So
    // config yields the single entry "config import".
    if (s->get_subcommands([](const CLI::App*) { return true; }).empty())
      folhas.emplace_back(nome, s);
    else
      Folhas(*s, nome, folhas);
  }
}

// Pads a text to the column width, so that the description after it lines up.
std::string Coluna(const std::string& texto, size_t largura) {
  // The width counts characters, not the bytes of their UTF-8 form.
  const auto caracteres =
      static_cast<size_t>(std::count_if(texto.begin(), texto.end(), [](char ch) {
        // Bytes of the form 10xxxxxx continue a character and are skipped. The two bytes of "ç",
        // C3 A7, count as one, because A7 masked with C0 gives 80.
        return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
      }));
  // At least two spaces must separate the columns. With a width of 24, a text of 22 characters is
  // padded by two; one of 23 gets a line of its own, and the description starts on the next line
  // after 26 spaces, the column plus the two-space indent that the callers write.
  if (caracteres + 2 > largura) return texto + "\n" + std::string(largura + 2, ' ');
  return texto + std::string(largura - caracteres, ' ');
}

// The whole help: the usage of every command, what each does, the options of each, then the
// files, environment and exit status. It is also the manual page (help2man).
std::string AjudaCompleta(const CLI::App& app, const std::string& rodape) {
  std::vector<std::pair<std::string, const CLI::App*>> folhas;
  Folhas(app, "", folhas);
  std::ostringstream o;
  o << app.get_description() << "\n\n";
  bool primeira = true;
  for (const auto& [nome, c] : folhas) {
    // Both prefixes are seven characters long, so the usages align. They stay in English because
    // help2man recognises "Usage:" and "or:" as the synopsis.
    o << (primeira ? "Usage: " : "  or:  ") << app.get_name() << " " << nome;
    primeira = false;
    // Required options stand bare and the others in brackets, as in "install --home PASTA
    // [--executable CAMINHO]".
    for (const CLI::Option* op : OpcoesDe(*c))
      o << " " << (op->get_required() ? NomeOpcao(*op) : "[" + NomeOpcao(*op) + "]");
    o << "\n";
  }
  o << "  or:  " << app.get_name() << " --help | --version\n\n";
  o << "Comandos:\n";
  for (const auto& [nome, c] : folhas)
    o << "  " << Coluna(nome, 24) << c->get_description() << "\n";
  o << "\nOpções:\n"
    << "  " << Coluna("-h, --help", 24)
    << "Esta ajuda; depois de um comando, a ajuda desse comando\n"
    << "  " << Coluna("--version", 24) << "A versão do programa\n";
  for (const auto& [nome, c] : folhas) {
    const auto opcoes = OpcoesDe(*c);
    // A command without options, such as openapi, gets no section of its own.
    if (opcoes.empty()) continue;
    o << "\nOpções de " << nome << ":\n";
    for (const CLI::Option* op : opcoes) {
      std::string texto = op->get_description();
      if (op->get_required()) texto += " (obrigatória)";
      // The default text is filled for options registered with capture_default_str. Descriptions
      // that already state a default by hand, as for --executable, leave that call out, or the
      // help would show two.
      if (!op->get_default_str().empty()) texto += " (padrão: " + op->get_default_str() + ")";
      o << "  " << Coluna(NomeOpcao(*op), 24) << texto << "\n";
    }
  }
  o << "\n" << rodape;
  return o.str();
}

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

// Expects the arguments without the program's name, since the first one is read as the command.
// The options write straight into l, which therefore has to outlive the parse; it is copied into
// the answer at the end. Several commands bind --home to the same field, which works because one
// call accepts exactly one command.
ResultadoLinhaComando LeLinhaComando(const std::vector<std::string>& args) {
  LinhaComando l;
  CLI::App app{"Velmora01: servidor de aplicação REST do ERP Palvo (serviço VMR01).", "velmora01"};
  app.set_version_flag("--version", std::string("Velmora01 ") + VELMORA_VERSION_TEXT);
  app.require_subcommand(1);

#ifdef _WIN32
  auto* run = app.add_subcommand("run", "Executa o serviço em primeiro plano (Ctrl+C para parar).");
  run->add_option("--home", l.home,
                  "Pasta da aplicação (logs, Velmora01.ini, registry.ini, segredos)")
      ->type_name("PASTA");

  auto* install = app.add_subcommand(
      "install",
      "Registra o serviço do Windows VMR01 (início automático), que executa este programa com "
      "service --home; executado de novo, atualiza o registro.");
  install->add_option("--home", l.home, "Pasta da aplicação do serviço")
      ->required()
      ->type_name("PASTA");
  install
      ->add_option("--executable", l.executavel,
                   "Caminho absoluto do executável que o serviço executa (padrão: este)")
      ->type_name("CAMINHO");

  auto* uninstall = app.add_subcommand("uninstall", "Para o serviço do Windows VMR01 e o remove.");

  auto* service = app.add_subcommand(
      "service",
      "Executa como o serviço do Windows VMR01: a linha de comando que install registra, "
      "iniciada pelo gerenciador de serviços (num console, use run).");
  service->add_option("--home", l.home, "Pasta da aplicação do serviço")
      ->required()
      ->type_name("PASTA");
#else
  auto* run =
      app.add_subcommand("run", "Executa o serviço em primeiro plano (como o systemd o faz).");
  run->add_option("--home", l.home,
                  "Pasta da aplicação (logs, Velmora01.ini, registry.ini, segredos)")
      ->type_name("PASTA");

  auto* install = app.add_subcommand("install", "Grava a unidade systemd VMR01.service.");
  install->add_option("--home", l.home, "Pasta da aplicação do serviço")
      ->required()
      ->type_name("PASTA");
  install->add_option("--user", l.usuario, "Usuário do serviço (padrão: root)")
      ->type_name("USUÁRIO");
  install->add_option("--unit-dir", l.pastaUnidades, "Pasta das unidades systemd")
      ->capture_default_str()
      ->type_name("PASTA");
  install
      ->add_option("--executable", l.executavel,
                   "Caminho absoluto do executável que a unidade executa (padrão: este)")
      ->type_name("CAMINHO");

  auto* uninstall = app.add_subcommand("uninstall", "Remove a unidade systemd VMR01.service.");
  uninstall->add_option("--unit-dir", l.pastaUnidades, "Pasta das unidades systemd")
      ->capture_default_str()
      ->type_name("PASTA");
#endif

  auto* config = app.add_subcommand("config", "Configuração local.");
  // config alone is a parse error; it exists to group its subcommands.
  config->require_subcommand(1);
  auto* import = config->add_subcommand(
      "import", "Grava FILE (serverconfig e serverroles) como cópia local da configuração.");
  import->add_option("FILE", l.arquivo, "Arquivo JSON com serverconfig e serverroles")
      ->required()
      ->check(CLI::ExistingFile);
  import->add_option("--home", l.home, "Pasta da aplicação")->type_name("PASTA");

  // The passwords have no option here and are read from standard input. Keep it that way, because
  // arguments show up in process lists and shell history.
  auto* secrets = app.add_subcommand(
      "secrets",
      std::string("Grava velmora01.secrets (") + kQuemLeSegredos +
          ") com as senhas dos logins VelmoraAdm e Administrador, lidas da entrada padrão, uma "
          "por linha (num terminal, perguntadas sem eco); a senha de VelmoraAdm é gravada "
          "cifrada sob uma chave nova.");
  secrets->add_option("--home", l.home, "Pasta da aplicação")->type_name("PASTA");

  auto* demo = app.add_subcommand(
      "demo", "Prepara (ou reutiliza) uma instalação de demonstração em SQLite e a executa.");
  demo->add_option("--dir", l.pastaDemo, "Pasta da demonstração")
      ->capture_default_str()
      ->type_name("PASTA");
  // A given port outside 1 to 65535, such as 0 or 70000, ends as a parse error, so the demo
  // command does not have to handle one.
  demo->add_option("--port", l.porta, "Porta HTTP")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str()
      ->type_name("PORTA");
  demo->add_flag("--prepare-only", l.somentePreparar,
                 std::string("Somente prepara a pasta (para executá-la com run --home ou ") +
                     kComoServico + ")");

  auto* statements = app.add_subcommand(
      "statements",
      "Lista cada comando SQL que o serviço pode enviar, com seu nome e valores de exemplo, para "
      "revisão e concessão de permissões pelo administrador do banco.");
  // The listed words are the accepted ones, and anything else fails the parse. A new dialect has
  // to be added both to this list and to the description.
  statements->add_option("--dialect", l.dialeto, "Dialeto: tsql (SQL Server), sqlite ou both")
      ->check(CLI::IsMember({"tsql", "sqlite", "both"}))
      ->capture_default_str()
      ->type_name("DIALETO");
  statements->add_option("--format", l.formato, "Formato: text ou json")
      ->check(CLI::IsMember({"text", "json"}))
      ->capture_default_str()
      ->type_name("FORMATO");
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
  check->add_option("--home", l.home, "Pasta da aplicação")->type_name("PASTA");

  ResultadoLinhaComando r;
  if (args.empty()) {
    // No command at all: show what there is to run instead of a bare parse error.
    r.erro = app.help();
    // The help goes to erro with status 1, so a script that forgets the command sees a failure.
    r.codigoSaida = 1;
    return r;
  }
  // This overload of parse takes its arguments from the back of the vector, so they go in
  // reversed: run --home /x is passed as "/x", "--home", "run". It also changes the vector, hence
  // the copy.
  std::vector<std::string> invertidos(args.rbegin(), args.rend());
  try {
    app.parse(invertidos);
  } catch (const CLI::CallForHelp&) {
    // The program's own help is the whole manual: every command with its options.
    if (app.get_subcommands().empty()) {
      // No subcommand was parsed before the help flag, so the flag belongs to the program itself.
      r.saida = AjudaCompleta(app, RodapeAjuda());
      return r;
    }
    std::ostringstream out, err;
    // With a command selected, CLI11 prints the help of that command; "config import --help" shows
    // the options of import.
    r.codigoSaida = app.exit(CLI::CallForHelp(), out, err);
    r.saida = out.str();
    r.erro = err.str();
    return r;
  } catch (const CLI::ParseError& e) {
    std::ostringstream out, err;
    // CallForHelp derives from ParseError, so its handler has to stand before this one. The
    // version request also arrives here: exit writes its text to out and returns 0, while a real
    // error goes to err with a nonzero status.
    r.codigoSaida = app.exit(e, out, err);
    r.saida = out.str();
    r.erro = err.str();
    return r;
  }
  // An App converts to true when it was parsed. import is tested and not config, which is also
  // true then. A new command needs its own branch, or l.comando keeps its initial value; the
  // service branch shares the platform condition of its variable.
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
