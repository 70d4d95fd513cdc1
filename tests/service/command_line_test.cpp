// The command line: each command with its options, help and version, and refused input.
#include "service/command_line.h"

#include <gtest/gtest.h>

#include "support/scoped_temp_folder.h"

using namespace velmora::util;
using namespace velmora::logging;
using namespace velmora::service;

namespace {

// Passes argument lists, without the program name, straight to LeLinhaComando and inspects the
// result; no command is carried out. An accepted line comes back in `linha` with defaults filled
// in for options not given. Otherwise `linha` is empty, and `codigoSaida` with `saida` or `erro`
// says how the program should end. The first tests compare accepted lines field by field, and the
// last one covers help, version and refusals.
TEST(CommandLine, CommandsAndTheirOptions) {
  ScopedTempFolder pasta;
  // The import case needs a real file: the last test expects `config import` with a missing path
  // to be refused.
  pasta.Write("cfg.json", "{}");
  const std::string cfg = pasta.str() + "cfg.json";
  struct Caso {
    std::vector<std::string> args;
    ComandoServico comando;
    // These strings are filled by position, so a new field in the middle shifts the values of the
    // rows. Rows spell out the defaults too: demo folder "demo", unit folder
    // "/etc/systemd/system", port 8080.
    std::string home, arquivo, pastaDemo, pastaUnidades, usuario;
    int porta;
  } casos[] = {
      {{"run"}, ComandoServico::Run, "", "", "demo", "/etc/systemd/system", "", 8080},
      {{"run", "--home", "/srv/v"},
       ComandoServico::Run,
       "/srv/v",
       "",
       "demo",
       "/etc/systemd/system",
       "",
       8080},
#ifndef _WIN32
      {{"install", "--home", "/srv/v", "--user", "velmora", "--unit-dir", "/tmp/u"},
       ComandoServico::Install,
       "/srv/v",
       "",
       "demo",
       "/tmp/u",
       "velmora",
       8080},
#else
      {{"install", "--home", "C:/Velmora01"},
       ComandoServico::Install,
       "C:/Velmora01",
       "",
       "demo",
       "/etc/systemd/system",
       "",
       8080},
      {{"service", "--home", "C:/Velmora01"},
       ComandoServico::Service,
       "C:/Velmora01",
       "",
       "demo",
       "/etc/systemd/system",
       "",
       8080},
#endif
      {{"uninstall"}, ComandoServico::Uninstall, "", "", "demo", "/etc/systemd/system", "", 8080},
      {{"config", "import", cfg, "--home", "/srv/v"},
       ComandoServico::ConfigImport,
       "/srv/v",
       cfg,
       "demo",
       "/etc/systemd/system",
       "",
       8080},
      {{"secrets", "--home", "/srv/v"},
       ComandoServico::Secrets,
       "/srv/v",
       "",
       "demo",
       "/etc/systemd/system",
       "",
       8080},
      {{"demo"}, ComandoServico::Demo, "", "", "demo", "/etc/systemd/system", "", 8080},
      {{"demo", "--dir", "/tmp/d", "--port", "9090"},
       ComandoServico::Demo,
       "",
       "",
       "/tmp/d",
       "/etc/systemd/system",
       "",
       9090},
  };
  for (const auto& c : casos) {
    const auto r = LeLinhaComando(c.args);
    // Stops here on a refused line, because the checks below dereference `linha`. The command name
    // is streamed since the loop reports the same source line for different cases.
    ASSERT_TRUE(r.linha.has_value()) << c.args[0] << ": " << r.erro;
    EXPECT_EQ(r.linha->comando, c.comando) << c.args[0];
    EXPECT_EQ(r.linha->home, c.home) << c.args[0];
    EXPECT_EQ(r.linha->arquivo, c.arquivo) << c.args[0];
    // Defaults are filled in whatever the command is: `run` takes no demo folder here, yet its
    // line still carries "demo".
    EXPECT_EQ(r.linha->pastaDemo, c.pastaDemo) << c.args[0];
    EXPECT_EQ(r.linha->pastaUnidades, c.pastaUnidades) << c.args[0];
    EXPECT_EQ(r.linha->usuario, c.usuario) << c.args[0];
    EXPECT_EQ(r.linha->porta, c.porta) << c.args[0];
  }
}

// The two options default independently: `--dialect tsql` alone changes the dialect from "both"
// and leaves the format at "text".
TEST(CommandLine, StatementsTakesDialectAndFormat) {
  struct Caso {
    std::vector<std::string> args;
    std::string dialeto, formato;
  } casos[] = {
      {{"statements"}, "both", "text"},
      {{"statements", "--dialect", "tsql"}, "tsql", "text"},
      {{"statements", "--dialect", "sqlite", "--format", "json"}, "sqlite", "json"},
  };
  for (const Caso& c : casos) {
    const auto r = LeLinhaComando(c.args);
    ASSERT_TRUE(r.linha.has_value()) << r.erro;
    EXPECT_EQ(r.linha->comando, ComandoServico::Statements);
    EXPECT_EQ(r.linha->dialeto, c.dialeto);
    EXPECT_EQ(r.linha->formato, c.formato);
  }
}

// The options a package build and its check use: the unit's executable path, and a demo folder
// prepared for the unit to run.
TEST(CommandLine, InstallExecutableAndDemoPrepareOnly) {
  auto install = LeLinhaComando(
      {"install", "--home", "/var/lib/velmora01", "--executable", "/usr/bin/velmora01"});
  ASSERT_TRUE(install.linha.has_value()) << install.erro;
  EXPECT_EQ(install.linha->executavel, "/usr/bin/velmora01");
  auto semExecutavel = LeLinhaComando({"install", "--home", "/srv/v"});
  ASSERT_TRUE(semExecutavel.linha.has_value());
  // Leaving out `--executable` is accepted and gives an empty path, so the code using the line can
  // tell that no path was given.
  EXPECT_EQ(semExecutavel.linha->executavel, "");

  auto demo = LeLinhaComando({"demo", "--dir", "/tmp/d", "--prepare-only"});
  ASSERT_TRUE(demo.linha.has_value()) << demo.erro;
  EXPECT_TRUE(demo.linha->somentePreparar);
  // Without the flag a plain `demo` is not limited to preparing the folder.
  EXPECT_FALSE(LeLinhaComando({"demo"}).linha->somentePreparar);
}

TEST(CommandLine, HelpAndVersionExitZeroBadInputDoesNot) {
  auto help = LeLinhaComando({"--help"});
  // Help gives no `linha` although it is a success, so a caller must take the outcome from
  // `codigoSaida` and not treat an empty `linha` as an error.
  EXPECT_FALSE(help.linha);
  EXPECT_EQ(help.codigoSaida, 0);
  for (const char* cmd :
       {"run", "install", "uninstall", "config", "secrets", "demo", "statements", "--version"})
    EXPECT_NE(help.saida.find(cmd), std::string::npos) << cmd;
  // Each platform's own install options, and the service manager's command on Windows only.
  const std::string ajudaInstall = LeLinhaComando({"install", "--help"}).saida;
#ifdef _WIN32
  // For find, npos means absent: options that do not apply to this platform must not be offered in
  // the help.
  EXPECT_EQ(ajudaInstall.find("--unit-dir"), std::string::npos);
  EXPECT_EQ(ajudaInstall.find("--user"), std::string::npos);
  EXPECT_NE(help.saida.find("service"), std::string::npos);
#else
  EXPECT_NE(ajudaInstall.find("--unit-dir"), std::string::npos);
  EXPECT_NE(ajudaInstall.find("--user"), std::string::npos);
  // `--home` is given so that the refusal comes from the command itself and not from a missing
  // required option.
  EXPECT_FALSE(LeLinhaComando({"service", "--home", "/srv/v"}).linha.has_value());
#endif
  EXPECT_NE(ajudaInstall.find("--executable"), std::string::npos);
  EXPECT_NE(LeLinhaComando({"demo", "--help"}).saida.find("--port"), std::string::npos);
  EXPECT_NE(LeLinhaComando({"secrets", "--help"}).saida.find("--home"), std::string::npos);

  // No command at all shows the help (on stderr, exit 1) rather than a bare parse error.
  auto nada = LeLinhaComando({});
  EXPECT_EQ(nada.codigoSaida, 1);
  // A command name inside `erro` tells the full help from a short error message, and shows that
  // the text went there and not to `saida`.
  EXPECT_NE(nada.erro.find("demo"), std::string::npos);

  auto versao = LeLinhaComando({"--version"});
  EXPECT_EQ(versao.codigoSaida, 0);
  // rfind with position 0 can match only at the start, so a result of 0 means that the text begins
  // with "Velmora01 ".
  EXPECT_EQ(versao.saida.rfind("Velmora01 ", 0), 0u);

  // Refusals of different kinds: an unknown command, a port that is zero or not a number, a
  // missing required option or subcommand, a file that does not exist, and values outside a fixed
  // list.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{},
                                             {"voar"},
                                             {"demo", "--port", "0"},
                                             {"demo", "--port", "abc"},
                                             {"install"},  // --home is required
#ifdef _WIN32
                                             {"service"},  // so is the service's
                                             {"install", "--home", "C:/v", "--user", "u"},
                                             {"uninstall", "--unit-dir", "/tmp/u"},
#endif
                                             {"config", "import", "/nao/existe.json"},
                                             {"config"},
                                             {"statements", "--dialect", "oracle"},
                                             {"statements", "--format", "xml"}}) {
    const auto r = LeLinhaComando(args);
    // The first list is empty, so the message must not read args[0] without this test.
    EXPECT_FALSE(r.linha.has_value()) << (args.empty() ? "" : args[0]);
    EXPECT_NE(r.codigoSaida, 0) << (args.empty() ? "" : args[0]);
  }
}

}  // namespace
