// velmora01: the process entry. Parses the command line and runs the command; `run` and `demo`
// run the service in the foreground until SIGTERM or SIGINT.
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/app_folder.h"
#include "core/clock.h"
#include "service/command_line.h"
#include "service/demo_install.h"
#include "service/secrets_command.h"
#include "service/service_runner.h"
#include "service/statement_catalogue.h"
#include "service/systemd_unit.h"
#include "util/process_info.h"
#include "util/datetime.h"

namespace {

std::string PastaAbsoluta(const std::string& pasta) {
  std::string p = std::filesystem::absolute(pasta).lexically_normal().string();
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

int Instala(const LinhaComando& l) {
  // A package builds its unit with the path the executable will have once installed.
  const std::string exe = l.executavel.empty()
                              ? std::filesystem::canonical("/proc/self/exe").string()
                              : l.executavel;
  if (exe.empty() || exe.front() != '/')
    throw std::runtime_error("--executable deve ser um caminho absoluto.");
  std::string home = PastaAbsoluta(l.home);
  home.pop_back();
  const std::string caminho = InstalaUnidade({exe, home, l.usuario}, l.pastaUnidades);
  std::cout << "Unidade gravada: " << caminho << "\n"
            << "Ative com: systemctl daemon-reload && systemctl enable --now VMR01\n";
  return 0;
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
  const std::vector<StatementEntry> entradas = StatementCatalogue(dialeto);
  std::cout << (l.formato == "json" ? StatementCatalogueJson(entradas)
                                    : StatementCatalogueText(entradas));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Accented text reaches the ODBC drivers and the logs as UTF-8 whatever the caller's locale.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  LimitaArenasMemoria();
  const ResultadoLinhaComando r = LeLinhaComando(std::vector<std::string>(argv + 1, argv + argc));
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
      case ComandoServico::Install:
        return Instala(l);
      case ComandoServico::Uninstall:
        std::cout << (RemoveUnidade(l.pastaUnidades) ? "Unidade removida.\n"
                                                     : "Nenhuma unidade instalada.\n")
                  << "Atualize com: systemctl daemon-reload\n";
        return 0;
      case ComandoServico::ConfigImport:
        std::cout << "Configuração importada para o CNPJ " << ImportaConfiguracao(l.arquivo)
                  << ".\n";
        return 0;
      case ComandoServico::Secrets:
        GravaSegredosDaEntrada(std::cin, ::isatty(STDIN_FILENO) == 1, CaminhoSegredos());
        std::cout << "Segredos gravados em " << CaminhoSegredos() << ".\n";
        return 0;
      case ComandoServico::Demo:
        return Demo(l);
      case ComandoServico::Statements:
        return Statements(l);
    }
  } catch (const std::exception& e) {
    std::cerr << "Erro: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
