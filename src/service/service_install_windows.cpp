/*
 * Registers the program with the Windows service manager or removes it, and prints the outcome.
 * Install builds the command line the manager will run from the executable's path, the service
 * command and the application folder as --home. Warnings from the registration are printed but
 * leave the exit code at 0.
 */
#include <windows.h>

#include <iostream>
#include <stdexcept>

#include "service/service_install.h"
#include "service/service_runner.h"
#include "service/utf8_path.h"
#include "service/scm_windows.h"

namespace velmora::service {

using namespace velmora::util;

namespace {

std::wstring EsteExecutavel() {
  std::wstring caminho(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        ::GetModuleFileNameW(nullptr, caminho.data(), static_cast<DWORD>(caminho.size()));
    if (n == 0) throw std::runtime_error("Caminho do executável desconhecido.");
    // GetModuleFileNameW returns the buffer's size when the path did not fit, and the length
    // without the terminator when it did, so only a smaller count means a whole path. From
    // MAX_PATH, 260, the buffer grows to 520, then 1040.
    if (n < caminho.size()) {
      caminho.resize(n);
      return caminho;
    }
    caminho.resize(caminho.size() * 2);  // cut short: a longer path
  }
}

}  // namespace

int InstalaServico(const LinhaComando& l, const std::string& home) {
  const std::wstring exe = l.executavel.empty() ? EsteExecutavel() : Utf16(l.executavel);
  if (!std::filesystem::path(exe).is_absolute())
    throw std::runtime_error("--executable deve ser um caminho absoluto (C:\\... ou \\\\...).");
  // The service manager shows this line to administrators: Windows separators there.
  const std::wstring pasta = CaminhoUtf8(home).make_preferred().wstring();
  const std::wstring linha =
      ArgumentoLinhaComando(std::filesystem::path(exe).make_preferred().wstring()) +
      L" service --home " + ArgumentoLinhaComando(pasta);
  const auto avisos = InstalaServicoWindows(
      {kNomeServicoWindows, L"Velmora01 (VMR01)",
       L"Servidor de aplicação REST do ERP Palvo. Pasta da aplicação: " + pasta, linha});
  std::cout << "Serviço registrado: VMR01 (início automático)\n"
            << "Linha de comando: " << Utf8(linha) << "\n";
  for (const std::string& aviso : avisos) std::cout << "Aviso: " << aviso << "\n";
  std::cout << "Inicie com: sc start VMR01\n";
  return 0;
}

int RemoveServico(const LinhaComando&) {
  std::cout << (RemoveServicoWindows(kNomeServicoWindows) ? "Serviço VMR01 removido.\n"
                                                          : "Serviço VMR01 não instalado.\n");
  return 0;
}

}  // namespace velmora::service
