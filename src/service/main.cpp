// velmora01: the process entry. Parses the command line and runs the command; `run` and `demo`
// run the service in the foreground until stopped (SIGTERM or SIGINT; Ctrl+C on Windows), and
// on Windows `service` runs it under the service control manager.
#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/app_folder.h"
#include "core/clock.h"
#include "service/api_document.h"
#include "service/command_line.h"
#include "service/console_text.h"
#include "service/demo_install.h"
#include "service/installation_check.h"
#include "service/private_file.h"
#include "service/secrets_command.h"
#include "service/service_install.h"
#include "service/service_runner.h"
#include "service/statement_catalogue.h"
#include "service/terminal.h"
#include "service/utf8_path.h"
#ifdef _WIN32
#include "service/scm_windows.h"
#endif
#include "util/process_info.h"
#include "util/datetime.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::service;

namespace {

// The folder as an absolute UTF-8 path ending with '/'.
std::string PastaAbsoluta(const std::string& pasta) {
  std::string p = TextoCaminho(std::filesystem::absolute(CaminhoUtf8(pasta)).lexically_normal());
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

#ifdef _WIN32
// What this program prints and reads is UTF-8. The code pages belong to the console, which
// outlives the process: put back on the way out.
class ConsoleUtf8 {
 public:
  ConsoleUtf8() {
    ::SetConsoleCP(CP_UTF8);
    ::SetConsoleOutputCP(CP_UTF8);
  }
  ~ConsoleUtf8() {
    if (entrada_) ::SetConsoleCP(entrada_);
    if (saida_) ::SetConsoleOutputCP(saida_);
  }

 private:
  UINT entrada_ = ::GetConsoleCP();
  UINT saida_ = ::GetConsoleOutputCP();
};
#endif

// The arguments in UTF-8. On Windows argv is in the ANSI code page, so they are read again from
// the UTF-16 command line.
std::vector<std::string> Argumentos(int argc, char** argv) {
#ifdef _WIN32
  int n = 0;
  if (LPWSTR* w = ::CommandLineToArgvW(::GetCommandLineW(), &n)) {
    std::vector<std::string> args;
    for (int i = 1; i < n; ++i) args.push_back(Utf8(w[i]));
    ::LocalFree(w);
    return args;
  }
#endif
  return std::vector<std::string>(argv + 1, argv + argc);
}

int Demo(const LinhaComando& l) {
  std::cout << "Preparando a demonstração em " << l.pastaDemo << "..." << std::endl;
  const InstalacaoDemo demo = PreparaDemo(l.pastaDemo, l.porta);
  std::cout << (demo.reutilizada ? "Instalação de demonstração reutilizada: "
                                 : "Instalação de demonstração criada: ")
            << demo.pasta << "\n"
            << ExemplosDemo(demo) << std::endl;
  if (l.somentePreparar) return 0;
  return ExecutaServico([&] {
    std::cout << "Servidor pronto em http://localhost:" << demo.porta
              << "/datasnap/rest/ (Ctrl+C para parar; log em " << demo.pasta << ExecutableName()
              << "/Logs/)" << std::endl;
  });
}

// The catalogue is rendered at a fixed representative moment, so that two runs (or two versions)
// print the same texts where nothing changed.
int Statements(const LinhaComando& l) {
  SetNowProvider([] { return EncodeDate(2024, 6, 1) + 10.5 / 24; });
  std::optional<SqlDialect> dialeto;
  if (l.dialeto == "tsql") dialeto = SqlDialect::TSql;
  if (l.dialeto == "sqlite") dialeto = SqlDialect::SQLite;
  if (l.indices) {
    std::cout << (l.formato == "json" ? StatementIndexesJson() : StatementIndexesText());
    return 0;
  }
  const std::vector<StatementEntry> entradas = StatementCatalogue(dialeto);
  std::cout << (l.formato == "json" ? StatementCatalogueJson(entradas)
                                    : StatementCatalogueText(entradas));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Accented text reaches the ODBC drivers and the logs as UTF-8 whatever the caller's locale.
  std::setlocale(LC_CTYPE, "C.UTF-8");
#ifdef _WIN32
  const ConsoleUtf8 console;
#endif
  const ConsoleText consoleText;
  LimitaArenasMemoria();
  const ResultadoLinhaComando r = LeLinhaComando(Argumentos(argc, argv));
  if (!r.linha) {
    std::cout << r.saida;
    std::cerr << r.erro;
    return r.codigoSaida;
  }
  const LinhaComando& l = *r.linha;
  if (!l.home.empty()) SetApplicationFolder(PastaAbsoluta(l.home));
  try {
    switch (l.comando) {
      case ComandoServico::Run:
        return ExecutaServico();
      case ComandoServico::Install: {
        std::string home = PastaAbsoluta(l.home);
        home.pop_back();
        return InstalaServico(l, home);
      }
      case ComandoServico::Uninstall:
        return RemoveServico(l);
      case ComandoServico::Service:
#ifdef _WIN32
      {
        // The service manager starts services in the system folder (what the unit's
        // WorkingDirectory sets on Linux). Every path the service uses comes from the
        // application folder, so a folder that cannot be entered is left to the start-up to
        // report, in the log, with the service manager told.
        std::error_code ec;
        std::filesystem::current_path(CaminhoUtf8(PastaAbsoluta(l.home)), ec);
        try {
          RestringePastaPrivada(CaminhoUtf8(PastaAbsoluta(l.home)));
        } catch (const std::exception&) {
          // A folder that is not there, or whose ACL cannot be read, is the start-up's to
          // report, in the log.
        }
        return ExecutaServicoWindows();
      }
#else
        return 1;  // not on this platform's command line
#endif
      case ComandoServico::ConfigImport:
        std::cout << "Configuração importada para o CNPJ " << ImportaConfiguracao(l.arquivo)
                  << ".\n";
        return 0;
      case ComandoServico::Secrets:
        RestringePastaPrivada(CaminhoUtf8(CaminhoSegredos()).parent_path());
        GravaSegredosDaEntrada(std::cin, EntradaPadraoETerminal(), CaminhoSegredos());
        std::cout << "Segredos gravados em " << CaminhoSegredos() << ".\n";
        return 0;
      case ComandoServico::Demo:
        return Demo(l);
      case ComandoServico::Statements:
        return Statements(l);
      case ComandoServico::OpenApi:
        std::cout << ServiceApiDocument();
        return 0;
      case ComandoServico::Check: {
        const int falhas = VerificaInstalacao([](const LinhaVerificacao& linha) {
          std::cout << TextoLinhaVerificacao(linha) << std::endl;
        });
        std::cout << (falhas == 0
                          ? std::string("Instalação verificada: nenhuma falha.")
                          : "Instalação verificada: " + std::to_string(falhas) + " falha(s).")
                  << std::endl;
        // The exit status counts the failures (capped: it is one byte).
        return std::min(falhas, 125);
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "Erro: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
