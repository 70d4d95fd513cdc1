#pragma once
// The command line: what to do and with which folders. Parsing only; main runs the command.
//
//   velmora01 run [--home DIR]                      the service in the foreground
//   velmora01 install --home DIR [--user U] [--unit-dir DIR] [--executable PATH]   (POSIX)
//   velmora01 install --home DIR [--executable PATH]                               (Windows)
//   velmora01 uninstall [--unit-dir DIR]            (POSIX; on Windows without options)
//   velmora01 service --home DIR                    (Windows) what the service manager runs
//   velmora01 config import FILE [--home DIR]
//   velmora01 secrets [--home DIR]                  passwords from stdin, one a line
//   velmora01 demo [--dir DIR] [--port N] [--prepare-only]
//   velmora01 statements [--dialect tsql|sqlite|both] [--format text|json]
//   velmora01 openapi                               the OpenAPI description of the classes
//   velmora01 check [--home DIR]                    checks the installation; exit: failures
//   velmora01 --version | --help
#include <optional>
#include <string>
#include <vector>

#include "service/systemd_unit.h"

namespace velmora::service {
enum class ComandoServico {
  Run,
  Install,
  Uninstall,
  ConfigImport,
  Secrets,
  Demo,
  Statements,
  OpenApi,
  Check,
  Service,  // Windows only
};

struct LinhaComando {
  ComandoServico comando = ComandoServico::Run;
  std::string home;                                  // empty: the executable's folder
  std::string usuario;                               // POSIX
  std::string pastaUnidades = kPastaUnidadesPadrao;  // POSIX
  std::string executavel;  // install: the path the service runs; empty: this executable
  std::string arquivo;     // config import
  std::string pastaDemo = "demo";
  int porta = 8080;
  bool somentePreparar = false;  // demo: prepare the folder, do not run the service
  std::string dialeto = "both";  // statements: tsql, sqlite or both
  std::string formato = "text";  // statements: text or json
  bool indices = false;          // statements: the indexes the statements use instead
};

// The outcome: the parsed command, or an exit code with what to print (help, version, errors).
struct ResultadoLinhaComando {
  std::optional<LinhaComando> linha;
  int codigoSaida = 0;
  std::string saida;  // for stdout (help, version)
  std::string erro;   // for stderr
};

ResultadoLinhaComando LeLinhaComando(const std::vector<std::string>& args);

}  // namespace velmora::service
